#pragma once
// CRC-32, the one of zlib, gzip and PNG. The book package keeps it for its search index,
// so that a copy damaged on its way (a bad download, a failing disk) is told from a good
// one before the index is used. It tells nothing of intent: a crafted book computes it as
// easily as bookpack does.

#include <cstdint>

#include "platform/base/bytes.h"

namespace vellumo {

// The CRC of bytes; with `so_far`, of the bytes before them followed by these.
std::uint32_t Crc32(Bytes bytes, std::uint32_t so_far = 0);

} // namespace vellumo

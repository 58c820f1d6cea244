#include "platform/base/crc32.h"

#include <zlib.h>

namespace vellumo {

std::uint32_t Crc32(Bytes bytes, std::uint32_t so_far) {
    return static_cast<std::uint32_t>(crc32_z(so_far, bytes.data(), bytes.size()));
}

} // namespace vellumo

#pragma once
// The reader's manual page (docs/vellumo-reader.1), built into bookpack so that the
// Debian packages it makes carry it.

#include <cstdint>
#include <span>

namespace vellumo::bookpack {

extern const std::span<const std::uint8_t> kReaderManual;

} // namespace vellumo::bookpack

#pragma once
// How much memory the engine's web process may take before it is ended.

#include <cstdint>

namespace vellumo::gtk {

// A quarter of the machine's memory, at least 512 MB and at most 2 GB (in MB, 1 MB =
// 2^20 bytes): a book's pages need far less, and a page that wants more is running away.
// Unknown memory (0) gives 1 GB.
std::uint32_t WebProcessMemoryLimitMb(std::uint64_t physical_bytes);

} // namespace vellumo::gtk

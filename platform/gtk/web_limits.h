#pragma once
// How much memory the engine's web process may take before it is ended.

#include <cstdint>
#include <string_view>

namespace vellumo::gtk {

// A quarter of the machine's memory, at least 512 MB and at most 2 GB (in MB, 1 MB =
// 2^20 bytes): a book's pages need far less, and a page that wants more is running away.
// Unknown memory (0) gives 1 GB.
std::uint32_t WebProcessMemoryLimitMb(std::uint64_t physical_bytes);

// The engine's sandbox talks to the session and accessibility buses through proxy
// sockets it makes in runtime_dir (the user's runtime folder, or the cache folder when
// there is none). True when their paths fit a Unix socket address; when they do not, the
// sandbox cannot start and the engine would end the program.
bool SandboxSocketsFit(std::string_view runtime_dir);

} // namespace vellumo::gtk

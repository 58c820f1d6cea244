#include "platform/gtk/web_limits.h"

#include <sys/un.h>

#include <algorithm>

namespace vellumo::gtk {

std::uint32_t WebProcessMemoryLimitMb(std::uint64_t physical_bytes) {
    constexpr std::uint64_t kMb = 1024 * 1024;
    if (physical_bytes == 0)
        return 1024;
    const std::uint64_t quarter = physical_bytes / kMb / 4;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(quarter, 512, 2048));
}

bool SandboxSocketsFit(std::string_view runtime_dir) {
    // The longest name the engine makes there, with the address's closing NUL.
    constexpr std::string_view kLongest = "/webkitgtk/bus-proxy-XXXXXX";
    return !runtime_dir.empty() &&
           runtime_dir.size() + kLongest.size() + 1 <= sizeof(sockaddr_un{}.sun_path);
}

} // namespace vellumo::gtk

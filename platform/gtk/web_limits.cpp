#include "platform/gtk/web_limits.h"

#include <algorithm>

namespace vellumo::gtk {

std::uint32_t WebProcessMemoryLimitMb(std::uint64_t physical_bytes) {
    constexpr std::uint64_t kMb = 1024 * 1024;
    if (physical_bytes == 0)
        return 1024;
    const std::uint64_t quarter = physical_bytes / kMb / 4;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(quarter, 512, 2048));
}

} // namespace vellumo::gtk

/*
 * Finds the path of the running program and cuts a path into folder and base name.
 * RunningExecutablePath tries the kernel's link first and falls back to argv0; SplitExecutablePath
 * works on the text alone and never touches the disk.
 */
#include "platform/gtk/executable_path.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace vellumo::gtk {

// For "/opt//guide.bin/" the trailing slash goes, the last slash splits off "guide.bin", the
// folder "/opt/" loses its slash, and the base name is "guide".
ExecutablePath SplitExecutablePath(std::string_view path) {
    // Repeated or trailing slashes carry no meaning in a POSIX path.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    ExecutablePath out;
    const auto slash = path.find_last_of('/');
    std::string_view dir;
    std::string_view file;
    if (slash == std::string_view::npos) {
        dir = ".";
        file = path;
    } else {
        dir = path.substr(0, slash);
        file = path.substr(slash + 1);
        while (dir.size() > 1 && dir.back() == '/')
            dir.remove_suffix(1);
        // The last slash was the first character, as in "/guide", so the folder is the root.
        if (dir.empty())
            dir = "/";
    }
    out.directory = std::string(dir);
    const auto dot = file.find_last_of('.');
    out.base_name =
        std::string(dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot));
    return out;
}

std::string RunningExecutablePath(const char* argv0) {
    std::error_code ec;
    // With ec a failure is reported instead of thrown, which lets the argv0 fallback run.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) {
        std::string s = self.string();
        // The kernel marks a replaced or removed executable; the name it ran under stays.
        static constexpr std::string_view kDeleted = " (deleted)";
        if (s.size() > kDeleted.size() && s.ends_with(kDeleted))
            s.resize(s.size() - kDeleted.size());
        return s;
    }
    std::string arg = argv0 ? argv0 : "";
    // A name with a slash is already a path, so PATH is not searched for it.
    if (arg.find('/') == std::string::npos) {
        if (const char* path = std::getenv("PATH")) {
            std::string_view p(path);
            while (!p.empty()) {
                const auto colon = p.find(':');
                const std::string dir(p.substr(0, colon));
                // An empty PATH entry stands for the current folder.
                const auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / arg;
                if (::access(candidate.c_str(), X_OK) == 0)
                    return std::filesystem::absolute(candidate, ec).lexically_normal().string();
                if (colon == std::string_view::npos)
                    break;
                p.remove_prefix(colon + 1);
            }
        }
    }
    return std::filesystem::absolute(arg, ec).lexically_normal().string();
}

} // namespace vellumo::gtk

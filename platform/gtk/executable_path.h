#pragma once
// The running executable's directory and base name, as the reader composes its home URL
// from them.

#include <string>
#include <string_view>

namespace vellumo::gtk {

struct ExecutablePath {
    std::string directory; // no trailing "/" except for the root itself
    std::string base_name; // the file name without its extension
};

// Splits an absolute or relative path of the executable. A name whose only dot is its
// first character (".book") has no extension.
ExecutablePath SplitExecutablePath(std::string_view path);

// The path of the running executable: /proc/self/exe when readable, else argv0 made
// absolute against the current directory (a bare name is searched along PATH).
std::string RunningExecutablePath(const char* argv0);

} // namespace vellumo::gtk

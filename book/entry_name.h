#pragma once
// Which file names can be book files. The reader finds a book file by the last segment
// of its address, so a name the res: handler refuses there (empty, "." or "..", a "/", a
// backslash or a NUL in it, not UTF-8) can never be served. Control characters (line
// breaks, tabs) are refused too: no page can link to them, and a listing of the book
// shows one entry per line with tab-separated columns.

#include <optional>
#include <string>
#include <string_view>

namespace vellumo {

// Why a book file cannot have this name ("it holds a backslash"), or nullopt when it can.
std::optional<std::string> BookFileNameFault(std::string_view name);

} // namespace vellumo

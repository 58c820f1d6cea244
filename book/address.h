#pragma once
// What the res: scheme handler needs without touching GTK: which package entry a URL
// names. The handler never maps a URL onto the file system; it only ever looks the entry
// name up in the package.

#include <optional>
#include <string>
#include <string_view>

namespace vellumo {

// The entry name of a res: URL: its last path segment, with query and fragment dropped
// and percent escapes decoded. Nullopt when there is no name, an escape is malformed, the
// name holds a NUL or a path separator (the package stores plain file names), or it is
// not UTF-8.
std::optional<std::string> ResEntryName(std::string_view url);

} // namespace vellumo

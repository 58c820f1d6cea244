#pragma once
// How a res: address names a book file. The engine asks the reader's res: handler for
// the address a page's reference resolves to, such as
// res:///opt/books\Book.exe/images/cover.gif; the handler serves the book file named by
// the address's last path segment (cover.gif), in any letter case, and never maps an
// address onto the file system.

#include <optional>
#include <string>
#include <string_view>

#include "book/entry_name.h"

namespace vellumo {

// The entry name of a res: address: its last path segment, query and fragment dropped,
// percent escapes decoded (EntryNameOfSegment); or why it names none.
SegmentName EntryNameOfAddress(std::string_view url);
inline std::optional<std::string> ResEntryName(std::string_view url) {
    return EntryNameOfAddress(url).name;
}

} // namespace vellumo

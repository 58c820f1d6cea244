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

// The address of the book file `name` beside the page at page_address (the book's root,
// res:///, when that is not a res: address): the name escaped as the last segment, which
// ResEntryName reads back.
std::string SiblingAddress(std::string_view page_address, std::string_view name);

} // namespace vellumo

#pragma once
// The names of book files, from both ends: which names a book file may have, and which
// name one segment of an address asks for. The reader finds a book file by the last
// segment of its address, so a name it refuses there (empty, "." or "..", a "/", a
// backslash or a NUL in it, not UTF-8) can never be served, and no book file has one.
// Control characters (line breaks, tabs) are refused in file names too: no page can link
// to them, and a listing of the book shows one entry per line with tab-separated columns.

#include <optional>
#include <string>
#include <string_view>

namespace vellumo {

// Why a book file cannot have this name ("it holds a backslash"), or nullopt when it can.
std::optional<std::string> BookFileNameFault(std::string_view name);

// The name the last segment of an address asks for (the part after its last "/", without
// query or fragment), percent escapes decoded; or, when it asks for none the reader
// serves, why not, as a checker tells an author.
struct SegmentName {
    std::optional<std::string> name;
    std::string fault; // when there is no name
};
SegmentName EntryNameOfSegment(std::string_view segment);

} // namespace vellumo

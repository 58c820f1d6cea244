/*
 * Judges names from two directions: a book file's name is tested as it stands, while an address
 * segment is percent-decoded first and the result tested. Both hand back a phrase saying what is
 * wrong instead of throwing. The two tests are separate code, so a rule changed in one has to be
 * changed in the other as well. They differ on control characters: a tab is refused in a file
 * name, but a segment holding %09 decodes to a name with a tab in it.
 */
#include "book/entry_name.h"

#include "platform/base/ascii.h"
#include "platform/base/utf8.h"

namespace vellumo {

std::optional<std::string> BookFileNameFault(std::string_view name) {
    if (name.empty()) {
        return "it is empty";
    }
    if (name == "." || name == "..") {
        return "it names a folder";
    }
    if (!IsValidUtf8(name)) {
        return "it is not UTF-8 text";
    }
    for (const char c : name) {
        if (c == '/') {
            return "it holds a /";
        }
        if (c == '\\') {
            return "it holds a backslash";
        }
        if (c == '\0') {
            return "it holds a NUL byte";
        }
        // Without the cast, bytes from 0x80 up, which make up non-ASCII UTF-8 letters, would be
        // negative where char is signed and count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "it holds a control character (a line break, a tab...)";
        }
    }
    return std::nullopt;
}

SegmentName EntryNameOfSegment(std::string_view segment) {
    const auto refused = [](std::string fault) {
        return SegmentName{std::nullopt, std::move(fault)};
    };
    std::string name;
    name.reserve(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i) {
        char c = segment[i];
        if (c == '\\') {
            return refused("the reader takes a \\ as part of a file name, not as a folder "
                           "separator, and no file name holds one (write / between folders)");
        }
        if (c == '%') {
            // Both digits must lie inside the segment, so a trailing "%4" is refused; "%41" gives
            // 4 * 16 + 1 = 65, an "A".
            const int hi = i + 2 < segment.size() ? HexDigitValue(segment[i + 1]) : -1;
            const int lo = i + 2 < segment.size() ? HexDigitValue(segment[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                return refused("a % in it starts no escape of two hex digits (write %25 for a %)");
            }
            c = static_cast<char>(hi * 16 + lo);
            // Stepping over the digits keeps decoding to a single pass: "%2541" becomes "%41", not
            // "A".
            i += 2;
            // Entries are plain file names: an escaped separator can only be an attempt to
            // name something else.
            if (c == '/' || c == '\\') {
                return refused(std::string("the reader takes an escaped ") + c +
                               " as part of a file name, and no file name holds one");
            }
        }
        if (c == '\0') {
            return refused("it holds a NUL byte");
        }
        name.push_back(c);
    }
    // Tested on the decoded name, so "%2E%2E" is refused just as ".." is.
    if (name.empty() || name == "." || name == "..") {
        return refused("it names a folder, not a file");
    }
    if (!IsValidUtf8(name)) {
        return refused("it is not UTF-8 text");
    }
    return {std::move(name), {}};
}

} // namespace vellumo

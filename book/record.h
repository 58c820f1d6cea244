#pragma once
// The book record: 27 fields cut at every ";" from the package entry "CUSTOM"/101.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resource/package.h"

namespace vellumo {

inline constexpr std::uint32_t kDefaultToolbarBackColor = 0x8000000F;
inline constexpr std::uint32_t kDefaultToolbarForeColor = 0x80000012;
inline constexpr std::size_t kRecordFieldCount = 27;

// A field named as authors count them, from 1: "field 3 (home page)".
std::string RecordFieldLabel(std::size_t number);

struct BookRecord {
    std::string Title;                                         // 0
    std::string Author;                                        // 1
    std::string HomePage;                                      // 2
    std::string CompileDate;                                   // 3
    std::string Email;                                         // 4
    std::string WebSite;                                       // 5
    std::array<std::string, 3> CopyrightLines;                 // 6 to 8
    std::array<std::string, 8> ButtonCaptions;                 // 9 to 16
    std::uint32_t ToolbarBackColor = kDefaultToolbarBackColor; // 17, OLE colour
    std::uint32_t ToolbarForeColor = kDefaultToolbarForeColor; // 18, OLE colour
    std::array<std::string, 8> ButtonFlags;                    // 19 to 26

    // True exactly when flag index (0 to 7) is "false"; false for any other index.
    bool IsButtonHidden(int index) const;
};

// A record entry is Windows-1252, as books have always been read, unless it starts with
// the UTF-8 byte-order mark: then the rest is UTF-8 (so a title can be in any script).
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
enum class RecordEncoding { Windows1252, Utf8 };

// True when the entry starts with the byte-order mark, and so is read as UTF-8.
bool IsUtf8Record(Bytes record);
// A record without the mark whose bytes are valid UTF-8 and not all ASCII: it will be
// read as Windows-1252, and was most likely written as UTF-8.
bool LooksLikeUtf8(Bytes record);

// The entry to store for an author's record file: its bytes less the one line ending
// editors add; a file that starts with the mark, or any file when encoding is Utf8,
// gives an entry that starts with the mark. Nullopt, with problem saying why, for a file
// that the encoding given contradicts (not UTF-8 under Utf8, a mark under Windows1252).
std::optional<std::vector<std::uint8_t>>
RecordEntryFromFile(Bytes file, std::optional<RecordEncoding> encoding, std::string& problem);

// Parses record bytes (Windows-1252, or UTF-8 after the mark) into UTF-8 fields. Missing
// fields are empty; a colour field that is not a signed 32-bit decimal keeps its default.
// Bytes that are not UTF-8 in a UTF-8 record become U+FFFD.
BookRecord ParseBookRecord(Bytes record);

// Reads "CUSTOM"/101 from the package; throws Error(BadPackage) "the book package holds no
// book record" when the entry is missing.
BookRecord LoadBookRecord(const ResourcePackage& package);

// Windows-1252 bytes to UTF-8; the five undefined bytes map to the same code points.
std::string DecodeWindows1252(Bytes bytes);

} // namespace vellumo

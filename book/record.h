#pragma once
// The book record: 27 fields cut at every ";" from the package entry "CUSTOM"/101.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

// Parses record bytes (Windows-1252) into UTF-8 fields. Missing fields are empty; a
// colour field that is not a signed 32-bit decimal keeps its default.
BookRecord ParseBookRecord(Bytes record);

// Reads "CUSTOM"/101 from the package; throws Error(BadPackage) "the book package holds no
// book record" when the entry is missing.
BookRecord LoadBookRecord(const ResourcePackage& package);

// Windows-1252 bytes to UTF-8; the five undefined bytes map to the same code points.
std::string DecodeWindows1252(Bytes bytes);

} // namespace vellumo

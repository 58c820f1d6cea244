#pragma once
// UTF-16 beside UTF-8: resource names are UTF-16LE on disk and UTF-8 inside the program.

#include <optional>
#include <string>
#include <string_view>

namespace vellumo {

// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// nullopt when the bytes are not well-formed UTF-8 (what IsValidUtf8 refuses: overlong
// forms, surrogates and code points above U+10FFFF included).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

} // namespace vellumo

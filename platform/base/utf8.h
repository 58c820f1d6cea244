#pragma once
// UTF-8, with one policy for bytes that are not well-formed: each byte that does not
// start a valid sequence (a stray continuation byte, a lead byte cut short, an overlong
// form, a surrogate, a value past U+10FFFF) stands for one U+FFFD, and decoding goes on
// with the next byte. So a damaged text never loses the character after the damage and
// never reads past its end.

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumo {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Char {
    char32_t code_point = 0; // U+FFFD for an invalid byte
    std::size_t length = 0;  // bytes taken: 1 to 4; 1 for an invalid byte
    bool valid = false;
};

// The character that starts at text[pos]; pos must be inside the text.
Utf8Char DecodeUtf8Char(std::string_view text, std::size_t pos);

std::u32string DecodeUtf8(std::string_view text);
// Appends one code point; a surrogate or a value past U+10FFFF appends U+FFFD.
void AppendUtf8(std::string& out, char32_t code_point);
std::string EncodeUtf8(std::u32string_view text);

bool IsValidUtf8(std::string_view text);
// Characters as the decoder counts them (each invalid byte is one).
std::size_t Utf8CharCount(std::string_view text);
// The longest start of text of at most `characters` characters, as Utf8CharCount counts
// them: never a character cut in two.
std::string_view Utf8Prefix(std::string_view text, std::size_t characters);
// The text with every invalid byte replaced by U+FFFD.
std::string MakeValidUtf8(std::string_view text);

} // namespace vellumo

/*
 * Converts between UTF-16 and UTF-8 one code point at a time, on top of the UTF-8 decoder and
 * encoder. Damage is treated differently by direction: towards UTF-8 it is replaced and the
 * conversion goes on, towards UTF-16 the first invalid byte discards the whole result.
 */
#include "platform/base/utf16.h"

#include "platform/base/utf8.h"

namespace vellumo {
namespace {

bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        // AppendUtf8 writes a lone surrogate as U+FFFD.
        AppendUtf8(out, c);
    }
    return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeUtf8Char(text, i);
        if (!c.valid) {
            return std::nullopt;
        }
        if (c.code_point >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c.code_point - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c.code_point - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c.code_point);
        }
        i += c.length;
    }
    return out;
}

} // namespace vellumo

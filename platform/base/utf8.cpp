/*
 * Decodes, encodes, checks and measures UTF-8. DecodeUtf8Char alone decides what is valid, and the
 * functions that walk a text advance by the length it returns, so they agree on where characters
 * begin. That length is at least 1 even for an invalid byte, which is what makes their loops end.
 */
#include "platform/base/utf8.h"

namespace vellumo {

Utf8Char DecodeUtf8Char(std::string_view text, std::size_t pos) {
    const Utf8Char invalid{kReplacementCharacter, 1, false};
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        return {b0, 1, true};
    }
    std::size_t extra = 0;
    char32_t cp = 0;
    // The smallest value that needs this many bytes. 0xC0 0x80 decodes to 0, below 0x80, and is
    // refused as overlong.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return invalid;
    }
    // The bytes left include the lead byte, so there must be more than extra of them. This check
    // keeps the loop below inside the text.
    if (text.size() - pos <= extra) {
        return invalid;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[pos + k]);
        if ((b & 0xC0) != 0x80) {
            return invalid;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return invalid;
    }
    return {cp, extra + 1, true};
}

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeUtf8Char(text, i);
        out.push_back(c.code_point);
        i += c.length;
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kReplacementCharacter;
    }
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+20AC splits into 0x2, 0x02 and 0x2C, written as 0xE2 0x82 0xAC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t cp : text) {
        AppendUtf8(out, cp);
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeUtf8Char(text, i);
        // Tests the flag and not the code point, since a U+FFFD properly encoded in the text is
        // valid.
        if (!c.valid) {
            return false;
        }
        i += c.length;
    }
    return true;
}

std::size_t Utf8CharCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        i += DecodeUtf8Char(text, i).length;
    }
    return count;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t characters) {
    std::size_t i = 0;
    // Stops at whichever comes first, the end of the text or the count, so a short text is
    // returned whole.
    for (std::size_t count = 0; i < text.size() && count < characters; ++count) {
        i += DecodeUtf8Char(text, i).length;
    }
    return text.substr(0, i);
}

std::string MakeValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeUtf8Char(text, i);
        if (c.valid) {
            out.append(text.substr(i, c.length));
        } else {
            // One bad byte becomes the three bytes of U+FFFD, so the result can outgrow the
            // reserved size.
            AppendUtf8(out, kReplacementCharacter);
        }
        i += c.length;
    }
    return out;
}

} // namespace vellumo

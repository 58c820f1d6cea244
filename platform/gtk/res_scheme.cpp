#include "platform/gtk/res_scheme.h"

#include <array>
#include <cstdint>
#include <utility>

namespace vellumo::gtk {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<std::uint8_t>(s[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<std::uint8_t>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr std::array<std::uint32_t, 4> kMin{0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::optional<std::string> ResEntryName(std::string_view url) {
    const auto end = url.find_first_of("?#");
    if (end != std::string_view::npos)
        url = url.substr(0, end);
    const auto slash = url.find_last_of('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view segment = url.substr(slash + 1);

    std::string name;
    name.reserve(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i) {
        char c = segment[i];
        if (c == '%') {
            if (i + 2 >= segment.size())
                return std::nullopt;
            const int hi = HexValue(segment[i + 1]);
            const int lo = HexValue(segment[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // Entries are plain file names: a decoded separator or NUL can only be an attempt
        // to name something else.
        if (c == '\0' || c == '/' || c == '\\')
            return std::nullopt;
        name.push_back(c);
    }
    if (name.empty() || name == "." || name == ".." || !IsUtf8(name))
        return std::nullopt;
    return name;
}

std::string_view MimeTypeForName(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"html", "text/html"},      {"htm", "text/html"},       {"xhtml", "application/xhtml+xml"},
        {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},     {"jpe", "image/jpeg"},
        {"gif", "image/gif"},       {"bmp", "image/bmp"},       {"png", "image/png"},
        {"ico", "image/x-icon"},    {"svg", "image/svg+xml"},   {"webp", "image/webp"},
        {"css", "text/css"},        {"js", "text/javascript"},  {"json", "application/json"},
        {"txt", "text/plain"},      {"xml", "application/xml"}, {"woff", "font/woff"},
        {"woff2", "font/woff2"},    {"ttf", "font/ttf"},        {"otf", "font/otf"},
        {"pdf", "application/pdf"},
    };
    const auto dot = name.find_last_of('.');
    if (dot != std::string_view::npos) {
        std::string ext;
        for (char c : name.substr(dot + 1))
            ext.push_back(AsciiLower(c));
        for (const auto& [e, type] : kTypes) {
            if (e == ext)
                return type;
        }
    }
    return "application/octet-stream";
}

} // namespace vellumo::gtk

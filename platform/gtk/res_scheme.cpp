/*
 * Takes the entry name out of a URL's last path segment, percent-decoded and checked, and maps a
 * file name's extension to a content type. A name that fails a check is refused whole, never
 * repaired, so callers get either a usable plain file name or nullopt. Neither function keeps
 * state.
 */
#include "platform/gtk/res_scheme.h"

#include <utility>

#include "platform/base/utf8.h"

namespace vellumo::gtk {

namespace {

int HexValue(char c) {
    // Gives 0 to 15, or -1 for a character that is no hex digit.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::optional<std::string> ResEntryName(std::string_view url) {
    // The query and fragment go before the slash search: in "a.htm?x=b/c" the last slash would
    // otherwise yield "c".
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
            // Both digits must lie inside the segment, so a trailing "%4" is refused. "%20" gives
            // 2 * 16 + 0 = 32, a space.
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
    // UTF-8 is checked on the whole name because one character may span several escapes, as in
    // "%C3%A9". A URL ending in a slash leaves the name empty.
    if (name.empty() || name == "." || name == ".." || !IsValidUtf8(name))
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
    // Only the last dot counts: "a.b.PNG" looks up "png", while "name." looks up an empty
    // extension and falls through.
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

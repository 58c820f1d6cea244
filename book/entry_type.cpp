/*
 * Looks up a file's MIME type by its extension, and derives from that type whether the file is a
 * page and how to parse it. The page test has no extension list of its own, so a table row added
 * with text/html or application/xhtml+xml makes files of that extension pages too.
 */
#include "book/entry_type.h"

#include <string>
#include <utility>

#include "platform/base/ascii.h"

namespace vellumo {

std::string_view MimeTypeForName(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"html", "text/html"},
        {"htm", "text/html"},
        {"xhtml", "application/xhtml+xml"},
        {"xht", "application/xhtml+xml"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"jpe", "image/jpeg"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"png", "image/png"},
        {"ico", "image/x-icon"},
        {"svg", "image/svg+xml"},
        {"webp", "image/webp"},
        {"css", "text/css"},
        {"js", "text/javascript"},
        {"json", "application/json"},
        {"txt", "text/plain"},
        {"xml", "application/xml"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"pdf", "application/pdf"}};
    // Only the text after the last dot counts, lower-cased, so the table's keys must be lower
    // case: "Map.old.PNG" gives "png". A name ending in a dot gives an empty extension, which
    // matches no row.
    const auto dot = name.find_last_of('.');
    if (dot != std::string_view::npos) {
        const std::string ext = AsciiLower(name.substr(dot + 1));
        for (const auto& [e, type] : kTypes) {
            if (e == ext)
                return type;
        }
    }
    return "application/octet-stream";
}

std::optional<PageSyntax> PageSyntaxOfName(std::string_view name) {
    const std::string_view type = MimeTypeForName(name);
    if (type == "text/html") {
        return PageSyntax::Html;
    }
    if (type == "application/xhtml+xml") {
        return PageSyntax::Xhtml;
    }
    return std::nullopt;
}

} // namespace vellumo

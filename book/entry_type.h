#pragma once
// What kind of file a book file is, by its name: the MIME type the reader serves it with,
// and whether it is a page. One answer for everyone: a page is what the reader shows as
// one (served as HTML or XHTML), so it is what the author checks read for references
// and what the search index holds.

#include <optional>
#include <string_view>

namespace vellumo {

// MIME type by file-name extension (any case); "application/octet-stream" otherwise.
std::string_view MimeTypeForName(std::string_view name);

// How a page is parsed: HTML (.htm, .html) or XHTML, which is XML (.xhtml, .xht).
enum class PageSyntax { Html, Xhtml };

// The syntax of a page, or nullopt for a file that is not one.
std::optional<PageSyntax> PageSyntaxOfName(std::string_view name);
inline bool IsPageName(std::string_view name) {
    return PageSyntaxOfName(name).has_value();
}

} // namespace vellumo

// Which MIME type a book file is served with, and which files are pages.

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "book/entry_type.h"

namespace vellumo {
namespace {

TEST(MimeTypeForName, ByExtensionInAnyCase) {
    // Only what follows the last dot counts, so archive.htm.bin is no page. An unknown extension,
    // no dot at all and a dot with nothing after it all fall back to application/octet-stream.
    const std::pair<const char*, const char*> cases[] = {
        {"INDEX.HTM", "text/html"},
        {"page.html", "text/html"},
        {"page.xhtml", "application/xhtml+xml"},
        {"PAGE.XHT", "application/xhtml+xml"},
        {"COVER.GIF", "image/gif"},
        {"photo.JPG", "image/jpeg"},
        {"photo.jpeg", "image/jpeg"},
        {"logo.bmp", "image/bmp"},
        {"pic.png", "image/png"},
        {"style.CSS", "text/css"},
        {"app.js", "text/javascript"},
        {"art.svg", "image/svg+xml"},
        {"f.woff2", "font/woff2"},
        {"f.ttf", "font/ttf"},
        {"notes.txt", "text/plain"},
        {"README", "application/octet-stream"},
        {"archive.htm.bin", "application/octet-stream"},
        {"trailingdot.", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(MimeTypeForName(name), type) << name;
}

// A page is what the reader serves as one: the checker, the server and the search index
// all ask this.
TEST(PageSyntaxOfName, PagesAreWhatTheReaderServesAsHtmlOrXhtml) {
    // "htm" without a dot is a bare name, not an extension, and a.htm.gif goes by its last one.
    // General XML is no page either, though XHTML is.
    const std::pair<const char*, std::optional<PageSyntax>> cases[] = {
        {"INDEX.HTM", PageSyntax::Html}, {"a.html", PageSyntax::Html},
        {"a.XHTML", PageSyntax::Xhtml},  {"a.xht", PageSyntax::Xhtml},
        {"notes.txt", std::nullopt},     {"style.css", std::nullopt},
        {"data.xml", std::nullopt},      {"a.htm.gif", std::nullopt},
        {"htm", std::nullopt},           {"", std::nullopt},
    };
    for (const auto& [name, syntax] : cases) {
        EXPECT_EQ(PageSyntaxOfName(name), syntax) << name;
        // The three functions must agree on every name, or a file could be served as a page and
        // yet be skipped by the search index.
        EXPECT_EQ(IsPageName(name), syntax.has_value()) << name;
        // Held as a string_view so that == compares the text, not the addresses of two literals.
        const std::string_view type = MimeTypeForName(name);
        EXPECT_EQ(IsPageName(name), type == "text/html" || type == "application/xhtml+xml") << name;
    }
}

} // namespace
} // namespace vellumo

// Which charset a page is read in, by the reader (the content type it serves the page
// with) and by the search index alike.

#include <gtest/gtest.h>

#include <string>

#include "book/charset.h"

namespace vellumo {
namespace {

// A head of more than 1,100 bytes before anything that could declare a charset.
std::string LongHead() {
    std::string style = "<html><head><style>\n";
    // The opening is 20 bytes and each rule adds 25, so the loop stops after 44 rules at 1,120
    // bytes, beyond the 1,024 that matter in the tests below.
    while (style.size() < 1100) {
        style += "p { margin: 0 0 1em 0; }\n";
    }
    // The style is closed but the head is left open, so whatever a caller appends still stands in
    // the head unless it starts with "</head>".
    return style + "</style>";
}

// The rows fix an order of precedence: a byte-order mark, then a meta, then an XML declaration,
// then a guess from the bytes. For HTML the guess is UTF-8 if the whole page is well formed as
// such, else windows-1252. In XHTML a meta counts for nothing, and without an XML declaration the
// answer is UTF-8 even when a byte such as F0 does not fit.
TEST(DetectPageCharset, FindsADeclarationWhereTheEngineLooksForOne) {
    struct Case {
        const char* what;
        std::string page;
        std::string label;
        CharsetSource source;
        // Rows that leave this out are read as HTML; only the XHTML rows set it.
        PageSyntax syntax = PageSyntax::Html;
    };
    // Long enough to push a later meta past 1,024 bytes. Inside a title or script that does no
    // harm, because the head is still open. In a paragraph it does, because the body has begun and
    // the limit applies there.
    const std::string body_text(1100, 'x');
    // Many rows end in a lone F0, which is not UTF-8. It makes the guess windows-1252, so a row
    // whose meta must be ignored cannot pass by way of the usual UTF-8 answer. The row with the
    // UTF-16 mark gives its length, since the NUL in it would otherwise end the string.
    const Case cases[] = {
        {"meta charset first", "<meta charset=\"koi8-r\"><p>\xF0", "koi8-r",
         CharsetSource::Declared},
        {"label trimmed, case kept", "<META CHARSET=' KOI8-R '>", "KOI8-R",
         CharsetSource::Declared},
        {"http-equiv", "<meta http-equiv=Content-Type content='text/html; charset=\"big5\"'>",
         "big5", CharsetSource::Declared},
        // Anything a head holds may come first, however long.
        {"after 1,100 bytes of style", LongHead() + "<meta charset=koi8-r>", "koi8-r",
         CharsetSource::Declared},
        {"after a long title, links and comments",
         "<head><title>" + body_text + "</title><link rel=stylesheet href=a.css><!-- x -->" +
             "<base href=x><meta charset=koi8-r>",
         "koi8-r", CharsetSource::Declared},
        {"after a long script holding markup",
         "<script>document.write('<p>" + body_text + "</p>')</script><meta charset=koi8-r>",
         "koi8-r", CharsetSource::Declared},
        {"in the body within the first 1,024 bytes", "<body><p>x</p><meta charset=koi8-r>",
         "koi8-r", CharsetSource::Declared},
        {"the first non-empty one", "<meta charset=\"\"><meta charset=koi8-r>", "koi8-r",
         CharsetSource::Declared},
        {"an XML declaration", "<?xml version=\"1.0\" encoding='iso-8859-15'?><p>", "iso-8859-15",
         CharsetSource::Declared},
        {"a meta over an XML declaration",
         "<?xml version=\"1.0\" encoding='iso-8859-15'?><meta charset=koi8-r>", "koi8-r",
         CharsetSource::Declared},
        {"XHTML: the XML declaration", "<?xml version='1.0' encoding='koi8-r'?><html>", "koi8-r",
         CharsetSource::Declared, PageSyntax::Xhtml},
        {"byte-order mark over a meta", "\xEF\xBB\xBF<meta charset=koi8-r>", "UTF-8",
         CharsetSource::ByteOrderMark},
        {"UTF-16 big-endian mark", std::string("\xFE\xFF\0<", 4), "UTF-16BE",
         CharsetSource::ByteOrderMark},
        // Where the engine does not look.
        {"in the body past 1,024 bytes", "<p>" + body_text + "<meta charset=koi8-r>\xF0",
         "windows-1252", CharsetSource::Sniffed},
        {"after the head ends past 1,024 bytes",
         LongHead() + "</head><meta charset=koi8-r>\xC3\xA9", "UTF-8", CharsetSource::Sniffed},
        {"inside a style", "<style>/* <meta charset=koi8-r> */</style>\xF0", "windows-1252",
         CharsetSource::Sniffed},
        {"inside a title", "<title><meta charset=koi8-r></title>", "UTF-8", CharsetSource::Sniffed},
        {"inside a comment", "<!-- <meta charset=koi8-r> -->", "UTF-8", CharsetSource::Sniffed},
        {"inside an attribute", "<a title='<meta charset=koi8-r>'>\xF0", "windows-1252",
         CharsetSource::Sniffed},
        {"an XML declaration not at the start", " <?xml encoding='koi8-r'?>", "UTF-8",
         CharsetSource::Sniffed},
        {"XHTML ignores a meta", "<meta charset=koi8-r><p>\xF0", "UTF-8", CharsetSource::Sniffed,
         PageSyntax::Xhtml},
        {"unclosed style", "<style><meta charset=koi8-r>", "UTF-8", CharsetSource::Sniffed},
        {"unclosed comment", "<!-- <meta charset=koi8-r>", "UTF-8", CharsetSource::Sniffed},
        {"empty page", "", "UTF-8", CharsetSource::Sniffed},
    };
    for (const Case& c : cases) {
        const PageCharset got = DetectPageCharset(c.page, c.syntax);
        EXPECT_EQ(got.label, c.label) << c.what;
        // The label alone would not do: "UTF-8" is the answer both for a byte-order mark and for a
        // guess, and only the source tells them apart.
        EXPECT_EQ(got.source, c.source) << c.what;
    }
}

// The media type follows the file name's ending, in either case. A charset is added for HTML and
// plain text only when the bytes hold neither a declaration nor a byte-order mark. A declaration
// is not checked against the bytes: the page that says utf-8 but holds a lone E9 is still served
// as bare "text/html".
TEST(ServedContentType, AddsACharsetOnlyToPagesThatDeclareNone) {
    struct Case {
        const char* what;
        const char* name;
        // A std::string and not a char pointer, because the UTF-16 rows hold NUL bytes and are
        // built with an explicit length.
        std::string bytes;
        // The whole header value, so a charset added where none belongs fails the row. One bad
        // sequence decides for the entire page: "Caf" followed by a lone C3 is cut short as UTF-8
        // and is therefore served as windows-1252.
        std::string type;
    } cases[] = {
        {"UTF-8 without a declaration", "a.htm", "<p>Caf\xC3\xA9</p>", "text/html; charset=utf-8"},
        {"Windows-1252 without a declaration", "a.htm", "<p>Caf\xE9</p>",
         "text/html; charset=windows-1252"},
        {"plain ASCII is UTF-8", "a.html", "<p>Cafe</p>", "text/html; charset=utf-8"},
        {"empty page", "a.htm", "", "text/html; charset=utf-8"},
        {"plain text", "notes.TXT", "caf\xE9", "text/plain; charset=windows-1252"},
        {"meta charset", "a.htm", "<meta charset=\"utf-8\"><p>Caf\xE9</p>", "text/html"},
        {"meta charset unquoted, upper case", "a.htm", "<HEAD><META CHARSET=iso-8859-2>",
         "text/html"},
        {"meta charset self-closed", "a.htm", "<meta charset='koi8-r'/>", "text/html"},
        {"http-equiv", "a.htm",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">",
         "text/html"},
        {"http-equiv, content first", "a.htm",
         "<meta content='text/html;charset=big5' http-equiv='content-type'>", "text/html"},
        {"XML declaration", "a.htm", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><p>\xE9",
         "text/html"},
        {"UTF-8 byte-order mark", "a.htm", "\xEF\xBB\xBF<p>Caf\xC3\xA9</p>", "text/html"},
        {"UTF-16 byte-order mark", "a.htm", std::string("\xFF\xFE<\0p\0", 6), "text/html"},
        {"UTF-16 big-endian mark", "notes.txt", std::string("\xFE\xFF\0a", 4), "text/plain"},
        // What is not a declaration.
        {"meta charset in a comment", "a.htm", "<!-- <meta charset=utf-8> --><p>\xE9",
         "text/html; charset=windows-1252"},
        {"meta without charset", "a.htm", "<meta name=\"author\" content=\"charset=x\">\xE9",
         "text/html; charset=windows-1252"},
        {"http-equiv without charset", "a.htm",
         "<meta http-equiv=\"content-type\" content=\"text/html\">\xC3\xA9",
         "text/html; charset=utf-8"},
        {"empty charset", "a.htm", "<meta charset=\"\">\xC3\xA9", "text/html; charset=utf-8"},
        {"a tag that only starts with meta", "a.htm", "<metadata charset=x>\xE9",
         "text/html; charset=windows-1252"},
        {"truncated UTF-8", "a.htm", "<p>Caf\xC3", "text/html; charset=windows-1252"},
        // Other types are served as they are.
        {"style sheet", "s.css", "p{content:'\xE9'}", "text/css"},
        {"picture", "a.gif", "GIF89a\xE9", "image/gif"},
        {"XHTML", "a.xhtml", "<p>\xE9</p>", "application/xhtml+xml"},
        {"XHTML, short name", "A.XHT", "<p>\xE9</p>", "application/xhtml+xml"},
        // Where the engine looks for a declaration.
        {"meta after a long style", "a.htm", LongHead() + "<meta charset=koi8-r><p>\xF0</p>",
         "text/html"},
        {"meta in the body past 1,024 bytes", "a.htm",
         "<p>" + std::string(1100, ' ') + "<meta charset=koi8-r>\xF0</p>",
         "text/html; charset=windows-1252"},
        {"meta inside an attribute", "a.htm", "<p title=\"<meta charset=koi8-r>\">\xF0</p>",
         "text/html; charset=windows-1252"},
    };
    // The rows about long styles, late metas and attributes repeat cases from the table above, so
    // that the served type and the detected charset cannot drift apart.
    for (const auto& c : cases)
        EXPECT_EQ(ServedContentType(c.name, c.bytes), c.type) << c.what;
}

} // namespace
} // namespace vellumo

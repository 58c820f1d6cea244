#pragma once
// The text of one book page, read with libxml2's HTML parser from memory: the page's
// title, its visible text, and the links and anchors it holds with their line numbers.
// One parse serves the search index (title and text) and the author checks (links and
// anchors), so both see the same page.
//
// The parse never touches the file system or the network and never loads an external
// entity or DTD: it reads only the bytes it is given. Errors in the markup are repaired
// the way the HTML parser repairs them, silently; a page never fails to parse.
//
// Thread-safe: pages may be parsed on several threads at once.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "book/charset.h"
#include "platform/base/bytes.h"

namespace vellumo {

// Where the title came from.
enum class TitleSource {
    TitleElement, // the first non-empty <title> outside <svg>
    Heading,      // else the first non-empty <h1> to <h6>
    FileName,     // else the last part of the page's name
};

// A reference from the page to something else (href, src and the like).
struct PageLink {
    std::string element;   // lower case: "a", "img", "link", ...
    std::string attribute; // lower case: "href", "src", ...
    std::string target;    // the attribute's value, entities decoded, as written
    int line = 0;          // 1-based line of the end of the start tag
    int column = 0;        // 1-based column there, as libxml2 counts it; 0 if unknown
};

// Markup that holds references inside its own syntax, kept as written for the author
// checks to take apart (search/page_refs.h): srcset and imagesrcset lists, style=""
// attributes and the text of <style> elements (CSS, with url(...)).
struct PageEmbedded {
    std::string element;   // lower case: "img", "source", "style", ...
    std::string attribute; // "srcset", "imagesrcset", "style"; empty for <style> text
    std::string value;
    int line = 0;   // of the end of the start tag; for <style> text, where the text starts
    int column = 0; // likewise; 0 if unknown
};

// A place a link can point at: an id attribute, or the name of an <a>.
struct PageAnchor {
    std::string name;
    std::string element;
    int line = 0;
};

struct ParsedPage {
    // UTF-8, whitespace collapsed to single spaces, no control characters, trimmed.
    std::string title;
    TitleSource title_source = TitleSource::FileName;
    // The visible text: no <script>, <style> or <template> content, entities decoded,
    // block elements separated by a space; whitespace collapsed as in the title.
    std::string text;
    // The encoding the bytes were read in, as libxml2 names it ("UTF-8",
    // "windows-1252", ...), and why (Sniffed also where the label declared is unusable).
    std::string encoding;
    CharsetSource encoding_source = CharsetSource::Sniffed;
    std::vector<PageLink> links;
    std::vector<PageAnchor> anchors;
    std::vector<PageEmbedded> embedded;
};

// Parses one page. name is the page's entry name: it says whether the page is HTML or
// XHTML (book/entry_type.h), which decides where a charset may be declared, and gives the
// title of last resort, everything up to its last '/' or '\' left out.
ParsedPage ParseHtmlPage(Bytes html, std::string_view name);
inline ParsedPage ParseHtmlPage(std::string_view html, std::string_view name) {
    return ParseHtmlPage(Bytes(reinterpret_cast<const std::uint8_t*>(html.data()), html.size()),
                         name);
}

// The encoding ParseHtmlPage reads a page in: the charset the reader shows the page in
// (DetectPageCharset, book/charset.h), its label mapped as browsers map it ("latin1",
// "iso-8859-1" and "us-ascii" read as Windows-1252; "utf-16" declared inside an ASCII page
// reads as UTF-8); a label libxml2 cannot decode counts as none.
struct PageEncoding {
    std::string name;
    CharsetSource source = CharsetSource::Sniffed;
};
PageEncoding DetectPageEncoding(Bytes html, PageSyntax syntax = PageSyntax::Html);

} // namespace vellumo

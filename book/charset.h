#pragma once
// Which character set a page is in, found the way the web engine finds it, so that the
// reader shows a page and the search index reads it in the same charset:
//
// - a UTF-8 or UTF-16 byte-order mark;
// - else, in an HTML page, a <meta charset> or <meta http-equiv="Content-Type"> in its
//   head: the engine reads at least the first 1,024 bytes and goes on for as long as it
//   is still in the head (elements a head may hold, such as a long <style>, and the text
//   between them), stopping at the first element that belongs to the body once past
//   those 1,024 bytes. Comments and the insides of <script>, <style> and <title> are not
//   searched;
// - else an XML declaration's encoding at the very start (for XHTML pages the only
//   declaration there is, as XML ignores <meta>);
// - else nothing is declared: an HTML page is read as UTF-8 when its bytes are UTF-8,
//   else as Windows-1252, which is what older pages were written in; an XHTML page as
//   UTF-8, as XML is.
//
// The res: handler serves a page that declares nothing with that charset named in its
// content type, and leaves a declared one to the engine.

#include <string>
#include <string_view>

#include "book/entry_type.h"

namespace vellumo {

enum class CharsetSource {
    ByteOrderMark, // a UTF-8 or UTF-16 byte-order mark
    Declared,      // <meta charset>, <meta http-equiv="Content-Type"> or <?xml encoding?>
    Sniffed,       // nothing declared
};

struct PageCharset {
    // ByteOrderMark: "UTF-8", "UTF-16LE" or "UTF-16BE"; Declared: the label as the page
    // writes it, blanks trimmed (any letter case, possibly one no decoder knows);
    // Sniffed: "UTF-8" or "windows-1252".
    std::string label;
    CharsetSource source = CharsetSource::Sniffed;
};

PageCharset DetectPageCharset(std::string_view bytes, PageSyntax syntax = PageSyntax::Html);
// The charset a page that declares none is read in (also where a declared label names
// no charset a decoder knows).
PageCharset UndeclaredCharset(std::string_view bytes, PageSyntax syntax = PageSyntax::Html);

// The content type to serve a book file with: MimeTypeForName(name), with
// "; charset=utf-8" or "; charset=windows-1252" added for an HTML page or a plain-text
// file that declares no charset of its own.
std::string ServedContentType(std::string_view name, std::string_view bytes);

} // namespace vellumo

#pragma once
// What a reference written in a book file (an href, a src, a CSS url(...)) reaches in
// the reader, worked out without the engine: the address the engine would ask the res:
// handler for, and the entry name the handler takes from it (book/address.h). The author
// checks resolve references with this, so that they call broken exactly what the reader
// cannot serve.
//
// The engine's way with a relative reference, as far as the entry name goes: blanks and
// control characters at either end are dropped, as are tabs and line breaks inside; the
// path is resolved against the page's own address, "." and ".." segments (also written
// %2e) taken away; a "\" counts as a separator only right after such a segment or at the
// very start, elsewhere it is part of the name.

#include <string>
#include <string_view>

namespace vellumo {

struct ReferenceTarget {
    enum class Kind {
        Outside,  // another scheme (http:, mailto:, javascript:, ...): not the book's
        FileUrl,  // a file: URL, which a book's page cannot reach
        SamePage, // empty, or only a query or a fragment
        Entry,    // a book file, by its entry name (whether the book has it is the caller's)
        Refused,  // an address the reader serves nothing for; fault says why
    };
    Kind kind = Kind::Outside;
    // Written from a root of its own (/x, \x, //host/x, res:..., C:\x) rather than
    // relative to the page: the reader still finds a book file by its last segment, but
    // the reference is not one an author means.
    bool absolute = false;
    std::string name;     // Entry: the entry name
    std::string fragment; // after "#", percent escapes decoded; empty for none
    std::string fault;    // Refused
};

ReferenceTarget ResolveReference(std::string_view written);

} // namespace vellumo

#pragma once
// bookpack's side of whole-book search: the index it stores in the books it packs, and
// "--search BOOK QUERY", which queries a packed book through the reader's own query code.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resource/package.h"
#include "tools/bookpack/book_folder.h"
#include "tools/bookpack/fonts.h"

namespace vellumo::bookpack {

// The search index of the book folder's pages, in entry order (the files are sorted by
// entry name), as stored in entry 2111 1. Throws Failure when a page cannot be read.
// When fonts is given, the pages' titles and text are noted in it on the way.
std::vector<std::uint8_t> BuildSearchIndex(const std::vector<BookFile>& files,
                                           FontNeeds* fonts = nullptr);
// The same notes without an index: for a book packed with --no-index, or from a .res.
void NoteFontNeeds(const std::vector<BookFile>& files, FontNeeds& fonts);
void NoteFontNeeds(const ResourcePackage& package, FontNeeds& fonts);

// Prints the ranked results of `query` in the packed book (or bare .res) at `book`, one a
// line: entry name, tab, title, tab, snippet with the matched words in [ ], each through
// TerminalText. A book without an index is indexed in memory first. Throws Failure for a
// book that cannot be read or whose index is damaged.
void SearchBook(const std::string& book, const std::string& query, std::ostream& out);

// Text from a book made safe to print on one line of a terminal: control characters (C0
// and DEL as \xHH, the C1 range, which terminals also obey, as \u00HH) and bytes that are
// not UTF-8 (\xHH) are written out, so no title can retitle the window, move the cursor or
// clear the screen, and a tab or line break cannot add a field or a line.
std::string TerminalText(std::string_view text);

} // namespace vellumo::bookpack

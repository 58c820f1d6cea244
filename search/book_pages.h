#pragma once
// The pages of a book as the search index sees them, shared by the packer (which reads
// them from the book folder) and the reader (which reads them from its package when the
// book carries no index): which entries are pages, in which order, and the parse of many
// pages on a few threads while they are still added to the index in order.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/resource/package.h"
#include "search/page_text.h"
#include "search/search_index.h"

namespace vellumo {

// The names of the package's book files that are pages (IsPageName, book/entry_type.h: the
// pages the reader shows), in entry order.
std::vector<std::string> BookPageNames(const ResourcePackage& package);

// The package's search index entry (type 2111, name 1), or nullopt when it has none.
std::optional<Bytes> FindSearchIndexEntry(const ResourcePackage& package);

// That entry opened (SearchIndex::open) over the package's pages, its bytes held to the
// check the package keeps for them; nullopt when the book has none. Throws
// Error(BadPackage) when the index is damaged or not one this code wrote.
std::optional<SearchIndex> OpenStoredSearchIndex(const ResourcePackage& package,
                                                 const SearchCancel* cancel = nullptr);

// Parses page i with parse(i), on up to `threads` threads at once, and adds the pages to
// the builder in the order of `names`, so the index bytes do not depend on the threads.
// progress(done) is called on the calling thread after each batch; returning false stops
// the work early (the builder then holds the pages added so far). stop, when given, is
// asked before each page is parsed (on any of the threads) and added: true stops the work
// within a page, the builder holding the pages added so far. An exception thrown by parse
// reaches the caller.
struct AddPagesOptions {
    unsigned threads = 4;
    std::function<bool(std::size_t done)> progress;
    std::function<bool()> stop;
};
void AddPagesInOrder(SearchIndexBuilder& builder, const std::vector<std::string>& names,
                     const std::function<ParsedPage(std::size_t i)>& parse,
                     const AddPagesOptions& options = {});

// Adds every page of the package (BookPageNames) to the builder.
void AddBookPages(SearchIndexBuilder& builder, const ResourcePackage& package,
                  const AddPagesOptions& options = {});

} // namespace vellumo

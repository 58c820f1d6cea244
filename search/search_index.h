#pragma once
// Whole-book search: an SQLite FTS5 index of the book's pages, written once (by the book
// packer, or in memory for a book packed without one) and queried as the reader types.
// SQLite stays behind this header.
//
// Writing:
//   SearchIndexBuilder builder;
//   for (each page, in the package's entry order)
//       builder.add(name, ParseHtmlPage(bytes, name));
//   std::vector<std::uint8_t> index = std::move(builder).finish();  // store as one entry
// or, for a book without an index, on a background thread:
//   SearchIndex index = std::move(builder).open(page_source);
// The same pages added in the same order give byte-identical index bytes (with the same
// SQLite version), so packing a folder twice gives the same book.
//
// Reading:
//   SearchIndex index = SearchIndex::open(entry_bytes, page_source, entry_check);
//   SearchResults r = index.search("whale oil", {.cancel = &token});
// open() uses the bytes where they lie (the package's mapping), read-only: SQLite reads
// its pages in place and never writes to them, nothing is copied per search, and nothing
// reaches the file system. Only the pages' token counts (8 bytes a page) are copied out,
// once. The bytes and whatever the page source reads must outlive the SearchIndex.
//
// Where it plugs in:
//   - The packer indexes every page it serves as text/html, in entry order, stores
//     finish()'s bytes as one entry, and for "--search BOOK QUERY" prints each hit as
//     name, tab, title, tab, bracketed_snippet().
//   - The reader opens that entry with a page source over its package (find_book_file
//     fits as is), or, for a book without one, builds on a background thread (add()
//     per page gives the progress) and moves the SearchIndex to the thread that searches.
//     Each keystroke cancels the previous search's SearchCancel and starts a new one.
//
// What the index holds: per page its entry name, its title and its token counts, and the
// FTS5 postings with token positions (so phrases and highlighted snippets work); not the
// page text itself, which the book already holds. A snippet is made by reading the hit's
// page again through the page source and ParseHtmlPage, which gives the very text that
// was indexed, split into words by the index's own tokenizer.
//
// What a typed query means: every word must appear (diacritics and letter case ignored,
// so "cafe" finds "café"); text in double quotes must appear as a phrase, and so must
// words joined by punctuation ("e-mail", "l'été"); the last word matches as a prefix
// while it is still being typed (no space after it), and so does any word ending in '*'.
// Nothing else is syntax: AND, OR, NOT, NEAR, parentheses, ':', '^', '+' and a lone '*'
// are searched as the plain words they contain, and an unbalanced quote makes the whole
// input plain words. So no input is ever a query error.
//
// Chinese, Japanese and Korean: every character is a word of its own, so any string of
// them is a phrase, found wherever it stands in the text's runs of characters (ランプ in
// 灯台のランプは) but not across punctuation or a space (京大 is not in 東京、大阪); an
// ideographic space (U+3000) separates typed words as a space does. Arabic: vowel marks
// and tatweel are ignored and hamza on alef folded, and a word is found whether the text
// writes it with the article or without (كتاب finds الكتاب, والكتاب, للكتاب).
//
// An index from a book is untrusted input. open() takes only what the writer writes: the
// exact tables (their CREATE text compared), FTS5 with this code's own tokenizer and no
// other module, one row a page numbered from 1, and page names that are pages of the book
// (the page source has them). The connection runs no view or trigger, checks every cell's
// size, and keeps every value within the index's own size and every statement within
// small limits. Damage is found before first use: the CRC-32 the package keeps for the
// index (ResEntry::check) must match, or, for a book that keeps none, SQLite's
// quick_check must pass. Opening and each search have a budget of time (SearchBudgets);
// past it the index counts as damaged. Titles and snippets are cut to
// kMaxTitleCharacters and kMaxSnippetCharacters, when indexing and again when reading,
// so no page and no index hands the window a text it cannot lay out at once.
//
// Threads: one SearchIndex serves one thread at a time (it may move between threads, e.g.
// from the thread that built it); a SearchCancel may be set from any thread. A cancel
// takes effect between rows, or within 1000 SQLite steps; a prefix of common letters
// is merged in one step (tens of milliseconds at most on a large book).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/bytes.h"
#include "search/page_text.h"

namespace vellumo {

// The bytes of a page by its entry name (the name given to SearchIndexBuilder::add), or
// nullopt when the book has no such page. Called for each hit whose snippet is made.
using PageSource = std::function<std::optional<Bytes>(std::string_view name)>;

// Set by one thread (a new keystroke) to stop a search running on another. A search that
// sees it returns at once with SearchResults::cancelled set.
class SearchCancel {
public:
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_{false};
};

inline constexpr std::size_t kDefaultSearchLimit = 50;
// A last word shorter than this is matched whole rather than as a prefix: a one-letter
// prefix matches most of a book's words and costs more than its results are worth.
inline constexpr std::size_t kMinPrefixCharacters = 2;

// Words and phrases past this many are left out of a query (a pasted paragraph): each one
// costs a pass over its postings, and so many already pin the pages down.
inline constexpr std::size_t kMaxQueryPhrases = 32;
// What was typed past this many bytes is not searched for (no one types it; a paste of a
// page might): the query stays far below what SQLite lets a value hold.
inline constexpr std::size_t kMaxTypedBytes = 8 * 1024;

// A title and a snippet, as stored and as handed out, in characters (not bytes): a title
// is a line of a result, a snippet a few lines; text cut off ends in "…". 300 characters
// fill a title line twice over at any width the bar has; 500 are a snippet of 14 long
// words with room to spare.
inline constexpr std::size_t kMaxTitleCharacters = 300;
inline constexpr std::size_t kMaxSnippetCharacters = 500;

// What opening an index from a book, and one search in it, may take, in SQLite's own
// work: a 30 MB index opens, checks included, in under 50 ms, and a search takes tens
// of milliseconds, so these are a hundred times what a real book needs, and short enough
// that a crafted index cannot keep the worker (or bookpack) busy for long.
struct SearchBudgets {
    std::chrono::milliseconds open{5000};
    std::chrono::milliseconds search{5000};
};

struct SearchOptions {
    std::size_t limit = kDefaultSearchLimit;
    bool snippets = true;                 // false: no page is read, snippet stays empty
    const SearchCancel* cancel = nullptr; // checked while the query runs
};

// A run of bytes within a snippet.
struct TextRange {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

struct SearchHit {
    std::string name;  // the page's entry name
    std::string title; // as ParsedPage::title
    // A few words around the best match, UTF-8; "…" marks text left out.
    std::string snippet;
    // The matched words within snippet, in order.
    std::vector<TextRange> matches;
    // The snippet with each match in '[' and ']', as the command line shows it.
    std::string bracketed_snippet() const;
};

struct SearchResults {
    std::vector<SearchHit> hits; // best first, at most SearchOptions::limit
    std::size_t total = 0;       // every matching page, not only those in hits
    bool cancelled = false;      // stopped by SearchCancel; hits and total are empty
};

class SearchIndex {
public:
    SearchIndex(SearchIndex&&) noexcept;
    SearchIndex& operator=(SearchIndex&&) noexcept;
    ~SearchIndex();

    // Opens index bytes in place. check is the CRC-32 the package keeps for them
    // (ResEntry::check), or 0 for none: then quick_check reads the index through instead.
    // Throws Error(BadPackage) when they are not an index this code wrote, are damaged, or
    // name a page the source does not have.
    // A cancel stops the opening within 1000 SQLite steps: open() then throws
    // Error(Failed). Past budgets.open, open() throws Error(BadPackage); past
    // budgets.search, so does a search.
    static SearchIndex open(Bytes index, PageSource pages, std::uint32_t check = 0,
                            const SearchCancel* cancel = nullptr, SearchBudgets budgets = {});

    // Ranked results for what the reader typed: title matches weigh well above body
    // matches (bm25, titles 10 to 1). An empty query, or one with no words in it, has no
    // results. Throws Error(BadPackage) when the index turns out to be damaged, or when
    // the search runs past its budget (an index that open() opened).
    SearchResults search(std::string_view typed, const SearchOptions& options = {});

    // The FTS5 query that search() runs for these typed words; empty when there is
    // nothing to search for.
    std::string fts_query(std::string_view typed);

    std::size_t page_count();

    // Bytes SQLite holds for this index in its page cache. Small whatever the index's size
    // when it was opened in place: its pages are read where they lie, not copied.
    std::size_t cache_bytes();

    // Drops the text of the pages recent results showed (kept for the next keystroke's
    // snippets, a few hundred pages at most), e.g. when the search bar closes.
    void release_page_texts();

    struct Impl;

private:
    friend class SearchIndexBuilder;
    explicit SearchIndex(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class SearchIndexBuilder {
public:
    SearchIndexBuilder();
    SearchIndexBuilder(SearchIndexBuilder&&) noexcept;
    SearchIndexBuilder& operator=(SearchIndexBuilder&&) noexcept;
    ~SearchIndexBuilder();

    // Adds one page. Pages are numbered in the order added; add them in a fixed order
    // (the package's) for the same bytes every time. A title past kMaxTitleCharacters is
    // stored and indexed cut there.
    void add(std::string_view name, std::string_view title, std::string_view text);
    void add(std::string_view name, const ParsedPage& page) { add(name, page.title, page.text); }

    std::size_t page_count() const { return pages_; }
    // Bytes of title and text added so far: the measure the index size is compared to.
    std::uint64_t text_bytes() const { return text_bytes_; }

    // Either of these two uses the builder up; nothing may be called on it afterwards.
    // The index bytes, compacted (all postings merged, no free pages).
    std::vector<std::uint8_t> finish() &&;
    // The index as it stands, searched in memory through the same code as open() gives.
    SearchIndex open(PageSource pages) &&;

private:
    void commit();
    std::unique_ptr<SearchIndex::Impl> impl_;
    std::size_t pages_ = 0;
    std::uint64_t text_bytes_ = 0;
    std::vector<std::uint32_t> counts_; // tokens of each page's text and title
};

} // namespace vellumo

/*
 * Builds the search index for a book folder, answers a query from a packed book, and notes the
 * page text that fonts must cover. For a folder, Pages picks the page files and ParseBookFile maps
 * and parses one of them at a time, for the index, the font notes or both. For a packed book,
 * SearchBook uses the stored index or builds one in memory from the package's own pages, and sends
 * the printed fields through TerminalText.
 */
#include "tools/bookpack/book_search.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "book/entry_type.h"
#include "platform/base/utf8.h"
#include "platform/error.h"
#include "platform/resource/package.h"
#include "search/book_pages.h"
#include "search/page_text.h"
#include "search/search_index.h"
#include "tools/bookpack/input.h"

namespace vellumo::bookpack {

namespace {

// hardware_concurrency may return 0 when the count is unknown, and max turns that into 1: 0 gives
// 1, 2 gives 2, 16 gives 4.
unsigned ParseThreads() {
    return std::max(1U, std::min(4U, std::thread::hardware_concurrency()));
}

// Writes the highest hex digit first: 0x1B with two digits takes shifts 4 and 0 and gives "1B".
// Bits above the digits asked for are dropped.
void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += kHex[(value >> shift) & 0xF];
    }
}

// The pointers lead into files, so that vector must outlive the result and must not grow
// meanwhile. The order of files is kept.
std::vector<const BookFile*> Pages(const std::vector<BookFile>& files) {
    std::vector<const BookFile*> pages;
    for (const BookFile& f : files) {
        if (IsPageName(f.upper_name)) {
            pages.push_back(&f);
        }
    }
    return pages;
}

ParsedPage ParseBookFile(const BookFile& f, FontNeeds* fonts) {
    const Input in = OpenInput(f.source, "the book file");
    const auto size = static_cast<std::uint64_t>(in.st.st_size);
    // An empty page skips MapInput and is parsed from no bytes. The mapping ends with the lambda,
    // so a ParsedPage must not point into it.
    ParsedPage parsed = size == 0 ? ParseHtmlPage(Bytes{}, f.upper_name) : [&] {
        const Mapping page = MapInput(in.fd.get(), size, f.path, "the book file");
        return ParseHtmlPage(page.bytes(), f.upper_name);
    }();
    if (fonts != nullptr) {
        fonts->add(parsed.title);
        fonts->add(parsed.text);
    }
    return parsed;
}

} // namespace

std::string TerminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeUtf8Char(text, i);
        if (!c.valid) {
            AppendHex(out, "\\x", static_cast<unsigned char>(text[i]), 2);
        } else if (c.code_point < 0x20 || c.code_point == 0x7F) {
            AppendHex(out, "\\x", c.code_point, 2);
        } else if (c.code_point >= 0x80 && c.code_point < 0xA0) {
            AppendHex(out, "\\u", c.code_point, 4);
        } else {
            out.append(text.substr(i, c.length));
        }
        i += c.length;
    }
    return out;
}

std::vector<std::uint8_t> BuildSearchIndex(const std::vector<BookFile>& files, FontNeeds* fonts) {
    const std::vector<const BookFile*> pages = Pages(files);
    std::vector<std::string> names;
    for (const BookFile* f : pages) {
        names.push_back(f->upper_name);
    }
    SearchIndexBuilder builder;
    // names[i] and pages[i] are the same page, which is why the index alone is enough to fetch it.
    AddPagesInOrder(builder, names, [&](std::size_t i) { return ParseBookFile(*pages[i], fonts); },
                    {.threads = ParseThreads(), .progress = {}, .stop = {}});
    return std::move(builder).finish();
}

void NoteFontNeeds(const std::vector<BookFile>& files, FontNeeds& fonts) {
    for (const BookFile* f : Pages(files)) {
        ParseBookFile(*f, &fonts);
    }
}

void NoteFontNeeds(const ResourcePackage& package, FontNeeds& fonts) {
    for (const std::string& name : BookPageNames(package)) {
        const ParsedPage parsed =
            ParseHtmlPage(package.find_book_file(name).value_or(Bytes{}), name);
        fonts.add(parsed.title);
        fonts.add(parsed.text);
    }
}

void SearchBook(const std::string& book, const std::string& query, std::ostream& out) {
    const Input input = OpenInput(book, "the book");
    const Mapping mapping =
        MapInput(input.fd.get(), static_cast<std::uint64_t>(input.st.st_size), book, "the book");
    try {
        const Bytes file = mapping.bytes();
        // A trailer marks a packed reader; without one the whole file is taken as a bare .res.
        const auto package = find_package_trailer(file) ? ResourcePackage::from_file(file)
                                                        : ResourcePackage::parse(file);
        // Holds package by reference, so an index opened with it must not outlive package; index
        // is declared later and is therefore destroyed first.
        const PageSource pages = [&](std::string_view name) {
            return package.find_book_file(name);
        };
        std::optional<SearchIndex> index = OpenStoredSearchIndex(package);
        if (!index) {
            SearchIndexBuilder builder;
            AddBookPages(builder, package, {.threads = ParseThreads(), .progress = {}, .stop = {}});
            index.emplace(std::move(builder).open(pages));
        }
        const SearchResults results = index->search(query);
        for (const SearchHit& hit : results.hits) {
            out << TerminalText(hit.name) << '\t' << TerminalText(hit.title) << '\t'
                << TerminalText(hit.bracketed_snippet()) << '\n';
        }
    } catch (const Error& e) {
        // The message may quote the index.
        throw Failure{book + ": " + TerminalText(e.what())};
    }
}

} // namespace vellumo::bookpack

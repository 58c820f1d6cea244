#include "tools/bookpack/book_search.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "book/entry_type.h"
#include "platform/error.h"
#include "platform/resource/package.h"
#include "search/book_pages.h"
#include "search/page_text.h"
#include "search/search_index.h"
#include "tools/bookpack/input.h"

namespace vellumo::bookpack {

namespace {

unsigned ParseThreads() {
    return std::max(1U, std::min(4U, std::thread::hardware_concurrency()));
}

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

std::vector<std::uint8_t> BuildSearchIndex(const std::vector<BookFile>& files, FontNeeds* fonts) {
    const std::vector<const BookFile*> pages = Pages(files);
    std::vector<std::string> names;
    for (const BookFile* f : pages) {
        names.push_back(f->upper_name);
    }
    SearchIndexBuilder builder;
    AddPagesInOrder(builder, names, [&](std::size_t i) { return ParseBookFile(*pages[i], fonts); },
                    {.threads = ParseThreads(), .progress = {}});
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
        const auto package = find_package_trailer(file) ? ResourcePackage::from_file(file)
                                                        : ResourcePackage::parse(file);
        const PageSource pages = [&](std::string_view name) {
            return package.find_book_file(name);
        };
        std::optional<SearchIndex> index;
        if (const auto entry = FindSearchIndexEntry(package)) {
            index.emplace(SearchIndex::open(*entry, pages));
        } else {
            SearchIndexBuilder builder;
            AddBookPages(builder, package, {.threads = ParseThreads(), .progress = {}});
            index.emplace(std::move(builder).open(pages));
        }
        const SearchResults results = index->search(query);
        for (const SearchHit& hit : results.hits) {
            out << hit.name << '\t' << hit.title << '\t' << hit.bracketed_snippet() << '\n';
        }
    } catch (const Error& e) {
        throw Failure{book + ": " + e.what()};
    }
}

} // namespace vellumo::bookpack

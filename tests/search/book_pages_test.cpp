// The pages of a package as the index sees them, and pages parsed on several threads but
// added in order.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/resource/package.h"
#include "platform/resource/res_writer.h"
#include "search/book_pages.h"
#include "search/search_index.h"

namespace vellumo {
namespace {

Bytes AsBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::vector<std::string> Names(std::size_t n) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) {
        names.push_back("P" + std::to_string(i) + ".HTM");
    }
    return names;
}

ParsedPage PageNumber(std::size_t i) {
    ParsedPage p;
    p.title = "Page " + std::to_string(i);
    p.text = "word" + std::to_string(i % 37) + " word" + std::to_string(i % 11) + " common";
    return p;
}

// Several batches on several threads give the bytes one thread gives.
TEST(AddPagesInOrder, GivesTheSameIndexOnAnyNumberOfThreads) {
    const auto names = Names(700);
    std::vector<std::vector<std::uint8_t>> built;
    for (unsigned threads : {1U, 3U, 8U}) {
        SearchIndexBuilder builder;
        std::vector<std::size_t> progress;
        AddPagesInOrder(builder, names, PageNumber,
                        {.threads = threads,
                         .progress =
                             [&](std::size_t done) {
                                 progress.push_back(done);
                                 return true;
                             },
                         .stop = {}});
        EXPECT_EQ(builder.page_count(), 700U);
        EXPECT_EQ(progress, (std::vector<std::size_t>{256, 512, 700})) << threads;
        built.push_back(std::move(builder).finish());
    }
    EXPECT_EQ(built[0], built[1]);
    EXPECT_EQ(built[0], built[2]);
}

TEST(AddPagesInOrder, StopsWhenProgressSaysSo) {
    SearchIndexBuilder builder;
    AddPagesInOrder(builder, Names(700), PageNumber,
                    {.threads = 4, .progress = [](std::size_t) { return false; }, .stop = {}});
    EXPECT_EQ(builder.page_count(), 256U);
}

// A stop asked for in the middle of a batch ends the work before the next page is parsed,
// on every thread, and the batch under way is left out.
TEST(AddPagesInOrder, StopsWithinAPageWhenAsked) {
    for (unsigned threads : {1U, 4U}) {
        SearchIndexBuilder builder;
        std::atomic<int> parsed{0};
        std::atomic<bool> stop{false};
        AddPagesInOrder(builder, Names(700),
                        [&](std::size_t i) {
                            if (++parsed == 300) {
                                stop = true;
                            }
                            return PageNumber(i);
                        },
                        {.threads = threads, .progress = {}, .stop = [&] { return stop.load(); }});
        EXPECT_EQ(builder.page_count(), 256U) << threads;
        // The page that asked, and at most one more on each other thread.
        EXPECT_LE(parsed.load(), 300 + static_cast<int>(threads) - 1) << threads;
    }
}

TEST(AddPagesInOrder, PassesOnWhatAParseThrows) {
    SearchIndexBuilder builder;
    EXPECT_THROW(AddPagesInOrder(builder, Names(700),
                                 [](std::size_t i) {
                                     if (i == 300) {
                                         throw std::runtime_error("unreadable");
                                     }
                                     return PageNumber(i);
                                 },
                                 {.threads = 4, .progress = {}, .stop = {}}),
                 std::runtime_error);
    EXPECT_EQ(builder.page_count(), 256U); // the batches before it
}

// Pages are book files (type 2110, by name) that the reader shows as pages, in entry
// order; the index is entry 2111 1.
TEST(BookPages, NamesThePagesInEntryOrderAndFindsTheIndex) {
    res::ResWriter w;
    w.add(ResId::text("CUSTOM"), ResId::number(101), AsBytes("T;A;b.htm"));
    w.add(ResId::number(kResTypeBookFile), ResId::text("B.HTM"), AsBytes("<p>b</p>"));
    w.add(ResId::number(kResTypeBookFile), ResId::text("A.HTM"), AsBytes("<p>a</p>"));
    w.add(ResId::number(kResTypeBookFile), ResId::text("C.CSS"), AsBytes("p {}"));
    w.add(ResId::number(kResTypeBookFile), ResId::number(7), AsBytes("<p>numbered</p>"));
    w.add(ResId::text("HTM"), ResId::text("D.HTM"), AsBytes("<p>other type</p>"));
    {
        const ResourcePackage package = ResourcePackage::parse(w.bytes());
        EXPECT_EQ(BookPageNames(package), (std::vector<std::string>{"B.HTM", "A.HTM"}));
        EXPECT_FALSE(FindSearchIndexEntry(package).has_value());
    }
    w.add(ResId::number(kResTypeSearchIndex), ResId::number(kResSearchIndexName), AsBytes("idx"));
    const ResourcePackage package = ResourcePackage::parse(w.bytes());
    const auto index = FindSearchIndexEntry(package);
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(std::string(index->begin(), index->end()), "idx");

    SearchIndexBuilder builder;
    AddBookPages(builder, package);
    SearchIndex search = std::move(builder).open(
        [&](std::string_view name) { return package.find_book_file(name); });
    EXPECT_EQ(search.page_count(), 2U);
    const SearchResults r = search.search("a");
    ASSERT_EQ(r.hits.size(), 1U);
    EXPECT_EQ(r.hits[0].name, "A.HTM");
}

} // namespace
} // namespace vellumo

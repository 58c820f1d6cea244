// The find bar's whole-book search: a stored index and one built in memory, superseded
// queries, progress, a damaged index searched around, and going away mid-build, also when
// the worker cannot stop at once.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "book/entry_type.h"
#include "platform/resource/package.h"
#include "platform/resource/res_writer.h"
#include "search/book_search.h"
#include "search/page_text.h"
#include "search/search_index.h"
#include "tests/search/index_sql.h"

namespace vellumo {
namespace {

using namespace std::chrono_literals;

Bytes AsBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct Page {
    std::string name, html;
};

const std::vector<Page> kPages = {
    {"INDEX.HTM", "<title>Contents</title><p>A book about whales and the sea.</p>"},
    {"WHALES.HTM", "<title>Whales</title><p>Large animals of the sea.</p>"},
    {"CAFE.HTM", "<meta charset=utf-8><title>Café</title><p>Coffee by the sea.</p>"},
    {"NOTES.TXT", "whales in a file that is not a page"},
};

// A .res of these pages, with the index bookpack would store unless `index` is false.
std::vector<std::uint8_t> MakeRes(const std::vector<Page>& pages, bool index,
                                  std::string_view damage = {}) {
    res::ResWriter w;
    w.add(ResId::text("CUSTOM"), ResId::number(101), AsBytes("T;A;index.htm"));
    SearchIndexBuilder builder;
    for (const Page& p : pages) {
        w.add(ResId::number(kResTypeBookFile), ResId::text(p.name), AsBytes(p.html));
        if (IsPageName(p.name)) {
            builder.add(p.name, ParseHtmlPage(p.html, p.name));
        }
    }
    if (index) {
        std::vector<std::uint8_t> bytes = std::move(builder).finish();
        if (!damage.empty()) {
            std::copy(damage.begin(), damage.end(), bytes.begin());
        }
        w.add(ResId::number(kResTypeSearchIndex), ResId::number(kResSearchIndexName), bytes);
    }
    return w.bytes();
}

// A .res of these pages with `index` as its index entry.
std::vector<std::uint8_t> MakeRes(const std::vector<Page>& pages,
                                  const std::vector<std::uint8_t>& index) {
    res::ResWriter w;
    w.add(ResId::text("CUSTOM"), ResId::number(101), AsBytes("T;A;index.htm"));
    for (const Page& p : pages) {
        w.add(ResId::number(kResTypeBookFile), ResId::text(p.name), AsBytes(p.html));
    }
    w.add(ResId::number(kResTypeSearchIndex), ResId::number(kResSearchIndexName), index);
    return w.bytes();
}

// The owner's thread: tasks posted by the worker wait here until the test runs them.
class OwnerQueue {
public:
    PostToOwner poster() {
        return [this](std::function<void()> task) {
            const std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        };
    }
    // Runs posted tasks until `done` holds; false after 10 s.
    bool RunUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::function<void()> task;
            {
                const std::lock_guard lock(mutex_);
                if (!tasks_.empty()) {
                    task = std::move(tasks_.front());
                    tasks_.pop_front();
                }
            }
            if (task) {
                task();
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
        return true;
    }
    void RunAll() {
        while (true) {
            std::function<void()> task;
            {
                const std::lock_guard lock(mutex_);
                if (tasks_.empty()) {
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

// What the owner heard.
struct Heard {
    std::vector<BookSearchResults> results;
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    int ready = 0;
    std::vector<std::string> failed;
    std::vector<std::string> damaged;
    int stuck = 0;

    BookSearchEvents events() {
        return {.progress = [this](std::size_t d, std::size_t t) { progress.emplace_back(d, t); },
                .ready = [this] { ++ready; },
                .results = [this](const BookSearchResults& r) { results.push_back(r); },
                .failed = [this](const std::string& m) { failed.push_back(m); },
                .damaged = [this](const std::string& m) { damaged.push_back(m); },
                .stuck = [this] { ++stuck; }};
    }
};

std::vector<std::string> Titles(const BookSearchResults& r) {
    std::vector<std::string> titles;
    for (const SearchHit& h : r.hits) {
        titles.push_back(h.title);
    }
    return titles;
}

class BookSearchTest : public ::testing::TestWithParam<bool> {};

// With the stored index or one built in memory, the same ranked hits and counts; the
// latest query of several typed before the index is ready is the only one answered.
TEST_P(BookSearchTest, AnswersTheLatestQuery) {
    const bool stored = GetParam();
    const auto res = MakeRes(kPages, stored);
    const ResourcePackage package = ResourcePackage::parse(res);
    OwnerQueue owner;
    Heard heard;
    BookSearch search(package, owner.poster(), heard.events());
    EXPECT_EQ(search.has_stored_index(), stored);
    EXPECT_EQ(search.state(), BookSearch::State::Idle);

    search.Query("w");
    search.Query("wh");
    search.Query("whales");
    EXPECT_EQ(search.state(), stored ? BookSearch::State::Opening : BookSearch::State::Building);
    ASSERT_TRUE(owner.RunUntil([&] { return !heard.results.empty(); }));
    EXPECT_EQ(search.state(), BookSearch::State::Ready);
    EXPECT_EQ(heard.ready, 1);
    ASSERT_EQ(heard.results.size(), 1U);
    EXPECT_EQ(heard.results[0].query, "whales");
    EXPECT_EQ(Titles(heard.results[0]), (std::vector<std::string>{"Whales", "Contents"}));
    EXPECT_EQ(heard.results[0].total, 2U);
    EXPECT_EQ(heard.results[0].hits[1].bracketed_snippet(), "A book about [whales] and the sea.");
    if (stored) {
        EXPECT_TRUE(heard.progress.empty());
    } else {
        // From nothing to every page (the text file is not one).
        ASSERT_GE(heard.progress.size(), 2U);
        EXPECT_EQ(heard.progress.front(), std::make_pair(std::size_t{0}, std::size_t{3}));
        EXPECT_EQ(heard.progress.back(), std::make_pair(std::size_t{3}, std::size_t{3}));
    }

    // Diacritics, a count past the hits shown, an empty query and no match.
    for (const auto& [query, titles, total] :
         std::vector<std::tuple<std::string, std::vector<std::string>, std::size_t>>{
             {"cafe", {"Café"}, 1},
             {"sea", {"Contents", "Whales", "Café"}, 3},
             {"", {}, 0},
             {"\"unbalanced", {}, 0},
             {"narwhal", {}, 0}}) {
        heard.results.clear();
        search.Query(query);
        ASSERT_TRUE(owner.RunUntil([&] { return !heard.results.empty(); })) << query;
        EXPECT_EQ(heard.results.back().query, query);
        EXPECT_EQ(heard.results.back().total, total) << query;
        if (query != "sea") { // three body matches of one word: any order is fair
            EXPECT_EQ(Titles(heard.results.back()), titles) << query;
        } else {
            EXPECT_EQ(heard.results.back().hits.size(), 3U);
        }
    }
    search.ReleaseMemory();
    heard.results.clear();
    search.Query("whales");
    ASSERT_TRUE(owner.RunUntil([&] { return !heard.results.empty(); }));
    EXPECT_EQ(Titles(heard.results.back()), (std::vector<std::string>{"Whales", "Contents"}));
    EXPECT_TRUE(heard.failed.empty());
}

INSTANTIATE_TEST_SUITE_P(StoredAndBuilt, BookSearchTest, ::testing::Bool());

// A query overtaken by the next keystroke is never shown, even when its results were
// already on their way.
TEST(BookSearch, DropsResultsOvertakenByTheNextKeystroke) {
    const auto res = MakeRes(kPages, true);
    const ResourcePackage package = ResourcePackage::parse(res);
    OwnerQueue owner;
    Heard heard;
    BookSearch search(package, owner.poster(), heard.events());
    search.Query("whales");
    ASSERT_TRUE(owner.RunUntil([&] { return search.state() == BookSearch::State::Ready; }));
    // Let the worker answer "whales" into the queue, then type on before it is run.
    std::this_thread::sleep_for(200ms);
    search.Query("cafe");
    ASSERT_TRUE(owner.RunUntil([&] { return !heard.results.empty(); }));
    std::this_thread::sleep_for(100ms);
    owner.RunAll();
    ASSERT_EQ(heard.results.size(), 1U);
    EXPECT_EQ(heard.results[0].query, "cafe");
}

// The ways a book's stored index turns out damaged: as a whole, by a changed byte the
// package's check finds, by being crafted, and only when a search reads it. Each time the
// owner hears it once, the pages are indexed in memory, and the search answers as from a
// good index.
TEST(BookSearch, SearchesThePagesWhenTheStoredIndexIsDamaged) {
    const auto good = MakeRes(kPages, true);
    const auto packed = res::PackBook(AsBytes("program"), good);
    const Bytes stored =
        ResourcePackage::from_file(packed)
            .find(ResId::number(kResTypeSearchIndex), ResId::number(kResSearchIndexName))
            ->data;
    const std::vector<std::uint8_t> index(stored.begin(), stored.end());
    // One byte of the postings changed, in the packed book.
    auto flipped = packed;
    flipped[static_cast<std::size_t>(stored.data() - packed.data()) + index.size() - 100] ^= 0x01;
    const std::string recursive_meta =
        "DROP TABLE search_meta; CREATE VIEW search_meta(key, value) AS WITH RECURSIVE c(x) "
        "AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT 'key' || x, x FROM c";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file; // a packed book, or a bare .res
        int ready;                      // 2: the stored index opened, and was searched first
    };
    const Case cases[] = {
        {"not an index at all", MakeRes(kPages, true, "not an index at all"), 1},
        {"a changed byte", flipped, 1},
        {"a crafted index", MakeRes(kPages, index_sql::Altered(index, recursive_meta)), 1},
        {"postings damaged where only a search reads them",
         MakeRes(kPages, index_sql::Altered(index, "UPDATE page_fts_data SET block = "
                                                   "X'FFFFFFFF' || zeroblob(100) WHERE id > 10")),
         2},
    };
    for (const Case& c : cases) {
        const ResourcePackage package = find_package_trailer(c.file)
                                            ? ResourcePackage::from_file(c.file)
                                            : ResourcePackage::parse(c.file);
        OwnerQueue owner;
        Heard heard;
        BookSearch search(package, owner.poster(), heard.events());
        EXPECT_TRUE(search.has_stored_index()) << c.what;
        search.Query("whales");
        ASSERT_TRUE(owner.RunUntil([&] { return !heard.results.empty(); })) << c.what;
        EXPECT_EQ(heard.damaged.size(), 1U) << c.what;
        EXPECT_FALSE(heard.progress.empty()) << c.what;
        EXPECT_TRUE(heard.failed.empty()) << c.what;
        EXPECT_EQ(heard.ready, c.ready) << c.what;
        EXPECT_EQ(search.state(), BookSearch::State::Ready) << c.what;
        EXPECT_EQ(Titles(heard.results.back()), (std::vector<std::string>{"Whales", "Contents"}))
            << c.what;
        // And the next query runs on the index built in its place.
        heard.results.clear();
        search.Query("cafe");
        ASSERT_TRUE(owner.RunUntil([&] { return !heard.results.empty(); })) << c.what;
        EXPECT_EQ(Titles(heard.results.back()), (std::vector<std::string>{"Café"})) << c.what;
        EXPECT_EQ(heard.damaged.size(), 1U) << c.what;
    }
    // The good index, packed with its check, is used as it is.
    const ResourcePackage package = ResourcePackage::from_file(packed);
    OwnerQueue owner;
    Heard heard;
    BookSearch search(package, owner.poster(), heard.events());
    search.Query("whales");
    ASSERT_TRUE(owner.RunUntil([&] { return !heard.results.empty(); }));
    EXPECT_TRUE(heard.damaged.empty());
    EXPECT_TRUE(heard.progress.empty());
    EXPECT_EQ(Titles(heard.results.back()), (std::vector<std::string>{"Whales", "Contents"}));
}

// The processor time this process has used, on all its threads.
std::chrono::nanoseconds ProcessTime() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// A worker inside a call that cannot be cut short (here the parse of one page) does not
// hold up the owner's going: after kWorkerStopGrace it is told
// (the reader ends the program there), and only then waited for.
TEST(BookSearch, SaysSoWhenTheWorkerCannotStopInTime) {
    // libxml2 compares each attribute of a tag with those before it: a page of 200 KB that
    // takes most of a second to parse.
    std::string tag = "<p";
    for (int i = 0; i < 20000; ++i) {
        tag += " a" + std::to_string(i);
    }
    const auto res = MakeRes({{"INDEX.HTM", tag + ">text</p>"}}, false);
    const ResourcePackage package = ResourcePackage::parse(res);
    OwnerQueue owner;
    Heard heard;
    std::chrono::steady_clock::duration until_told{};
    std::chrono::steady_clock::time_point leaving;
    {
        BookSearchEvents events = heard.events();
        events.stuck = [&] {
            ++heard.stuck;
            until_told = std::chrono::steady_clock::now() - leaving;
        };
        BookSearch search(package, owner.poster(), std::move(events));
        search.Query("w1");
        ASSERT_TRUE(owner.RunUntil([&] { return !heard.progress.empty(); }));
        // The worker is inside the page once it has worked for a while: this thread only
        // waits, and the page takes several times as long.
        const auto worked = ProcessTime();
        while (ProcessTime() - worked < 100ms) {
            std::this_thread::sleep_for(1ms);
        }
        leaving = std::chrono::steady_clock::now();
    }
    EXPECT_EQ(heard.stuck, 1);
    EXPECT_GE(until_told, kWorkerStopGrace);
    EXPECT_LT(until_told, kWorkerStopGrace + 500ms);
    owner.RunAll();
    EXPECT_EQ(heard.ready, 0);
}

// Going away in the middle of a long build stops it soon, and whatever it had posted is
// dropped rather than run on a search that is gone.
TEST(BookSearch, StopsABuildWhenDestroyed) {
    std::vector<Page> pages;
    for (int i = 0; i < 4000; ++i) {
        std::string words;
        for (int w = 0; w < 200; ++w) {
            words += "word" + std::to_string((i * 7 + w * 13) % 997) + " ";
        }
        pages.push_back({"P" + std::to_string(i) + ".HTM", "<p>" + words + "</p>"});
    }
    const auto res = MakeRes(pages, false);
    const ResourcePackage package = ResourcePackage::parse(res);
    OwnerQueue owner;
    Heard heard;
    {
        BookSearch search(package, owner.poster(), heard.events());
        search.Query("word1");
        ASSERT_TRUE(owner.RunUntil([&] { return heard.progress.size() >= 2; }));
    } // joins the worker, which must not go on to the end of the build
    const std::size_t heard_progress = heard.progress.size();
    owner.RunAll();
    EXPECT_EQ(heard.progress.size(), heard_progress);
    EXPECT_EQ(heard.ready, 0);
    EXPECT_TRUE(heard.results.empty());
    EXPECT_LT(heard.progress.back().first, heard.progress.back().second);
    EXPECT_EQ(heard.stuck, 0); // stopped within a page, well within the grace
}

} // namespace
} // namespace vellumo

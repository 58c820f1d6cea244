#include "search/search_index.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error.h"

namespace vellumo {
namespace {

Bytes AsBytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A small book: entry name -> page markup, packed in name order.
using Book = std::map<std::string, std::string>;

const Book& SmallBook() {
    static const Book book = {
        {"cafe.htm", "<title>Paris</title><p>We met at the caf&eacute; on the corner.</p>"},
        {"chips.htm", "<title>Fish &amp; Chips</title><p>Salt with vinegar.</p>"},
        {"essay.htm", "<title>Essay</title><p>Whales, whales, whales: whales are whales. The "
                      "deep sea is their home.</p>"},
        {"naive.htm", "<title>Words</title><p>A naive resume of the cafe scene.</p>"},
        {"ships.htm", "<title>Ships of the line</title><p>Many whales were seen near the "
                      "harbour.</p><script>var harpoon = 1;</script>"},
        {"whales.htm", "<title>Whales</title><p>The sea is deep. Ships sail on it.</p>"},
    };
    return book;
}

PageSource SourceOf(const Book& book) {
    return [&book](std::string_view name) -> std::optional<Bytes> {
        const auto it = book.find(std::string(name));
        if (it == book.end()) {
            return std::nullopt;
        }
        return AsBytes(it->second);
    };
}

SearchIndexBuilder BuilderOf(const Book& book) {
    SearchIndexBuilder builder;
    for (const auto& [name, html] : book) {
        builder.add(name, ParseHtmlPage(AsBytes(html), name));
    }
    return builder;
}

std::vector<std::uint8_t> IndexOf(const Book& book) {
    return BuilderOf(book).finish();
}

std::vector<std::string> Names(const SearchResults& r) {
    std::vector<std::string> names;
    for (const auto& hit : r.hits) {
        names.push_back(hit.name);
    }
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class SearchIndexTest : public testing::Test {
protected:
    std::vector<std::uint8_t> bytes_ = IndexOf(SmallBook());
    SearchIndex index_ = SearchIndex::open(bytes_, SourceOf(SmallBook()));
};

TEST_F(SearchIndexTest, RanksATitleMatchAboveBodyMatchesEvenRepeatedOnes) {
    const SearchResults r = index_.search("whales ");
    EXPECT_EQ(Names(r), (std::vector<std::string>{"whales.htm", "essay.htm", "ships.htm"}));
    EXPECT_EQ(r.total, 3u);
    EXPECT_EQ(r.hits[0].title, "Whales");
}

TEST_F(SearchIndexTest, IgnoresDiacriticsAndCaseBothWays) {
    for (const char* typed : {"cafe ", "CAF\u00C9 ", "caf\u00E9 "}) {
        EXPECT_EQ(Sorted(Names(index_.search(typed))),
                  (std::vector<std::string>{"cafe.htm", "naive.htm"}))
            << typed;
    }
    EXPECT_EQ(Names(index_.search("na\u00EFve r\u00E9sum\u00E9")),
              (std::vector<std::string>{"naive.htm"}));
}

TEST_F(SearchIndexTest, MatchesTheLastWordAsAPrefixWhileItIsTyped) {
    struct Case {
        const char* typed;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"harb", {"ships.htm"}},
        {"harb ", {}},             // a finished word matches whole
        {"harb* ", {"ships.htm"}}, // unless it asks for a prefix
        {"whale", {"whales.htm", "essay.htm", "ships.htm"}},
        {"whale sea", {}}, // only the last word is a prefix
        {"sea whale", {"whales.htm", "essay.htm"}},
        {"sea \t whale", {"whales.htm", "essay.htm"}},
        {"s", {}},       // too short to be a prefix: the word "s" alone
        {"harpoon", {}}, // script text is not indexed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Names(index_.search(c.typed)), c.names) << c.typed;
    }
}

TEST_F(SearchIndexTest, KeepsQuotedPhrasesTogether) {
    EXPECT_EQ(Names(index_.search("\"sea is deep\"")), (std::vector<std::string>{"whales.htm"}));
    EXPECT_EQ(Names(index_.search("\"deep sea\"")), (std::vector<std::string>{"essay.htm"}));
    EXPECT_EQ(Names(index_.search("\"deep sea\" home")), (std::vector<std::string>{"essay.htm"}));
    EXPECT_EQ(Names(index_.search("\"sea deep\"")), (std::vector<std::string>{}));
}

TEST_F(SearchIndexTest, SearchesWhatFts5WouldRejectAsPlainWords) {
    struct Case {
        const char* typed;
        const char* fts;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"\"sea is", "\"sea\" \"is\"*", {"whales.htm", "essay.htm"}}, // stray quote
        {"deep \" sea ", "\"deep\" \"sea\"", {"whales.htm", "essay.htm"}},
        {"AND", "\"and\"*", {}},
        {"salt AND", "\"salt\" \"and\"*", {}},
        {"salt AND vinegar ", "\"salt\" \"and\" \"vinegar\"", {}},
        {"salt OR", "\"salt\" \"or\"*", {}},
        {"NOT salt", "\"not\" \"salt\"*", {}},
        {"*", "", {}},
        {"* *", "", {}},
        {"\"\"", "", {}},
        {"vinegar*", "\"vinegar\"*", {"chips.htm"}},
        {"(salt", "\"salt\"*", {"chips.htm"}},
        {"(deep sea)", "\"deep\" \"sea\"*", {"whales.htm", "essay.htm"}},
        {"title: whales ", "\"title\" \"whales\"", {}},
        {"whales:", "\"whales\"*", {"whales.htm", "essay.htm", "ships.htm"}},
        {"title:ships", "\"title ships\"*", {}},
        {"^sea +deep", "\"sea\" \"deep\"*", {"whales.htm", "essay.htm"}},
        {"NEAR(sea deep)", "\"near sea\" \"deep\"*", {}},
        {"chips\xFF", "\"chips\"*", {"chips.htm"}}, // invalid UTF-8 typed
        {"   ", "", {}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(index_.fts_query(c.typed), c.fts) << c.typed;
        SearchResults r;
        EXPECT_NO_THROW(r = index_.search(c.typed)) << c.typed;
        EXPECT_EQ(Names(r), c.names) << c.typed;
        EXPECT_EQ(r.total, c.names.size()) << c.typed;
    }
}

TEST_F(SearchIndexTest, LeavesOutWordsPastTheLimitOfAQuery) {
    std::string typed = "sea";
    for (std::size_t i = 1; i < kMaxQueryPhrases + 10; ++i) {
        typed += i < kMaxQueryPhrases ? " sea" : " nowhere";
    }
    const std::string fts = index_.fts_query(typed);
    EXPECT_EQ(static_cast<std::size_t>(std::count(fts.begin(), fts.end(), '"')),
              2 * kMaxQueryPhrases);
    EXPECT_EQ(fts.find("nowhere"), std::string::npos);
    EXPECT_EQ(index_.search(typed).total, 2u);
}

TEST_F(SearchIndexTest, SnippetsMarkTheMatchedWords) {
    const SearchResults r = index_.search("cafe corner");
    ASSERT_EQ(r.hits.size(), 1u);
    const SearchHit& hit = r.hits[0];
    EXPECT_EQ(hit.name, "cafe.htm");
    EXPECT_EQ(hit.title, "Paris");
    EXPECT_EQ(hit.bracketed_snippet(), "We met at the [caf\u00E9] on the [corner].");
    EXPECT_EQ(hit.snippet, "We met at the caf\u00E9 on the corner.");
    ASSERT_EQ(hit.matches.size(), 2u);
    EXPECT_EQ(hit.snippet.substr(hit.matches[0].offset, hit.matches[0].length), "caf\u00E9");

    const SearchResults none = index_.search("cafe corner", {.snippets = false});
    ASSERT_EQ(none.hits.size(), 1u);
    EXPECT_EQ(none.hits[0].title, "Paris");
    EXPECT_EQ(none.hits[0].snippet, "");
}

TEST_F(SearchIndexTest, SnippetsMarkPhrasesAndPrefixesAndShowTheStartForATitleMatch) {
    EXPECT_EQ(index_.search("\"sea is deep\"").hits.at(0).bracketed_snippet(),
              "The [sea is deep]. Ships sail on it.");
    EXPECT_EQ(index_.search("harb").hits.at(0).bracketed_snippet(),
              "Many whales were seen near the [harbour].");
    const SearchResults title_only = index_.search("chips");
    ASSERT_EQ(title_only.hits.size(), 1u);
    EXPECT_EQ(title_only.hits[0].bracketed_snippet(), "Salt with vinegar.");
}

TEST(SearchIndex, ASnippetIsAFewWordsAroundWhereTheQueryMeets) {
    std::string body;
    for (int i = 0; i < 40; ++i) {
        body += "filler" + std::to_string(i) + " ";
    }
    body += "alpha early. ";
    for (int i = 40; i < 80; ++i) {
        body += "filler" + std::to_string(i) + " ";
    }
    body += "here alpha and beta meet ";
    for (int i = 80; i < 120; ++i) {
        body += "filler" + std::to_string(i) + " ";
    }
    const Book book = {{"long.htm", "<p>" + body + "</p>"}};
    SearchIndex index = BuilderOf(book).open(SourceOf(book));
    const SearchResults r = index.search("alpha beta");
    ASSERT_EQ(r.hits.size(), 1u);
    EXPECT_EQ(r.hits[0].bracketed_snippet(),
              "\u2026filler78 filler79 here [alpha] and [beta] meet filler80 filler81 filler82 "
              "filler83 filler84 filler85 filler86\u2026");
}

TEST(SearchIndex, RanksShortPagesAndRarerWordsHigher) {
    std::string padding;
    for (int i = 0; i < 200; ++i) {
        padding += " pad" + std::to_string(i);
    }
    Book book = {
        {"a-long.htm", "<p>needle" + padding + "</p>"},
        {"b-short.htm", "<p>needle here</p>"},
        {"c-common.htm", "<p>rare often often often</p>"},
        {"d-rare.htm", "<p>rare rare rare often</p>"},
    };
    for (int i = 0; i < 20; ++i) {
        book["z" + std::to_string(i) + ".htm"] = "<p>often " + padding + "</p>";
    }
    SearchIndex index = BuilderOf(book).open(SourceOf(book));
    EXPECT_EQ(Names(index.search("needle ")),
              (std::vector<std::string>{"b-short.htm", "a-long.htm"}));
    EXPECT_EQ(Names(index.search("often rare ")),
              (std::vector<std::string>{"d-rare.htm", "c-common.htm"}));
}

TEST_F(SearchIndexTest, APageTheSourceNoLongerHasStillCountsButHasNoSnippet) {
    Book fewer = SmallBook();
    fewer.erase("cafe.htm");
    SearchIndex index = SearchIndex::open(bytes_, SourceOf(fewer));
    const SearchResults r = index.search("corner");
    ASSERT_EQ(r.hits.size(), 1u);
    EXPECT_EQ(r.hits[0].name, "cafe.htm");
    EXPECT_EQ(r.hits[0].snippet, "");
}

TEST(SearchIndex, LimitsTheHitsButCountsEveryMatchingPage) {
    Book book;
    for (int i = 0; i < 60; ++i) {
        book["p" + std::to_string(100 + i) + ".htm"] =
            "<p>common " + std::string(i == 7 ? "common common rare" : "filler") + "</p>";
    }
    SearchIndex index = BuilderOf(book).open(SourceOf(book));
    const SearchResults r = index.search("common ");
    EXPECT_EQ(r.total, 60u);
    EXPECT_EQ(r.hits.size(), kDefaultSearchLimit);
    EXPECT_EQ(r.hits[0].name, "p107.htm");
    EXPECT_EQ(index.search("common", {.limit = 5}).hits.size(), 5u);
    EXPECT_EQ(index.search("rare").total, 1u);
    EXPECT_EQ(index.page_count(), 60u);
}

TEST(SearchIndex, ACancelledSearchStopsWithNoResults) {
    Book book;
    for (int i = 0; i < 200; ++i) {
        book["p" + std::to_string(1000 + i) + ".htm"] = "<p>word number " + std::to_string(i);
    }
    const std::vector<std::uint8_t> bytes = IndexOf(book);

    SearchCancel before;
    before.cancel();
    SearchIndex index = SearchIndex::open(bytes, SourceOf(book));
    const SearchResults r = index.search("word", {.cancel = &before});
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.hits.empty());
    EXPECT_EQ(r.total, 0u);

    // Cancelled while it runs: the next keystroke arrives as the first snippet is made.
    SearchCancel during;
    int pages_read = 0;
    SearchIndex cancelling =
        SearchIndex::open(bytes, [&](std::string_view name) -> std::optional<Bytes> {
            ++pages_read;
            during.cancel();
            return AsBytes(book.at(std::string(name)));
        });
    const SearchResults stopped = cancelling.search("word", {.cancel = &during});
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_TRUE(stopped.hits.empty());
    EXPECT_LT(pages_read, 50);

    // The same index answers the next query in full, reading only the pages it has not
    // read yet, and all of them again once it lets go of their text.
    pages_read = 0;
    EXPECT_EQ(cancelling.search("word").hits.size(), kDefaultSearchLimit);
    EXPECT_GT(pages_read, 0);
    EXPECT_LT(pages_read, 50);
    pages_read = 0;
    cancelling.release_page_texts();
    EXPECT_EQ(cancelling.search("word").hits.size(), kDefaultSearchLimit);
    EXPECT_EQ(pages_read, 50);
    const SearchResults next = cancelling.search("word");
    EXPECT_FALSE(next.cancelled);
    EXPECT_EQ(next.total, 200u);
}

TEST(SearchIndex, OpensFromReadOnlyMemoryWithoutWritingToIt) {
    const std::vector<std::uint8_t> bytes = IndexOf(SmallBook());
    const std::size_t size = bytes.size();
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    std::memcpy(block, bytes.data(), size);
    // A write through the mapping would now crash the test.
    ASSERT_EQ(mprotect(block, size, PROT_READ), 0);
    {
        SearchIndex index = SearchIndex::open(Bytes(static_cast<const std::uint8_t*>(block), size),
                                              SourceOf(SmallBook()));
        SearchIndex in_memory = BuilderOf(SmallBook()).open(SourceOf(SmallBook()));
        for (const char* typed : {"whales ", "cafe", "\"sea is deep\"", "ship", "vinegar"}) {
            const SearchResults mapped = index.search(typed);
            const SearchResults built = in_memory.search(typed);
            EXPECT_EQ(Names(mapped), Names(built)) << typed;
            ASSERT_EQ(mapped.hits.size(), built.hits.size()) << typed;
            for (std::size_t i = 0; i < mapped.hits.size(); ++i) {
                EXPECT_EQ(mapped.hits[i].bracketed_snippet(), built.hits[i].bracketed_snippet());
            }
            EXPECT_FALSE(mapped.hits.empty()) << typed;
        }
    }
    EXPECT_EQ(std::memcmp(block, bytes.data(), size), 0);
    munmap(block, size);
}

TEST(SearchIndex, ReadsTheIndexInPlaceRatherThanIntoACache) {
    Book book;
    for (int i = 0; i < 3000; ++i) {
        std::string body = "<p>";
        for (int w = 0; w < 60; ++w) {
            body += "w" + std::to_string((i * 31 + w * 17) % 5000) + " ";
        }
        book["p" + std::to_string(10000 + i) + ".htm"] = body;
    }
    const std::vector<std::uint8_t> bytes = IndexOf(book);
    ASSERT_GT(bytes.size(), 500'000u);
    SearchIndex index = SearchIndex::open(bytes, SourceOf(book));
    std::size_t found = 0;
    for (int q = 0; q < 200; ++q) {
        found += index.search("w" + std::to_string(q * 23 % 5000) + " ").total;
        found += index.search("w" + std::to_string(q % 90 + 10)).total; // a prefix
    }
    EXPECT_GT(found, 0u);
    // Copied, the pages read would fill SQLite's cache (up to 2 MB); read in place, it
    // keeps only their headers.
    EXPECT_LT(index.cache_bytes(), 100'000u);
}

TEST(SearchIndex, TheSamePagesGiveTheSameBytes) {
    const std::vector<std::uint8_t> first = IndexOf(SmallBook());
    const std::vector<std::uint8_t> second = IndexOf(SmallBook());
    EXPECT_EQ(first, second);

    Book changed = SmallBook();
    changed["whales.htm"] = "<title>Whales</title><p>The sea is deeper.</p>";
    EXPECT_NE(IndexOf(changed), first);
}

TEST(SearchIndex, RefusesBytesThatAreNotAnIndex) {
    const std::vector<std::uint8_t> garbage(8192, 0x5A);
    EXPECT_THROW(SearchIndex::open(garbage, nullptr), Error);
    EXPECT_THROW(SearchIndex::open(Bytes(), nullptr), Error);

    // Only the first page of an index: its tables point past the end.
    std::vector<std::uint8_t> index = IndexOf(SmallBook());
    try {
        SearchIndex::open(Bytes(index.data(), 4096), nullptr);
        ADD_FAILURE() << "a truncated index opened";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::BadPackage);
    }

    // Damage past the header: open may succeed, but a search reports it, not crashes.
    for (std::size_t i = 4096; i < index.size(); i += 7) {
        index[i] ^= 0xA5;
    }
    try {
        SearchIndex damaged = SearchIndex::open(index, SourceOf(SmallBook()));
        damaged.search("whales");
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::BadPackage);
    }
}

} // namespace
} // namespace vellumo

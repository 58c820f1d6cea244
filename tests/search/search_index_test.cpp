#include "search/search_index.h"

#include <sys/mman.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/base/bytes.h"
#include "platform/base/crc32.h"
#include "platform/base/utf8.h"
#include "platform/error.h"
#include "tests/search/index_sql.h"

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

// Chinese and Japanese write no spaces between words, Korean none between a word and its
// endings: any word is found wherever it stands in a sentence, and only where its
// characters stand in that order.
const Book& CjkBook() {
    static const Book book = {
        {"ja.htm",
         "<title>岬の灯台</title><p>灯台のランプは毎晩ともされた。二十日ごとに油を足した。</p>"},
        {"ko.htm", "<p>등대지기는 매일 밤 등불을 켰다.</p>"},
        {"mixed.htm", "<p>新型LEDランプとoil lampを比べた。2024年に発売。</p>"},
        {"pump.htm", "<p>ランチの後でポンプを直した。</p>"},
        {"punct.htm", "<p>東京、大阪、「京都」。</p>"},
        {"zh.htm", "<title>灯塔</title><p>海边有一座白色的灯塔。二十年来，灯塔守护着渔船。</p>"},
    };
    return book;
}

TEST(SearchIndex, FindsCjkWordsAnywhereInASentence) {
    const Book& book = CjkBook();
    const std::vector<std::uint8_t> bytes = IndexOf(book);
    SearchIndex index = SearchIndex::open(bytes, SourceOf(book));
    struct Case {
        const char* typed;
        std::vector<std::string> names; // sorted
        const char* snippet;            // of the first hit, or nullptr
    };
    const Case cases[] = {
        // In the middle of a run of kanji and kana, not at its start.
        {"ランプ", {"ja.htm", "mixed.htm"}, nullptr},
        {"\"ランプ\"", {"ja.htm", "mixed.htm"}, nullptr},
        {"二十", {"ja.htm", "zh.htm"}, nullptr},
        {"灯塔守护", {"zh.htm"}, "…塔。二十年来，[灯塔守护]着渔船。"},
        {"등대", {"ko.htm"}, "[등대]지기는 매일 밤 등불을…"},
        {"대지", {"ko.htm"}, "등[대지]기는 매일 밤 등불을…"},
        // The characters in their order, not each of them somewhere: ラ, ン and プ are
        // all in pump.htm (ランチ, ポンプ), 守护 and 灯塔 in zh.htm, 灯台 and 守 nowhere
        // together.
        {"守护灯塔", {}, nullptr},
        {"灯台守", {}, nullptr},
        {"塔守", {"zh.htm"}, nullptr},
        {"ランチ", {"pump.htm"}, "[ランチ]の後でポンプを直した。"},
        // A word does not match across punctuation, full-width or not: 京大 is not in
        // 東京、大阪, nor た2024 in 比べた。2024.
        {"京大", {}, nullptr},
        {"た2024", {}, nullptr},
        {"とoil", {"mixed.htm"}, nullptr},
        {"京都", {"punct.htm"}, "東京、大阪、「[京都]」。"},
        {"東京 京都", {"punct.htm"}, "[東京]、大阪、「[京都]」。"},
        {"\"東京、大阪\"", {"punct.htm"}, "[東京、大阪]、「京都」。"},
        // A run of Latin letters or digits is a word of its own, next to CJK. (A snippet
        // is 14 tokens: in CJK text each character, and each break at punctuation.)
        {"LEDランプ", {"mixed.htm"}, "新型[LEDランプ]とoil lampを比べた。…"},
        {"oil lamp", {"mixed.htm"}, "…ンプと[oil] [lamp]を比べた。2024年に発…"},
        {"2024年", {"mixed.htm"}, "…プとoil lampを比べた。[2024年]に発売。"},
        // One character matches every word it is in, at its start or not.
        {"灯", {"ja.htm", "zh.htm"}, nullptr},
        {"台", {"ja.htm"}, "灯[台]のランプは毎晩ともされた…"},
        {"\"台\"", {"ja.htm"}, "灯[台]のランプは毎晩ともされた…"},
        {"発", {"mixed.htm"}, "…プとoil lampを比べた。2024年に[発]売。"},
        {"売", {"mixed.htm"}, "…プとoil lampを比べた。2024年に発[売]。"},
        // Words typed apart, with an ASCII or an ideographic space, are each looked for.
        {"灯台 二十", {"ja.htm"}, nullptr},
        {"灯台\u3000二十", {"ja.htm"}, nullptr},
        {"灯台\u3000二十\u3000", {"ja.htm"}, nullptr},
    };
    for (const auto& c : cases) {
        const SearchResults r = index.search(c.typed);
        EXPECT_EQ(Sorted(Names(r)), c.names) << c.typed;
        EXPECT_EQ(r.total, c.names.size()) << c.typed;
        if (c.snippet != nullptr && !r.hits.empty()) {
            EXPECT_EQ(r.hits[0].bracketed_snippet(), c.snippet) << c.typed;
        }
    }
}

// Over pages of a few CJK characters in every order, with punctuation and spaces among
// them, a string of those characters finds exactly the pages whose text holds it.
TEST(SearchIndex, FindsExactlyThePagesThatHoldAStringOfCjkCharacters) {
    const std::vector<std::string> characters = {"灯", "台", "の", "ラ", "ン", "プ"};
    const std::vector<std::string> separators = {"、", "。", " ", "「", "」"};
    std::mt19937 rng(24);
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    Book book;
    std::vector<std::string> texts;
    for (int i = 0; i < 60; ++i) {
        std::string text;
        for (int c = 0; c < 30; ++c) {
            text += below(5) == 0 ? separators[below(separators.size())]
                                  : characters[below(characters.size())];
        }
        book["p" + std::to_string(100 + i) + ".htm"] = "<p>" + text + "</p>";
    }
    SearchIndex index = BuilderOf(book).open(SourceOf(book));
    for (int q = 0; q < 300; ++q) {
        std::string typed;
        for (std::size_t n = 1 + below(4); n > 0; --n) {
            typed += characters[below(characters.size())];
        }
        std::vector<std::string> holding;
        for (const auto& [name, html] : book) {
            if (html.find(typed) != std::string::npos) {
                holding.push_back(name);
            }
        }
        const SearchResults r = index.search(typed, {.limit = 100, .snippets = false});
        EXPECT_EQ(Sorted(Names(r)), holding) << typed;
    }
}

TEST(SearchIndex, QueriesCjkWordsAsPhrasesOfCharacters) {
    SearchIndex index = BuilderOf(CjkBook()).open(SourceOf(CjkBook()));
    struct Case {
        const char* typed;
        const char* fts;
    };
    const Case cases[] = {
        // A character is a whole token: no prefix while typing.
        {"ランプ", "\"ラ ン プ\""},
        {"二十", "\"二 十\""},
        {"灯", "\"灯\""},
        {"灯台abc", "\"灯 台 abc\"*"},
        {"abc灯", "\"abc 灯\""},
        {"LEDランプ", "\"led ラ ン プ\""},
        // An ideographic space separates words as a space does; punctuation and a quoted
        // space take a place, as they do in the text.
        {"灯台\u3000二十", "\"灯 台\" \"二 十\""},
        {"東京、大阪", "\"東 京 \x01 大 阪\""},
        {"\"東京 大阪\"", "\"東 京 \x01 大 阪\""},
        {"\"sea is\"", "\"sea is\""},
        // Decomposed voicing marks stay with their kana.
        {"\u30AB\u3099ス", "\"\u30AB\u3099 ス\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(index.fts_query(c.typed), c.fts) << c.typed;
    }
    const SearchResults r = index.search("灯台");
    ASSERT_FALSE(r.hits.empty());
    EXPECT_EQ(r.hits[0].name, "ja.htm"); // in its title: ranked first
    EXPECT_EQ(index.search("\"東京、大阪\"").total, 1u);
    EXPECT_EQ(index.search("東京大阪").total, 0u);
}

// An Arabic word is found with and without the article, in each of its written forms,
// vowelled or not.
TEST(SearchIndex, FindsArabicWordsWithAndWithoutTheArticle) {
    const Book book = {
        {"ar1.htm", "<p>قرأتُ الكِتَابَ في المكتبة.</p>"},     // vowelled, "the book", "the library"
        {"ar2.htm", "<p>كتاب جديد وكتب قديمة.</p>"},       // "a book", no article
        {"ar3.htm", "<p>والكتاب على الطاولة للطالب.</p>"}, // "and the book", "for the student"
        {"ar4.htm", "<p>الله أكبر.</p>"},
        {"ar5.htm", "<p>قال له.</p>"}, // "he said to him"
        {"ar6.htm", "<p>بالقلم، فالقلم، كالقلم.</p>"},
    };
    SearchIndex index = BuilderOf(book).open(SourceOf(book));
    struct Case {
        const char* typed;
        std::vector<std::string> names; // sorted
    };
    const Case cases[] = {
        {"كتاب", {"ar1.htm", "ar2.htm", "ar3.htm"}},
        {"الكتاب", {"ar1.htm", "ar3.htm"}}, // with the article only where it is written
        {"الكِتَاب", {"ar1.htm", "ar3.htm"}},
        {"كِتَابٌ", {"ar1.htm", "ar2.htm", "ar3.htm"}},
        {"كتا", {"ar1.htm", "ar2.htm", "ar3.htm"}}, // being typed
        {"مكتبة", {"ar1.htm"}},
        {"طاولة", {"ar3.htm"}},
        {"طالب", {"ar3.htm"}},   // after لل
        {"الطالب", {"ar3.htm"}}, // لل is ل with the article
        {"قلم", {"ar6.htm"}},
        {"القلم", {"ar6.htm"}},
        {"اكبر", {"ar4.htm"}}, // hamza on alef folded
        {"له", {"ar5.htm"}},   // not الله: too short a rest to be a word without an article
        {"الله", {"ar4.htm"}},
        {"قرات", {"ar1.htm"}},
    };
    for (const auto& c : cases) {
        const SearchResults r = index.search(c.typed);
        EXPECT_EQ(Sorted(Names(r)), c.names) << c.typed;
    }
    const SearchResults r = index.search("كتاب مكتبة");
    ASSERT_EQ(r.hits.size(), 1u);
    EXPECT_EQ(r.hits[0].bracketed_snippet(), "قرأتُ [الكِتَابَ] في [المكتبة].");
    EXPECT_EQ(index.search("\"في مكتبة\"").total, 1u);
    // The forms without the article take no place of their own: a phrase across one is
    // the words as written.
    EXPECT_EQ(index.search("\"والكتاب على\"").total, 1u);
    EXPECT_EQ(index.search("\"كتاب على\"").total, 1u);
}

// The rules that format 1 wrote, for the reading of indexes written before format 2.
constexpr const char* kFormatOneSchema = R"sql(
PRAGMA page_size=4096;
CREATE TABLE search_meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;
CREATE TABLE page(id INTEGER PRIMARY KEY, name TEXT NOT NULL, title TEXT NOT NULL);
CREATE VIRTUAL TABLE page_fts USING fts5(body, title, content='', columnsize=0,
    tokenize='unicode61 remove_diacritics 2', detail=full);
INSERT INTO search_meta VALUES('format', 1);
)sql";

using namespace index_sql;

// An index of `book` as format 1 wrote it: unicode61 alone, its token counts taken from
// the index itself.
std::vector<std::uint8_t> FormatOneIndexOf(const Book& book) {
    Database db = OpenDatabase();
    ExecSql(db.get(), kFormatOneSchema);
    sqlite3_stmt* page = nullptr;
    sqlite3_stmt* fts = nullptr;
    sqlite3_prepare_v2(db.get(), "INSERT INTO page VALUES(?1, ?2, ?3)", -1, &page, nullptr);
    sqlite3_prepare_v2(db.get(), "INSERT INTO page_fts(rowid, body, title) VALUES(?1, ?2, ?3)", -1,
                       &fts, nullptr);
    int id = 0;
    for (const auto& [name, html] : book) {
        const ParsedPage parsed = ParseHtmlPage(AsBytes(html), name);
        ++id;
        for (auto [s, second, third] :
             {std::tuple{page, name, parsed.title}, std::tuple{fts, parsed.text, parsed.title}}) {
            sqlite3_bind_int(s, 1, id);
            sqlite3_bind_text(s, 2, second.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, third.c_str(), -1, SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
            sqlite3_reset(s);
        }
    }
    sqlite3_finalize(page);
    sqlite3_finalize(fts);
    std::vector<std::uint32_t> counts(2 * static_cast<std::size_t>(id));
    ExecSql(db.get(), "CREATE VIRTUAL TABLE temp.words USING fts5vocab(main, page_fts, instance)");
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db.get(),
                       "SELECT doc, col = 'title', count(*) FROM temp.words GROUP BY doc, col", -1,
                       &count, nullptr);
    while (sqlite3_step(count) == SQLITE_ROW) {
        counts.at(static_cast<std::size_t>(sqlite3_column_int(count, 0) - 1) * 2 +
                  static_cast<std::size_t>(sqlite3_column_int(count, 1))) =
            static_cast<std::uint32_t>(sqlite3_column_int(count, 2));
    }
    sqlite3_finalize(count);
    std::vector<std::uint8_t> blob;
    LeWriter writer(blob);
    for (const std::uint32_t n : counts) {
        writer.u32(n);
    }
    sqlite3_stmt* lengths = nullptr;
    sqlite3_prepare_v2(db.get(), "INSERT INTO search_meta VALUES('lengths', ?1)", -1, &lengths,
                       nullptr);
    sqlite3_bind_blob(lengths, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(lengths), SQLITE_DONE);
    sqlite3_finalize(lengths);
    ExecSql(db.get(), "DROP TABLE temp.words; INSERT INTO page_fts(page_fts) VALUES('optimize')");
    return Serialize(db.get());
}

int FormatOf(const std::vector<std::uint8_t>& index) {
    Database db = Deserialize(index);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT value FROM search_meta WHERE key = 'format'", -1, &s,
                       nullptr);
    const int format = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    return format;
}

// Alphabetic text, and what a reader types for it, is searched exactly as format 1
// searched it: the same pages, in the same order, with the same snippets.
TEST(SearchIndex, SearchesAlphabeticTextAsTheFormerFormatDid) {
    Book book = SmallBook();
    book["greek.htm"] = "<title>Ὀδύσσεια</title><p>Ἄνδρα μοι ἔννεπε, Μοῦσα, πολύτροπον. Ο "
                        "ΔΡΌΜΟΣ και ο δρόμος.</p>";
    book["russian.htm"] = "<title>Москва</title><p>Ёлка у МОСКВЫ-реки, ёжик и Ёж; "
                          "из-за леса.</p>";
    book["mixed.htm"] = "<p>Le caf\u00E9 de Mosc\u00F4u, \u00AB\u00A0Москва\u00A0\u00BB, "
                        "na\u00EFve – l’été.</p>";
    const std::vector<std::uint8_t> old_bytes = FormatOneIndexOf(book);
    ASSERT_EQ(FormatOf(old_bytes), 1);
    SearchIndex old_index = SearchIndex::open(old_bytes, SourceOf(book));
    const std::vector<std::uint8_t> new_bytes = IndexOf(book);
    SearchIndex new_index = SearchIndex::open(new_bytes, SourceOf(book));
    for (const char* typed : {"whales ",
                              "whale",
                              "cafe",
                              "CAF\u00C9 ",
                              "\"sea is deep\"",
                              "harb",
                              "harb ",
                              "s",
                              "salt AND vinegar ",
                              "NEAR(sea deep)",
                              "\"sea is",
                              "title:ships",
                              "москва",
                              "МОСКВЫ реки",
                              "ёлка",
                              "елка",
                              "ёж ",
                              "из-за",
                              "\"из за\"",
                              "δρόμος",
                              "ΔΡΌΜΟΣ",
                              "δρομος",
                              "μουσα",
                              "μοῦσα",
                              "πολύτροπον",
                              "ὀδύσσεια",
                              "Mosc",
                              "l'ete",
                              "naive ",
                              "\u00AB"}) {
        EXPECT_EQ(new_index.fts_query(typed), old_index.fts_query(typed)) << typed;
        const SearchResults now = new_index.search(typed);
        const SearchResults before = old_index.search(typed);
        EXPECT_EQ(Names(now), Names(before)) << typed;
        EXPECT_EQ(now.total, before.total) << typed;
        for (std::size_t i = 0; i < now.hits.size() && i < before.hits.size(); ++i) {
            EXPECT_EQ(now.hits[i].bracketed_snippet(), before.hits[i].bracketed_snippet()) << typed;
        }
    }
    // Some of these find pages, so the comparison compares something.
    EXPECT_EQ(Names(new_index.search("москва ")),
              (std::vector<std::string>{"russian.htm", "mixed.htm"}));
    EXPECT_EQ(Names(new_index.search("ΔΡΌΜΟΣ ")), (std::vector<std::string>{"greek.htm"}));
    EXPECT_EQ(new_index.search("ёлка").hits.at(0).bracketed_snippet(),
              "[Ёлка] у МОСКВЫ-реки, ёжик и Ёж; из-за леса.");
}

// An index written before CJK text was split is still read, by its own rules: what it
// found it finds, and nothing it never indexed.
TEST(SearchIndex, ReadsAnIndexOfFormatOneByItsOwnRules) {
    const Book& book = CjkBook();
    const std::vector<std::uint8_t> bytes = FormatOneIndexOf(book);
    SearchIndex index = SearchIndex::open(bytes, SourceOf(book));
    EXPECT_EQ(Names(index.search("灯台のランプは毎晩ともされた")),
              (std::vector<std::string>{"ja.htm"}));
    EXPECT_EQ(Names(index.search("ランプ")), (std::vector<std::string>{}));
    EXPECT_EQ(index.fts_query("灯"), "\"灯\"");
    EXPECT_EQ(Names(index.search("岬の灯台")), (std::vector<std::string>{"ja.htm"}));
    EXPECT_EQ(Names(index.search("등대지기는")), (std::vector<std::string>{"ko.htm"}));
    EXPECT_EQ(Names(index.search("대지기는")), (std::vector<std::string>{}));
    EXPECT_EQ(FormatOf(IndexOf(book)), 2);
}

// An index of a format this reader does not know (a later one) is refused, not misread.
TEST(SearchIndex, RefusesAnIndexOfALaterFormat) {
    for (const char* format : {"3", "0", "NULL", "'two'"}) {
        Database db = Deserialize(IndexOf(SmallBook()));
        ExecSql(db.get(),
                std::string("UPDATE search_meta SET value = ") + format + " WHERE key = 'format'");
        const std::vector<std::uint8_t> bytes = Serialize(db.get());
        try {
            SearchIndex::open(bytes, SourceOf(SmallBook()));
            ADD_FAILURE() << "format " << format << " opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::BadPackage) << format;
        }
    }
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

// An index names only pages of its book: one whose page the book does not have (a source
// that disagrees with it) is not opened, rather than listing a page that is not there.
TEST_F(SearchIndexTest, RefusesAnIndexThatNamesAPageTheBookLacks) {
    Book fewer = SmallBook();
    fewer.erase("cafe.htm");
    try {
        SearchIndex::open(bytes_, SourceOf(fewer));
        ADD_FAILURE() << "an index of a page the book lacks opened";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::BadPackage);
    }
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
    // (Opening asks the source for every page, to see that the book has it.)
    SearchCancel during;
    int pages_read = 0;
    bool searching = false;
    SearchIndex cancelling =
        SearchIndex::open(bytes, [&](std::string_view name) -> std::optional<Bytes> {
            if (searching) {
                ++pages_read;
                during.cancel();
            }
            return AsBytes(book.at(std::string(name)));
        });
    searching = true;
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

// ---- An index from a hostile book ----

using Clock = std::chrono::steady_clock;

// The most memory this process has held, in bytes.
std::size_t PeakMemory() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

// Whether opening the bytes (and, once open, a search) is refused as a bad index, at
// once and without taking memory.
void ExpectRefused(const std::vector<std::uint8_t>& bytes, const std::string& what) {
    const std::size_t peak = PeakMemory();
    const auto start = Clock::now();
    try {
        SearchIndex index = SearchIndex::open(bytes, SourceOf(SmallBook()));
        index.search("whales");
        ADD_FAILURE() << what << ": opened and searched";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::BadPackage) << what << ": " << e.what();
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << what;
    EXPECT_LT(PeakMemory() - peak, std::size_t{64} << 20) << what;
}

// Every way found for an index to run SQL of its own, reach other modules, change what a
// word is, bloat the reader or list what is not a page of the book: each index is made
// from a good one and refused. Before the checks, the views looped for good and the huge
// blob took the reader to 4 GB.
TEST(SearchIndex, OpensOnlyTheTablesItWrites) {
    const std::vector<std::uint8_t> good = IndexOf(SmallBook());
    const std::string recursive = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)";
    const std::string schema = "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = ";
    const std::pair<const char*, std::string> attacks[] = {
        {"search_meta a recursive view",
         "DROP TABLE search_meta; CREATE VIEW search_meta(key, value) AS " + recursive +
             " SELECT 'key' || x, x FROM c"},
        {"search_meta a view of a huge blob",
         "DROP TABLE search_meta; CREATE VIEW search_meta(key, value) AS SELECT 'format', 2 "
         "UNION ALL SELECT 'lengths', zeroblob(999999992)"},
        {"search_meta a huge computed column",
         "DROP TABLE search_meta; CREATE TABLE search_meta(key TEXT PRIMARY KEY, value BLOB "
         "GENERATED ALWAYS AS (zeroblob(999999992)) VIRTUAL) WITHOUT ROWID; INSERT INTO "
         "search_meta(key) VALUES('format'), ('lengths')"},
        {"page a looping view", "DROP TABLE page; CREATE VIEW page(id, name, title) AS " +
                                    recursive + " SELECT x, 'cafe.htm', 'Paris' FROM c"},
        {"search_meta in fts4",
         "DROP TABLE search_meta; CREATE VIRTUAL TABLE search_meta USING fts4(key, value); "
         "INSERT INTO search_meta VALUES('format', 2)"},
        {"an rtree", "CREATE VIRTUAL TABLE boxes USING rtree(id, x0, x1)"},
        {"another tokenizer", schema + "replace(sql, 'vellumo', 'porter') WHERE name = 'page_fts'"},
        {"the trigram tokenizer",
         schema + "replace(sql, 'vellumo', 'trigram') WHERE name = 'page_fts'"},
        {"the former format's tokenizer under format 2",
         schema + "replace(sql, 'vellumo', 'unicode61 remove_diacritics 2') "
                  "WHERE name = 'page_fts'"},
        {"a table more", "CREATE TABLE notes(x)"},
        {"an index", "CREATE INDEX page_name ON page(name)"},
        {"a trigger", "CREATE TRIGGER t AFTER INSERT ON page BEGIN SELECT 1; END"},
        {"a view more", "CREATE VIEW v AS SELECT 1"},
        {"statistics for the planner", "ANALYZE"},
        {"a long statement in the schema",
         "CREATE TABLE wide(x DEFAULT '" + std::string(100'000, 'a') + "')"},
        {"a rank function configured",
         "INSERT INTO page_fts_config VALUES('rank', 'bm25(1.0, 100.0)')"},
        {"another version of FTS5", "UPDATE page_fts_config SET v = 5"},
        {"a page named by a web address",
         "UPDATE page SET name = 'http://example.com/a.htm' WHERE id = 1"},
        {"a page outside the book", "UPDATE page SET name = '../../etc/passwd' WHERE id = 1"},
        {"a page with a line break in its name",
         "UPDATE page SET name = 'cafe' || char(10) || '.htm' WHERE id = 1"},
        {"a page the book lacks", "UPDATE page SET name = 'missing.htm' WHERE id = 1"},
        {"a file that is no page", "UPDATE page SET name = 'cafe.css' WHERE id = 1"},
        {"a name that is not text", "UPDATE page SET name = CAST('cafe.htm' AS BLOB) WHERE id = 1"},
        {"pages numbered from 100", "UPDATE page SET id = id + 99"},
        {"a page more than the token counts", "INSERT INTO page VALUES(7, 'cafe.htm', 'More')"},
        {"a page less", "DELETE FROM page WHERE id = 6"},
        {"token counts cut short",
         "UPDATE search_meta SET value = substr(value, 1, 8) WHERE key = 'lengths'"},
        {"token counts as text", "UPDATE search_meta SET value = 'many' WHERE key = 'lengths'"},
        {"no token counts", "DELETE FROM search_meta WHERE key = 'lengths'"},
        {"a setting more", "INSERT INTO search_meta VALUES('rank', 'x')"},
        {"the format as text", "UPDATE search_meta SET value = '2' WHERE key = 'format'"},
        {"format 1 with the tables of 2", "UPDATE search_meta SET value = 1 WHERE key = 'format'"},
    };
    for (const auto& [what, sql] : attacks) {
        ExpectRefused(index_sql::Altered(good, sql), what);
    }
}

// A changed byte anywhere in an index is found by the check the package keeps, before
// SQLite reads the index: without it, many single changes give wrong answers quietly.
TEST(SearchIndex, TheCheckFindsEveryChangedByte) {
    std::vector<std::uint8_t> bytes = IndexOf(SmallBook());
    const std::uint32_t check = Crc32(bytes);
    EXPECT_EQ(SearchIndex::open(bytes, SourceOf(SmallBook()), check).search("whales ").total, 3U);
    std::size_t refused = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] ^= 0x10;
        try {
            SearchIndex::open(bytes, SourceOf(SmallBook()), check);
        } catch (const Error& e) {
            refused += e.code() == ErrorCode::BadPackage ? 1 : 0;
        }
        bytes[i] ^= 0x10;
    }
    EXPECT_EQ(refused, bytes.size());
}

// Titles of any length, from a page or from an index, come out cut to kMaxTitleCharacters
// on a character's boundary, and are stored cut; a snippet among words of megabytes is
// cut to kMaxSnippetCharacters around its match.
TEST(SearchIndex, CutsLongTitlesAndSnippets) {
    std::string title;
    while (title.size() < 5'000'000) {
        title += "灯台 lamp ";
    }
    const Book book = {
        {"a.htm", "<title>" + title + "</title><p>keeper</p>"},
        {"b.htm", "<title>B</title><p>start " + std::string(3'000'000, 'x') + " the keeper " +
                      std::string(3'000'000, 'y') + "</p>"},
    };
    const std::vector<std::uint8_t> bytes = IndexOf(book);
    const auto expect_cut = [](const std::string& text, std::size_t most, const char* what) {
        EXPECT_TRUE(IsValidUtf8(text)) << what;
        EXPECT_LE(Utf8CharCount(text), most) << what;
        EXPECT_GT(Utf8CharCount(text), most - 20) << what;
        EXPECT_TRUE(text.ends_with("\u2026")) << what;
    };
    {
        // As stored: the title cut, so the index does not hold it whole.
        index_sql::Database db = index_sql::Deserialize(bytes);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db.get(), "SELECT title FROM page WHERE name = 'a.htm'", -1, &s,
                           nullptr);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        expect_cut(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), kMaxTitleCharacters,
                   "stored title");
        sqlite3_finalize(s);
        EXPECT_LT(bytes.size(), 200'000U);
    }
    SearchIndex index = SearchIndex::open(bytes, SourceOf(book));
    const SearchResults r = index.search("keeper");
    ASSERT_EQ(r.hits.size(), 2U);
    for (const SearchHit& hit : r.hits) {
        if (hit.name == "a.htm") {
            expect_cut(hit.title, kMaxTitleCharacters, "title");
            EXPECT_TRUE(hit.title.starts_with("灯台 lamp 灯台"));
        } else {
            EXPECT_LE(Utf8CharCount(hit.snippet), kMaxSnippetCharacters);
            EXPECT_TRUE(hit.snippet.starts_with("\u2026x")) << hit.snippet.substr(0, 20);
            ASSERT_EQ(hit.matches.size(), 1U);
            EXPECT_EQ(hit.snippet.substr(hit.matches[0].offset, hit.matches[0].length), "keeper");
            EXPECT_LE(hit.matches[0].offset, 110U);
        }
    }

    // A title an index stores whole (written by other code than this) is cut as it is read.
    const std::vector<std::uint8_t> crafted = index_sql::Altered(
        IndexOf(SmallBook()),
        "UPDATE page SET title = replace(hex(zeroblob(5000000)), '00', 'ab') WHERE id = 6");
    SearchIndex opened = SearchIndex::open(crafted, SourceOf(SmallBook()));
    const SearchResults whales = opened.search("whales ");
    ASSERT_FALSE(whales.hits.empty());
    EXPECT_EQ(whales.hits[0].name, "whales.htm");
    expect_cut(whales.hits[0].title, kMaxTitleCharacters, "crafted title");
}

// Opening and searching have budgets of time: an index that SQLite takes longer over is
// refused as a bad one, however it manages it. (Budgets of a millisecond here, so that a
// real index runs past them.)
TEST(SearchIndex, AnOpeningOrASearchPastItsBudgetIsRefused) {
    Book book;
    for (int i = 0; i < 3000; ++i) {
        std::string body = "<p>";
        for (int w = 0; w < 60; ++w) {
            body += "w" + std::to_string((i * 31 + w * 17) % 5000) + " ";
        }
        book["p" + std::to_string(10000 + i) + ".htm"] = body;
    }
    const std::vector<std::uint8_t> bytes = IndexOf(book);
    using std::chrono::milliseconds;
    try {
        SearchIndex::open(bytes, SourceOf(book), 0, nullptr, {milliseconds(1), milliseconds(5000)});
        ADD_FAILURE() << "opened within a millisecond";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::BadPackage);
        EXPECT_NE(std::string(e.what()).find("longer than 1 ms"), std::string::npos) << e.what();
    }
    SearchIndex index =
        SearchIndex::open(bytes, SourceOf(book), 0, nullptr, {milliseconds(5000), milliseconds(1)});
    try {
        index.search("w1", {.limit = 3000, .snippets = false, .cancel = nullptr});
        ADD_FAILURE() << "searched within a millisecond";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::BadPackage);
        EXPECT_NE(std::string(e.what()).find("longer than 1 ms"), std::string::npos) << e.what();
    }
    // With the usual budgets, the same work is done.
    SearchIndex usual = SearchIndex::open(bytes, SourceOf(book));
    EXPECT_GT(usual.search("w1", {.limit = 3000, .snippets = false, .cancel = nullptr}).total,
              100U);
}

// What was typed past kMaxTypedBytes is not searched for, and the cut never splits a
// character.
TEST(SearchIndex, SearchesOnlyTheStartOfAVeryLongQuery) {
    const std::vector<std::uint8_t> bytes = IndexOf(SmallBook());
    SearchIndex index = SearchIndex::open(bytes, SourceOf(SmallBook()));
    const std::string typed = std::string(kMaxTypedBytes - 1, 'a') + "é whales";
    EXPECT_EQ(index.fts_query(typed), "\"" + std::string(kMaxTypedBytes - 1, 'a') + "\"*");
    EXPECT_EQ(index.search(typed).total, 0U);
    EXPECT_EQ(index.search("whales " + std::string(100'000, ' ') + "zzz").total, 3U);
}

} // namespace
} // namespace vellumo

// bookpack's search index and "--search": the real program on small books, on crafted
// indexes and on the sample book.

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "book/entry_type.h"
#include "book/reader_mark.h"
#include "platform/resource/package.h"
#include "platform/resource/res_writer.h"
#include "search/page_text.h"
#include "search/search_index.h"
#include "tests/search/index_sql.h"

extern char** environ;

namespace vellumo {
namespace {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;
    std::string out, err;
};

std::string ReadText(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

void WriteText(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

Bytes AsBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (const std::string_view l : lines) {
        out += l;
        out += '\n';
    }
    return out;
}

// A program that passes for a reader: any bytes, with the mark every reader carries.
std::string FakeReader() {
    const auto mark = ReaderMark();
    return "\x7F"
           "ELF fake reader " +
           std::string(mark.begin(), mark.end()) + " end";
}

class BookpackSearch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vellumo-search-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        book_ = dir_ / "pages";
        fs::create_directory(book_);
        WriteText(dir_ / "reader", FakeReader());
        WriteText(dir_ / "record.txt", "Fixture;Me;index.htm");
    }
    void TearDown() override { fs::remove_all(dir_); }

    RunResult Run(const std::vector<std::string>& args) {
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<char*> argv{const_cast<char*>(BOOKPACK_PATH)};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        RunResult r;
        if (posix_spawn(&pid, BOOKPACK_PATH, &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        r.out = ReadText(out);
        r.err = ReadText(err);
        return r;
    }

    // Packs `pages` (the fixture folder unless named) into `output`.
    RunResult Pack(const fs::path& output, const std::vector<std::string>& extra = {},
                   const fs::path& pages = {}, const fs::path& record = {}) {
        std::vector<std::string> args{
            "-o",       output.string(),
            "--record", (record.empty() ? dir_ / "record.txt" : record).string(),
            "--reader", (dir_ / "reader").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back((pages.empty() ? book_ : pages).string());
        return Run(args);
    }

    // Pages for ranking, diacritics, prefixes, phrases, words inside a Japanese sentence
    // and what is not a page.
    void MakeBook() {
        WriteText(book_ / "index.htm",
                  "<title>Contents</title><p>A book about whales and the sea. Whale oil lit "
                  "lamps.</p>");
        WriteText(book_ / "whales.htm",
                  "<title>Whales</title><p>Large animals of the sea.</p><script>var "
                  "secret = 'zebra';</script>");
        WriteText(book_ / "cafe.html",
                  "<html><head><meta charset=\"utf-8\"><title>The caf&eacute;</title></head>"
                  "<body><p>We met at the café on the corner.</p></body></html>");
        WriteText(book_ / "old.htm", "<title>Old</title><p>Caf\xE9 noir, a Windows-1252 page.</p>");
        WriteText(book_ / "notes.txt", "whales zebra: a text file is not a page");
        WriteText(book_ / "page.xhtml", "<title>Zebra</title><p>zebra</p>");
        WriteText(book_ / "tower.xht", "<title>Tower</title><p>The lighthouse tower.</p>");
        WriteText(book_ / "lamp.htm", "<title>灯台</title><p>灯台のランプは毎晩ともされた。</p>");
    }

    fs::path dir_, book_;
};

// Packing the same folder twice gives the same bytes, the index included; --list shows the
// index, and --no-index leaves it out and changes nothing else.
TEST_F(BookpackSearch, PacksTheIndexTheSameEveryTime) {
    const fs::path sample = fs::path(SAMPLE_BOOK) / "pages";
    const fs::path record = fs::path(SAMPLE_BOOK) / "record.txt";
    ASSERT_EQ(Pack(dir_ / "a", {}, sample, record).status, 0);
    ASSERT_EQ(Pack(dir_ / "b", {}, sample, record).status, 0);
    EXPECT_EQ(ReadText(dir_ / "a"), ReadText(dir_ / "b"));

    const auto image = BookImage::open(dir_ / "a");
    const ResEntry* index = image->package().find(ResId::number(kResTypeSearchIndex),
                                                  ResId::number(kResSearchIndexName));
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(std::string(index->data.begin(), index->data.begin() + 16),
              std::string("SQLite format 3\0", 16));

    const RunResult list = Run({"--list", (dir_ / "a").string()});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("\n2111\t1\t" + std::to_string(index->data.size()) + "\n"),
              std::string::npos)
        << list.out;

    ASSERT_EQ(Pack(dir_ / "c", {"--no-index"}, sample, record).status, 0);
    const RunResult bare = Run({"--list", (dir_ / "c").string()});
    ASSERT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(bare.out.find("2111"), std::string::npos) << bare.out;
    // The same listing less the index's line.
    std::string expected = list.out;
    expected.erase(expected.find("2111\t1\t"));
    EXPECT_EQ(bare.out, expected);
}

struct QueryCase {
    std::string query;
    std::string expected; // bookpack's output
};

class BookpackSearchQueries : public BookpackSearch,
                              public ::testing::WithParamInterface<QueryCase> {};

// The same results from the stored index and from a book packed without one (indexed in
// memory), and from a bare .res.
TEST_P(BookpackSearchQueries, PrintsRankedHits) {
    MakeBook();
    ASSERT_EQ(Pack(dir_ / "indexed").status, 0);
    ASSERT_EQ(Pack(dir_ / "bare", {"--no-index"}).status, 0);
    for (const char* book : {"indexed", "bare"}) {
        const RunResult r = Run({"--search", (dir_ / book).string(), "--", GetParam().query});
        ASSERT_EQ(r.status, 0) << book << ": " << r.err;
        EXPECT_EQ(r.err, "") << book;
        EXPECT_EQ(r.out, GetParam().expected) << book << ", query: " << GetParam().query;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BookpackSearchQueries,
    ::testing::Values(
        // The title match ranks above the body match (whose snippet has the word).
        QueryCase{"whales", Lines({"WHALES.HTM\tWhales\tLarge animals of the sea.",
                                   "INDEX.HTM\tContents\tA book about [whales] and the sea. "
                                   "Whale oil lit lamps."})},
        // Diacritics ignored; the declared UTF-8 page and the Windows-1252 one both found.
        QueryCase{"cafe", Lines({"CAFE.HTML\tThe café\tWe met at the [café] on the corner.",
                                 "OLD.HTM\tOld\t[Café] noir, a Windows-1252 page."})},
        // The last word as a prefix; a phrase in quotes.
        QueryCase{"sea wha", Lines({"WHALES.HTM\tWhales\tLarge animals of the [sea].",
                                    "INDEX.HTM\tContents\tA book about [whales] and the "
                                    "[sea]. [Whale] oil lit lamps."})},
        QueryCase{"\"whale oil\"", Lines({"INDEX.HTM\tContents\tA book about whales and the "
                                          "sea. [Whale oil] lit lamps."})},
        // Syntax FTS5 would refuse is searched as the plain words it holds.
        QueryCase{"\"whale oil", Lines({"INDEX.HTM\tContents\tA book about whales and the "
                                        "sea. [Whale] [oil] lit lamps."})},
        QueryCase{"AND", Lines({"INDEX.HTM\tContents\tA book about whales [and] the sea. "
                                "Whale oil lit lamps."})},
        QueryCase{"(lamps", Lines({"INDEX.HTM\tContents\tA book about whales and the sea. "
                                   "Whale oil lit [lamps]."})},
        QueryCase{"-whales", Lines({"WHALES.HTM\tWhales\tLarge animals of the sea.",
                                    "INDEX.HTM\tContents\tA book about [whales] and the sea. "
                                    "Whale oil lit lamps."})},
        QueryCase{"*", ""},
        // Scripts and text files are not indexed; XHTML pages are, as the reader shows
        // them as pages.
        QueryCase{"zebra", Lines({"PAGE.XHTML\tZebra\t[zebra]"})},
        QueryCase{"lighthouse", Lines({"TOWER.XHT\tTower\tThe [lighthouse] tower."})},
        // A Japanese word in the middle of a sentence, with no space around it.
        QueryCase{"ランプ", Lines({"LAMP.HTM\t灯台\t灯台の[ランプ]は毎晩ともされた。"})},
        QueryCase{"", ""}));

// The engine finds a page's <meta charset> anywhere in its head, however long the style
// sheet before it; the index reads the page in the same charset, so the words of a KOI8-R
// page are found whether its declaration comes first or after 1,100 bytes of style.
TEST_F(BookpackSearch, ReadsAPageInTheCharsetItDeclaresAfterALongStyle) {
    const std::string greeting = "\xF0\xD2\xC9\xD7\xC5\xD4 \xCD\xC9\xD2"; // KOI8-R
    std::string style = "<style>\n";
    while (style.size() < 1100) {
        style += "p { margin: 0 0 1em 0; }\n";
    }
    style += "</style>\n";
    WriteText(book_ / "index.htm",
              "<html><head><meta charset=\"koi8-r\"><title>Early</title></head><body><p>" +
                  greeting + "</p></body></html>");
    WriteText(book_ / "late.htm",
              "<html><head>" + style +
                  "<meta charset=\"koi8-r\"><title>Late</title></head><body><p>" + greeting +
                  "</p></body></html>");
    ASSERT_EQ(Pack(dir_ / "indexed").status, 0);
    ASSERT_EQ(Pack(dir_ / "bare", {"--no-index"}).status, 0);
    for (const char* book : {"indexed", "bare"}) {
        const RunResult r = Run({"--search", (dir_ / book).string(), "привет"});
        ASSERT_EQ(r.status, 0) << book << ": " << r.err;
        EXPECT_EQ(r.out, Lines({"INDEX.HTM\tEarly\t[Привет] мир", "LATE.HTM\tLate\t[Привет] мир"}))
            << book;
    }
}

// A bare .res, as --list takes it, is searched after an in-memory build too.
TEST_F(BookpackSearch, SearchesABareResource) {
    res::ResWriter w;
    w.add(ResId::text("CUSTOM"), ResId::number(101), AsBytes("T;A;a.htm"));
    w.add(ResId::number(kResTypeBookFile), ResId::text("A.HTM"),
          AsBytes("<h1>Harbour</h1><p>boats</p>"));
    const std::string res(w.bytes().begin(), w.bytes().end());
    WriteText(dir_ / "book.res", res);
    const RunResult r = Run({"--search", (dir_ / "book.res").string(), "boats"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "A.HTM\tHarbour\tHarbour [boats]\n");
}

// A damaged index is reported, not searched around; wrong use is a usage error.
TEST_F(BookpackSearch, RefusesADamagedIndexAndWrongUse) {
    MakeBook();
    ASSERT_EQ(Pack(dir_ / "book").status, 0);
    std::string bytes = ReadText(dir_ / "book");
    const auto at = bytes.find(std::string("SQLite format 3\0", 16));
    ASSERT_NE(at, std::string::npos);
    // Pages past the header overwritten: a database, but not one this code wrote.
    for (std::size_t i = at + 100; i < at + 4096; ++i) {
        bytes[i] = 'x';
    }
    WriteText(dir_ / "broken", bytes);
    const RunResult broken = Run({"--search", (dir_ / "broken").string(), "whales"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_EQ(broken.err.rfind("bookpack: " + (dir_ / "broken").string() + ": ", 0), 0U)
        << broken.err;

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--search", (dir_ / "book").string()},
          {"--search", (dir_ / "book").string(), "a", "b"},
          {"--search", (dir_ / "book").string(), "--no-index", "a"},
          {"--res", (dir_ / "x.res").string(), "-o", (dir_ / "y").string(), "--no-index"},
          {"--list", (dir_ / "book").string(), "--no-index"}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, 2) << args[2];
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    }
    const RunResult missing = Run({"--search", (dir_ / "none").string(), "a"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find((dir_ / "none").string()), std::string::npos) << missing.err;
}

// A bare .res of two pages and an index of them, made by `sql` from a good one.
std::string CraftedBook(const std::string& sql) {
    const std::pair<std::string, std::string> pages[] = {
        {"INDEX.HTM", "<title>Contents</title><p>The keeper of the light.</p>"},
        {"LAMP.HTM", "<title>Lamp</title><p>Oil for the lamp.</p>"},
    };
    res::ResWriter w;
    w.add(ResId::text("CUSTOM"), ResId::number(101), AsBytes("T;A;index.htm"));
    SearchIndexBuilder builder;
    for (const auto& [name, html] : pages) {
        w.add(ResId::number(kResTypeBookFile), ResId::text(name), AsBytes(html));
        builder.add(name, ParseHtmlPage(html, name));
    }
    w.add(ResId::number(kResTypeSearchIndex), ResId::number(kResSearchIndexName),
          index_sql::Altered(std::move(builder).finish(), sql));
    return {w.bytes().begin(), w.bytes().end()};
}

// --search on an index whose SQL would never end (a recursive view for search_meta, a
// looping one for page): refused at once as not an index bookpack writes, in a bare .res
// and in a packed book alike.
TEST_F(BookpackSearch, RefusesAnIndexThatWouldRunSqlOfItsOwn) {
    const std::string loop = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)";
    for (const auto& [what, sql] :
         {std::pair<std::string, std::string>{"meta", "DROP TABLE search_meta; CREATE VIEW "
                                                      "search_meta(key, value) AS " +
                                                          loop + " SELECT 'key' || x, x FROM c"},
          {"page", "DROP TABLE page; CREATE VIEW page(id, name, title) "
                   "AS " +
                       loop + " SELECT x, 'INDEX.HTM', 't' FROM c"}}) {
        const fs::path res = dir_ / (what + ".res");
        WriteText(res, CraftedBook(sql));
        ASSERT_EQ(Run({"--res", res.string(), "-o", (dir_ / what).string(), "--reader",
                       (dir_ / "reader").string()})
                      .status,
                  0)
            << what;
        for (const fs::path& book : {res, dir_ / what}) {
            const auto start = std::chrono::steady_clock::now();
            const RunResult r = Run({"--search", book.string(), "keeper"});
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << book;
            EXPECT_EQ(r.status, 1) << book;
            EXPECT_EQ(r.out, "") << book;
            EXPECT_EQ(r.err, "bookpack: " + book.string() +
                                 ": search index: its tables are not the ones this reader "
                                 "writes\n")
                << book;
        }
    }
}

// Titles reach the terminal with their control characters written out: a title that
// would retitle the terminal's window and clear its screen, a C1 command and a byte that is
// not UTF-8 all print as text, and a tab cannot make a field.
TEST_F(BookpackSearch, WritesOutControlCharactersOfTitles) {
    const fs::path res = dir_ / "book.res";
    WriteText(res, CraftedBook("UPDATE page SET title = 'Lamp' || char(27) || ']0;owned' || "
                               "char(7) || char(27) || '[2J' || char(155) || '1m' || char(9) || "
                               "CAST(X'FF' AS TEXT) || 'end' WHERE id = 2"));
    const RunResult r = Run({"--search", res.string(), "lamp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "LAMP.HTM\tLamp\\x1B]0;owned\\x07\\x1B[2J\\u009B1m\\x09\\xFFend\tOil for the [lamp].\n");
}

} // namespace
} // namespace vellumo

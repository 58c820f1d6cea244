// bookpack check over a small fixture book (tests/bookpack/check-fixture) that holds one
// case of every finding: the lines each file gets, the JSON form, the exit statuses, and
// the same checks stopping (or not) a pack.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/book/reference_fixture.h"
#include "tests/bookpack/run_program.h"

namespace vellumo {
namespace {

namespace fs = std::filesystem;
using test_run::ProgramRun;

// FIXTURE_DIR comes from the build. The tests only copy from this folder, so whatever they add,
// change or delete stays in the copy.
const fs::path kFixture = FIXTURE_DIR;

// Each test gets its own temporary folder with a fresh copy of the fixture, so a test may delete a
// fixture file, as the packing test does, without the others noticing.
class Check : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vellumo-check-XXXXXX").string();
        // mkdtemp writes over the X's in place, which is why it is given the string's own buffer
        // and why dir_ is read from the pattern only afterwards. A failed ASSERT here also keeps
        // the test body from running without a folder.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // A copy, so that relative paths read the same wherever the tests run.
        fs::copy(kFixture, dir_ / "fixture", fs::copy_options::recursive);
    }
    // gtest calls this after a failed ASSERT in the test body too, so an early return still
    // removes the folder.
    void TearDown() override { fs::remove_all(dir_); }

    // bookpack run from the fixture's folder.
    ProgramRun Bookpack(std::vector<std::string> args) {
        // With sh -c, the first argument after the script becomes $0 and the rest become $@. So $0
        // is the fixture folder and $@ is the program followed by the caller's arguments, which
        // reach it unsplit even when they hold spaces. exec puts bookpack in the shell's place, so
        // the status that comes back is its own; if cd fails, the program is not run at all.
        args.insert(args.begin(), {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"",
                                   (dir_ / "fixture").string(), BOOKPACK_PATH});
        // RunWithEnv takes the program apart from its arguments, so /bin/sh is lifted off the
        // front of the list. It has to be copied before the erase.
        const std::string sh = args[0];
        args.erase(args.begin());
        return test_run::RunWithEnv(sh, args, {}, dir_);
    }

    // Root of all that a test writes. Output files and extra books go beside the fixture folder,
    // not inside the book, where they would count as files of it.
    fs::path dir_;
};

// Splits text at newlines and drops them. A final newline adds no empty line: "a\nb\n" gives two
// lines, the same as "a\nb".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Every error and warning the fixture gives, by the file it is about.
const std::map<std::string, std::vector<std::string>> kExpected{
    {"book/index.htm",
     {"book/index.htm:3: error: gone-in-style.gif is not in the book [missing-file]",
      "book/index.htm:6: warning: chapter.htm has no anchor #nowhere [missing-anchor]",
      "book/index.htm:7: warning: this page has no anchor #absent-here [missing-anchor]",
      "book/index.htm:8: error: missing.gif is not in the book [missing-file]",
      "book/index.htm:9: error: a file: URL cannot work for a reader of the book: "
      "file:///home/author/book/chapter.htm [file-url]",
      "book/index.htm:10: error: an absolute path cannot work for a reader of the book: "
      "/usr/share/pictures/tower.png (refer to the file by a relative name) [absolute-path]",
      "book/index.htm:12: error: gone-2x.gif is not in the book [missing-file]",
      "book/index.htm:13: error: gone-bg.gif is not in the book [missing-file]"}},
    {"book/style.css",
     {"book/style.css:3: error: gone-in-css.png is not in the book [missing-file]"}},
    {"book/pic.gif",
     {"book/pic.gif:1: error: this file's name matches book/images/PIC.gif once upper-cased; the "
      "reader finds files by name alone, so rename one of them [name-clash]"}},
    {"book/island.htm",
     {"book/island.htm:1: warning: no chain of links from the home page reaches this page "
      "[unreachable-page]"}},
    {"book/islet.htm",
     {"book/islet.htm:1: warning: no chain of links from the home page reaches this page "
      "[unreachable-page]"}},
    {"book/lonely.htm",
     {"book/lonely.htm:1: warning: nothing in the book refers to this file [unreferenced-file]"}},
    {"book/unused.txt",
     {"book/unused.txt:1: warning: nothing in the book refers to this file [unreferenced-file]"}},
    {"logo.bmp",
     {"logo.bmp:1: warning: the logo is 2 x 2 pixels; the toolbar shows it at 154 x 53, so it "
      "will be stretched [logo-size]"}},
    {"record.txt",
     {"record.txt:1: warning: the record has 26 fields, not 27; missing: field 27 (About flag) "
      "[short-record]",
      "record.txt:1: warning: field 10 (Back caption) is empty, but the Back button is shown (set "
      "field 20 (Back flag) to false to hide it) [empty-caption]"}},
    {"record-absent-home.txt",
     {"record-absent-home.txt:1: error: the home page absent.htm is not in the book "
      "[missing-home-page]"}},
};

TEST_F(Check, FindsEveryFaultOfTheFixtureWhereItIs) {
    // The paths are relative because kExpected holds paths as seen from the fixture's folder;
    // absolute ones would appear as given and match none of its keys.
    const ProgramRun r =
        Bookpack({"check", "--record", "record.txt", "--logo", "logo.bmp", "book"});
    EXPECT_EQ(r.status, 1) << r.err;
    std::map<std::string, std::vector<std::string>> got;
    std::size_t notes = 0;
    for (const std::string& line : Lines(r.out)) {
        // Notes are only counted in this loop; their opening words are looked for in the whole
        // output further down.
        if (line.find(": note: ") != std::string::npos) {
            ++notes;
            continue;
        }
        // The key is the text before the first colon, so "book/index.htm:9: error: a file: URL
        // ..." goes under book/index.htm whatever colons the message holds. Order is kept within a
        // file, while the order of the files among themselves is not compared.
        got[line.substr(0, line.find(':'))].push_back(line);
    }
    // kExpected is shared and const, so the entry that belongs to the second run is taken out of a
    // copy.
    auto expected = kExpected;
    expected.erase("record-absent-home.txt");
    // Comparing whole maps catches an extra finding as well as a missing one.
    EXPECT_EQ(got, expected);
    // The sizes: the total, the ten largest (the fixture has nine files) and the index.
    EXPECT_EQ(notes, 1U + 9U + 1U) << r.out;
    EXPECT_NE(r.out.find("book:1: note: 9 files, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("book/index.htm:1: note: largest file 1 of the book: "),
              std::string::npos);
    EXPECT_NE(r.out.find("book:1: note: the package's lookup index takes "), std::string::npos);
    // These totals follow from kExpected without its last entry. Errors: 6 in index.htm, 1 in
    // style.css, 1 for pic.gif. Warnings: 2 in index.htm, 4 for the unreached or unreferenced
    // files, 1 for the logo, 2 for the record. A new case in the fixture changes both the table
    // and this line.
    EXPECT_EQ(r.err, "bookpack: 8 errors, 9 warnings, 11 notes\n");

    // This run also reports the faults of the book itself, so the expected line is searched for,
    // not compared with the whole output.
    const ProgramRun absent = Bookpack({"check", "--record", "record-absent-home.txt", "book"});
    EXPECT_EQ(absent.status, 1);
    for (const std::string& line : kExpected.at("record-absent-home.txt")) {
        EXPECT_NE(absent.out.find(line + "\n"), std::string::npos) << absent.out;
    }
    // Without a home page to start from, nothing is called unreachable.
    EXPECT_EQ(absent.out.find("[unreachable-page]"), std::string::npos) << absent.out;
}

// The text still goes to standard output when --json names a file, so one run gives both forms to
// compare.
TEST_F(Check, WritesTheSameFindingsAsJson) {
    const ProgramRun r = Bookpack({"check", "--record", "record.txt", "--logo", "logo.bmp",
                                   "--json", (dir_ / "findings.json").string(), "book"});
    EXPECT_EQ(r.status, 1);
    const std::string json = test_run::ReadFileText(dir_ / "findings.json");
    ASSERT_TRUE(json.starts_with("[\n") && json.ends_with("\n]\n")) << json;
    // The pattern fixes the layout as well as the content: one object to a line, keys in this
    // order, two spaces of indent and an optional comma at the end. Groups 1 to 6 are path, line,
    // column, severity, code and message; the message group steps over escaped characters, so an
    // escaped quote does not end it.
    const std::regex object(R"re(^  \{"path": "([^"]*)", "line": (\d+), "column": (\d+), )re"
                            R"re("severity": "(error|warning|note)", "code": "([a-z-]+)", )re"
                            R"re("message": "((?:[^"\\]|\\.)*)"\},?$)re");
    std::vector<std::string> as_text;
    // Starts at a value no column can have, so the check at the end also fails if the finding is
    // absent.
    int column_of_missing_gif = -1;
    for (const std::string& line : Lines(json)) {
        if (line == "[" || line == "]") {
            continue;
        }
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, object)) << line;
        // Rebuilds the text form, "path:line: severity: message [code]", from the groups. The
        // column is left out because the text does not show it. The message is used as matched,
        // with no unescaping, so one holding an escaped quote or backslash would differ from its
        // text line.
        as_text.push_back(m[1].str() + ":" + m[2].str() + ": " + m[4].str() + ": " + m[6].str() +
                          " [" + m[5].str() + "]");
        if (m[6].str() == "missing.gif is not in the book") {
            column_of_missing_gif = std::stoi(m[3].str());
        }
    }
    // Notes are included here, and the order has to agree too.
    EXPECT_EQ(as_text, Lines(r.out));
    // libxml2 gives the column just past the tag: <p><img src="missing.gif"> is 25 wide.
    EXPECT_EQ(column_of_missing_gif, 26);
}

TEST_F(Check, ExitStatusSaysWhatItFound) {
    // The sample book is clean: notes only.
    const fs::path sample = SAMPLE_BOOK_DIR;
    // --strict is given on purpose: with no warnings to act on, it must not change the status.
    const auto clean =
        Bookpack({"check", "--record", (sample / "record.txt").string(), "--logo",
                  (sample / "art/logo.bmp").string(), "--strict", (sample / "pages").string()});
    EXPECT_EQ(clean.status, 0) << clean.out;
    EXPECT_EQ(clean.err, "bookpack: 0 errors, 0 warnings, 10 notes\n");
    // Warnings alone pass, unless --strict.
    fs::copy(sample / "pages", dir_ / "warned", fs::copy_options::recursive);
    // A file that no page refers to adds one warning and no error, which is what the next two runs
    // need to tell plain from strict.
    test_run::RunWithEnv("/bin/sh", {"-c", "echo x > " + (dir_ / "warned/stray.txt").string()}, {},
                         dir_);
    const std::string record = (sample / "record.txt").string();
    EXPECT_EQ(Bookpack({"check", "--record", record, (dir_ / "warned").string()}).status, 0);
    EXPECT_EQ(
        Bookpack({"check", "--strict", "--record", record, (dir_ / "warned").string()}).status, 1);
    // Errors give 1 without --strict.
    EXPECT_EQ(Bookpack({"check", "--record", "record.txt", "book"}).status, 1);
    // Usage.
    for (const std::vector<std::string>& usage : {std::vector<std::string>{"check"},
                                                  {"check", "book", "book"},
                                                  {"check", "--bogus", "book"},
                                                  {"check", "-o", "out", "book"},
                                                  {"check", "--force", "book"},
                                                  {"check", "--json"}}) {
        const auto u = Bookpack(usage);
        EXPECT_EQ(u.status, 2) << usage.back() << ": " << u.err;
        EXPECT_NE(u.err.find("usage:"), std::string::npos) << u.err;
    }
    // Bookpack runs in the fixture's folder, so the relative "out" of the -o case would have
    // appeared there.
    EXPECT_FALSE(fs::exists(dir_ / "fixture" / "out"));
}

// A reference the reader refuses to serve is an error, even where the part after an
// escaped "/" or a "\\" names a file of the book; one it serves is none, and an absolute
// path the reader happens to follow is a warning.
TEST_F(Check, ReportsReferencesTheReaderRefusesToServe) {
    const fs::path book = dir_ / "refused";
    fs::create_directory(book);
    std::ofstream(book / "index.htm") << "<a href=\"b.htm\">b</a>\n"
                                         "<a href=\"sub%2Fb.htm\">escaped</a>\n"
                                         "<a href=\"sub\\b.htm\">backslash</a>\n"
                                         "<a href=\"..\\B.HTM\">dot-dot backslash</a>\n"
                                         "<a href=\"/b.htm\">absolute</a>\n";
    std::ofstream(book / "b.htm") << "<p>b</p>\n";
    const auto r = Bookpack({"check", book.string()});
    EXPECT_EQ(r.status, 1) << r.out;
    std::vector<std::string> found;
    for (const std::string& line : Lines(r.out)) {
        if (line.find(": note: ") == std::string::npos &&
            line.find("[unreferenced-file]") == std::string::npos) {
            // Cuts off the temporary folder, whose name differs on each run. A finding about
            // another file lacks this text, and substr then throws, which fails the test.
            found.push_back(line.substr(line.find("index.htm:")));
        }
    }
    EXPECT_EQ(
        found,
        (std::vector<std::string>{
            "index.htm:2: error: sub%2Fb.htm cannot be served: the reader takes an escaped / "
            "as part of a file name, and no file name holds one [unservable-reference]",
            "index.htm:3: error: sub\\b.htm cannot be served: the reader takes a \\ as part "
            "of a file name, not as a folder separator, and no file name holds one (write / "
            "between folders) [unservable-reference]",
            "index.htm:5: warning: an absolute path, which the reader follows only because it "
            "finds B.HTM by the last part of the address: /b.htm (refer to the file by a "
            "relative name) [absolute-path]"}))
        << r.out;
}

// bookpack check on a page that holds every reference of the agreement table
// (tests/book/reference_fixture.h), in a book of its files: an error exactly where the
// reader's res: handler serves nothing for the reference, none where it serves a file or
// the reference leaves the book.
TEST_F(Check, CallsBrokenExactlyWhatTheReaderCannotServe) {
    const fs::path book = dir_ / "agreement";
    fs::create_directory(book);
    for (const std::string& name : testing::kBookFiles) {
        // The page under test takes this place under the name index.htm. With both present, the
        // book could hold two names that match once upper-cased, which is an error of its own.
        if (name != "INDEX.HTM") {
            std::ofstream(book / name) << name;
        }
    }
    std::ofstream page(book / "index.htm");
    page << "<meta charset=\"utf-8\">\n";
    // One reference to a line: the case at index i is on line i + 2. This holds only while the
    // escaped reference brings no line break into the page.
    for (const auto& c : testing::kReferenceCases) {
        page << "<a href=\"" << testing::InAttribute(c.written) << "\">x</a>\n";
    }
    // Unlike the unnamed streams above, this one lives to the end of the test, so it must be
    // closed for bookpack to see the whole page.
    page.close();
    const auto r = Bookpack({"check", book.string()});
    std::set<int> broken;
    const std::string prefix = (book / "index.htm").string() + ":";
    for (const std::string& line : Lines(r.out)) {
        if (line.starts_with(prefix) && line.find(": error: ") != std::string::npos) {
            // stoi stops at the colon after the number, so "7: error: ..." gives 7. The set counts
            // a line once however many errors it has.
            broken.insert(std::stoi(line.substr(prefix.size())));
        }
    }
    // Must start where the references start in the page and move in step with the table, once for
    // each case.
    int line = 2;
    for (const auto& c : testing::kReferenceCases) {
        // An empty serves is not enough to expect an error: a reference that leaves the book has
        // nothing to be served from it and is still fine. Warnings do not count as broken. The
        // message shows at most 40 characters, which keeps long references readable.
        EXPECT_EQ(broken.contains(line++), c.serves.empty() && !c.leaves_book)
            << "\"" << c.written.substr(0, 40) << "\"\n"
            << r.out;
    }
}

#ifdef READER_PATH
// Packing runs the same checks: errors stop it unless forced, warnings are told and stop
// it only under --strict, and the JSON is written either way.
TEST_F(Check, PackingStopsOnErrorsUnlessForced) {
    // Without the word check the program packs. These arguments carry the fixture's known errors
    // into it.
    const std::vector<std::string> pack{
        "-o", (dir_ / "Book").string(), "--record", "record.txt", "--reader", READER_PATH, "book"};
    const auto stopped = Bookpack(pack);
    EXPECT_EQ(stopped.status, 1);
    // When packing, findings go to standard error, and the check below shows that the notes are
    // left out.
    EXPECT_NE(stopped.err.find("book/index.htm:8: error: missing.gif is not in the book"),
              std::string::npos)
        << stopped.err;
    EXPECT_EQ(stopped.err.find(": note: "), std::string::npos) << stopped.err;
    // Two names that match once upper-cased stop it even when forced: one would be lost.
    auto forced = pack;
    // The fixture has both book/pic.gif and book/images/PIC.gif, so the forced pack still meets a
    // clash.
    forced.push_back("--force");
    const auto clash = Bookpack(forced);
    EXPECT_EQ(clash.status, 1);
    EXPECT_NE(clash.err.find("have the same name once upper-cased"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "Book"));

    // Removing one of the two clashing files leaves only errors that --force may pass over.
    fs::remove(dir_ / "fixture/book/pic.gif");
    const auto json = (dir_ / "pack.json").string();
    auto with_json = forced;
    with_json.insert(with_json.end(), {"--json", json});
    const auto written = Bookpack(with_json);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_TRUE(fs::exists(dir_ / "Book"));
    // The pack succeeded, yet the error it passed over is still in the JSON.
    EXPECT_NE(test_run::ReadFileText(json).find("\"code\": \"missing-file\""), std::string::npos);

    // A book with warnings only packs, and --strict stops it.
    const fs::path sample = SAMPLE_BOOK_DIR;
    fs::copy(sample / "pages", dir_ / "warned", fs::copy_options::recursive);
    test_run::RunWithEnv("/bin/sh", {"-c", "echo x > " + (dir_ / "warned/stray.txt").string()}, {},
                         dir_);
    const std::vector<std::string> warned{"-o",
                                          (dir_ / "Warned").string(),
                                          "--record",
                                          (sample / "record.txt").string(),
                                          "--reader",
                                          READER_PATH,
                                          (dir_ / "warned").string()};
    const auto told = Bookpack(warned);
    EXPECT_EQ(told.status, 0) << told.err;
    // The whole of standard error is compared, so a pack that succeeds prints the warning and no
    // line of totals. The path is absolute because the book was given that way.
    EXPECT_EQ(told.err, (dir_ / "warned/stray.txt").string() +
                            ":1: warning: nothing in the book refers to this file"
                            " [unreferenced-file]\n");
    // The package from the run before must go first, or the last check could not tell whether the
    // strict run wrote one.
    fs::remove(dir_ / "Warned");
    auto strict = warned;
    strict.push_back("--strict");
    const auto strict_run = Bookpack(strict);
    EXPECT_EQ(strict_run.status, 1);
    EXPECT_NE(strict_run.err.find("1 warning in the book and --strict; nothing written"),
              std::string::npos)
        << strict_run.err;
    EXPECT_FALSE(fs::exists(dir_ / "Warned"));
}
#endif

} // namespace
} // namespace vellumo

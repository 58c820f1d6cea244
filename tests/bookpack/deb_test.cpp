// bookpack --deb: the sample book as a Debian package, inspected with dpkg-deb (DebPackage,
// tier program) and, as root (the CI machine is a disposable Debian), installed and removed
// with dpkg (DebInstall, tier system).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "book/identity.h"
#include "platform/resource/package.h"
#include "tests/bookpack/run_program.h"
#include "tools/bookpack/deb.h"
#include "tools/bookpack/fonts.h"

namespace vellumo {
namespace {

namespace fs = std::filesystem;
using test_run::ProgramRun;

// Checks the Debian packages bookpack writes with --deb. The first tests call DebVersion,
// DebPackageName and FontNeeds directly; the fixture tests run bookpack itself and read the result
// back through Debian's own tools. Each fixture test gets a new temporary folder, and Pack has to
// succeed before a test may use deb_ or the identity it hands back. The fixture tests are compiled
// only where READER_PATH is defined, because packing needs a reader program to carry the book.
TEST(DebNames, VersionFromTheCompileDate) {
    // Debian splits a version at the hyphen into upstream part and revision, so 2024-06-01 has to
    // become 2024.06.01. Text that is empty, starts with a letter or holds a slash falls back to
    // "1", so a package still gets a version.
    for (const auto& [date, version] :
         std::vector<std::pair<std::string, std::string>>{{"2024-06-01", "2024.06.01"},
                                                          {"3.1", "3.1"},
                                                          {"1.0+b2~rc1", "1.0+b2~rc1"},
                                                          {"", "1"},
                                                          {"June 2024", "1"},
                                                          {"v2", "1"},
                                                          {"2024/06/01", "1"}}) {
        EXPECT_EQ(bookpack::DebVersion(date), version) << date;
    }
    // Only the part after the id's last dot is kept here; the identity's other two fields are
    // empty and the name does not need them.
    EXPECT_EQ(bookpack::DebPackageName({"org.vellumo.book.book-1001-nights-0123abcd", "", ""}),
              "book-1001-nights-0123abcd");
}

// Which fonts the text asks for, by script.
TEST(DebFonts, TheScriptsOfTheTextGiveTheNotoPackages) {
    using List = std::vector<std::string>;
    struct Case {
        std::string text;
        List packages;
    };
    // Expected lists are compared in order. In the mixed row the Arabic comes first in the text,
    // yet fonts-noto-cjk leads the list, so the order does not follow the text. Bytes that are not
    // UTF-8 ask for no font.
    for (const Case& c : std::vector<Case>{
             {"Plain English, caf\xC3\xA9, \xCE\xB1\xCE\xB2\xCE\xB3 \xD0\xB4\xD0\xB0 \xE2\x80\x94",
              {}},
             {"\xE7\x81\xAF\xE5\x8F\xB0", {"fonts-noto-cjk"}},             // kanji
             {"\xE3\x83\xA9\xE3\x83\xB3\xE3\x83\x97", {"fonts-noto-cjk"}}, // katakana
             {"\xED\x95\x9C", {"fonts-noto-cjk"}},                         // hangul
             {"\xD8\xB1\xD8\xAC\xD9\x88\xD8\xB9", {"fonts-noto-core"}},    // Arabic
             {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", {"fonts-noto-core"}},    // Hebrew
             {"\xE0\xA4\xA8\xE0\xA4\xAE", {"fonts-noto-core"}},            // Devanagari
             {"\xE0\xB8\x81", {"fonts-noto-core"}},                        // Thai
             {"\xF0\x9F\x98\x80", {"fonts-noto-color-emoji"}},
             {"\xD8\xB1 \xE7\x81\xAF", {"fonts-noto-cjk", "fonts-noto-core"}},
             {"bad \xFF\xFE bytes", {}}}) {
        // A new object for each case, since add() accumulates and an earlier row's scripts would
        // leak into the next.
        bookpack::FontNeeds needs;
        needs.add(c.text);
        EXPECT_EQ(needs.packages(), c.packages) << c.text;
    }
    // Texts add up.
    bookpack::FontNeeds needs;
    // Three separate calls give the same list as the mixed row above; the plain text in between
    // neither adds a package nor clears one.
    needs.add("\xD8\xB1");
    needs.add("plain");
    needs.add("\xE7\x81\xAF");
    EXPECT_EQ(needs.packages(), (List{"fonts-noto-cjk", "fonts-noto-core"}));
}

#ifdef READER_PATH

class Deb : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's in place, so it needs a string it can modify,
        // and pattern holds the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "vellumo-deb-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        book_ = dir_ / "Lighthouses";
        deb_ = dir_ / "lighthouses.deb";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // HOME is the test's own folder, so what a program keeps under its home goes away with
    // TearDown.
    ProgramRun Run(const fs::path& program, const std::vector<std::string>& args) {
        return test_run::RunWithEnv(program, args, {"HOME=" + dir_.string()}, dir_, 120);
    }
    // dpkg waits for nobody: another dpkg or apt run holding its lock is waited out.
    ProgramRun Dpkg(const std::vector<std::string>& args) {
        ProgramRun r;
        // At most 60 tries with 2 seconds of sleep after each failed one, so about two minutes of
        // waiting; after that the last result is returned and the caller's assertion reports it.
        for (int attempt = 0; attempt < 60; ++attempt) {
            r = Run("/usr/bin/dpkg", args);
            // Only a failure whose error text mentions a lock is tried again. Success or another
            // error ends the loop at once.
            if (r.status == 0 || r.err.find("lock") == std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
        return r;
    }

    // Packs the sample book with a package beside it; the book's identity.
    void Pack(BookIdentity& identity) {
        const ProgramRun r = Run(BOOKPACK_PATH, PackArgs());
        // A failed ASSERT leaves only this function, which is why it returns void, hands the
        // identity out by reference, and is wrapped in ASSERT_NO_FATAL_FAILURE by its callers.
        ASSERT_EQ(r.status, 0) << r.err;
        // The identity is read from the packed file, so the names the tests expect come from what
        // the book really carries. The opened image lives only until the end of this statement, so
        // its package must not be kept.
        const auto found = IdentifyBook(BookImage::open(book_)->package());
        ASSERT_TRUE(found.has_value());
        identity = *found;
    }
    std::vector<std::string> PackArgs() const {
        const fs::path s = SAMPLE_BOOK_DIR;
        return {"-o",
                book_.string(),
                "--record",
                (s / "record.txt").string(),
                "--icon",
                (s / "art/icon.ico").string(),
                "--reader",
                READER_PATH,
                "--deb",
                deb_.string(),
                (s / "pages").string()};
    }

    // These are only paths until Pack runs: the packed book and its package, both inside dir_.
    fs::path dir_, book_, deb_;
};

// Built and inspected with dpkg-deb: touches nothing outside the test's folder.
using DebPackage = Deb;
// Installed on this machine and removed again with dpkg.
using DebInstall = Deb;

TEST_F(DebPackage, HoldsTheLauncherBookEntryIconAndManualAndIsTheSameEveryTime) {
    BookIdentity identity;
    ASSERT_NO_FATAL_FAILURE(Pack(identity));
    // Two names are in play: the full id names the program, its folder, the menu entry and the
    // icons, while the shorter package name is used for the launcher and the manual page.
    const std::string id = identity.id;
    const std::string name = bookpack::DebPackageName(identity);

    // --info prints the control fields indented by one space, hence the leading space in the
    // strings searched for below.
    const ProgramRun info = Run("/usr/bin/dpkg-deb", {"--info", deb_.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(" Package: " + name + "\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(" Version: 2024.06.01\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(" Maintainer: Vellumo Sample Press <books@example.org>\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find(" Description: A Little Guide to Lighthouses\n"), std::string::npos)
        << info.out;
    // English pages want no fonts beyond the desktop's own.
    EXPECT_EQ(info.out.find("Recommends:"), std::string::npos) << info.out;
    // Worked out from what the reader links, not listed by hand: GTK, WebKitGTK and the
    // C++ runtime among them, each with a version.
    std::smatch depends;
    // depends holds iterators into this string, so it must stay alive and unchanged until the loop
    // below is done.
    const std::string info_text = info.out;
    ASSERT_TRUE(std::regex_search(info_text, depends, std::regex(" Depends: ([^\n]*)\n")))
        << info.out;
    // Each string stops before the version number, so the test demands a minimum version without
    // fixing which one; that depends on the libraries of the build machine.
    for (const char* lib : {"libgtk-3-0 (>= ", "libwebkit2gtk-4.1-0 (>= ", "libc6 (>= ",
                            "libstdc++6 (>= ", "libglib2.0-0 (>= "}) {
        EXPECT_NE(depends[1].str().find(lib), std::string::npos) << depends[1];
    }

    const ProgramRun contents = Run("/usr/bin/dpkg-deb", {"--contents", deb_.string()});
    ASSERT_EQ(contents.status, 0) << contents.err;
    std::set<std::string> files;
    std::istringstream lines(contents.out);
    for (std::string line; std::getline(lines, line);) {
        // The listing starts with the mode, where 'd' marks a folder. Folders skip the mode check
        // and the file set, but not the owner check below.
        if (line[0] != 'd') {
            // The leading '-' also demands a regular file, so a symbolic link would fail. Files
            // under /usr/share are plain data; the launcher and the book must be executable.
            EXPECT_EQ(line.substr(0, 10),
                      line.find("/usr/share/") != std::string::npos ? "-rw-r--r--" : "-rwxr-xr-x")
                << line;
            // Adding 2 to the match skips the space and the dot: " ./usr/bin/x" yields
            // "/usr/bin/x".
            files.insert(line.substr(line.find(" ./") + 2));
        }
        EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
    }
    // Whole sets are compared, so an extra file fails the test just as a missing one does: these
    // four and the seven icons, eleven in total.
    std::set<std::string> expected{"/usr/bin/" + name, "/usr/lib/" + id + "/" + id,
                                   "/usr/share/applications/" + id + ".desktop",
                                   "/usr/share/man/man1/" + name + ".1.gz"};
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string n = std::to_string(size);
        expected.insert("/usr/share/icons/hicolor/" + n + "x" + n + "/apps/" + id + ".png");
    }
    EXPECT_EQ(files, expected);

    // The same book gives the same package.
    const fs::path first = dir_ / "first.deb";
    // Moving the first package away lets the second run use identical arguments and still write a
    // new file to compare with.
    fs::rename(deb_, first);
    ASSERT_EQ(Run(BOOKPACK_PATH, PackArgs()).status, 0);
    EXPECT_EQ(test_run::ReadFileText(first), test_run::ReadFileText(deb_));
}

TEST_F(DebInstall, InstallsTheSampleBookAndRemovesEveryFileAgain) {
    // Checked before packing, so a run without root skips before doing any work.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "installing the package with dpkg needs root (the CI machine runs the"
                        " tests as root)";
    }
    BookIdentity identity;
    ASSERT_NO_FATAL_FAILURE(Pack(identity));
    const std::string id = identity.id;
    const std::string name = bookpack::DebPackageName(identity);
    // Kept for the check after removal; one icon size stands for the seven.
    const std::set<std::string> files{"/usr/bin/" + name, "/usr/lib/" + id + "/" + id,
                                      "/usr/share/applications/" + id + ".desktop",
                                      "/usr/share/icons/hicolor/32x32/apps/" + id + ".png",
                                      "/usr/share/man/man1/" + name + ".1.gz"};
    // Installing needs what it depends on already there, as on any machine the reader
    // was built on.
    const ProgramRun install = Dpkg({"-i", deb_.string()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    // The format has no newline, so the output can be compared whole. The three words are the
    // wanted action, the error flag and the current state.
    const std::string status = Run("/usr/bin/dpkg-query", {"-W", "-f=${Status}", name}).out;
    EXPECT_EQ(status, "install ok installed");
    EXPECT_EQ(test_run::ReadFileText("/usr/lib/" + id + "/" + id), test_run::ReadFileText(book_));
    const std::string entry = "/usr/share/applications/" + id + ".desktop";
    EXPECT_EQ(Run("/usr/bin/desktop-file-validate", {entry}).status, 0);
    // The newlines on both sides make this the whole line: the menu starts the launcher, with no
    // arguments.
    EXPECT_NE(test_run::ReadFileText(entry).find("\nExec=/usr/bin/" + name + "\n"),
              std::string::npos);
    // The launcher starts the book: its --help answers without a display.
    const ProgramRun help = Run("/usr/bin/" + name, {"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("--install"), std::string::npos) << help.out;

    // Its manual page reads under the launcher's name.
    const ProgramRun manual =
        Run("/usr/bin/man", {"-P", "cat", "-l", "/usr/share/man/man1/" + name + ".1.gz"});
    EXPECT_EQ(manual.status, 0) << manual.err;
    EXPECT_NE(manual.out.find("--uninstall"), std::string::npos) << manual.out;

    // Must stay after the checks above, which need the installed files. Purging also drops
    // configuration files, which a plain remove would leave.
    const ProgramRun remove = Dpkg({"--purge", name});
    ASSERT_EQ(remove.status, 0) << remove.out << remove.err;
    for (const std::string& f : files) {
        EXPECT_FALSE(fs::exists(f)) << f;
    }
    EXPECT_FALSE(fs::exists("/usr/lib/" + id));
    // Asks only that the package no longer counts as installed, without relying on what dpkg-query
    // prints for a package it does not know.
    EXPECT_NE(Run("/usr/bin/dpkg-query", {"-W", "-f=${Status}", name}).out, "install ok installed");
}

// A book in Japanese and Arabic (pages and record) recommends the Noto fonts of both
// scripts; the record's C1 control bytes reach neither the Description nor the menu entry.
TEST_F(Deb, RecommendsTheFontsOfTheBooksScriptsAndDropsControls) {
    const fs::path pages = dir_ / "pages";
    fs::create_directories(pages);
    // The temporary stream closes at the end of the statement, so the page is fully on disk before
    // bookpack reads it.
    std::ofstream(pages / "index.htm") << "<html><head><meta charset=utf-8><title>\xE7\x81\xAF"
                                          "</title></head><body><a href=ar.htm>\xE7\x81\xAF\xE5"
                                          "\x8F\xB0</a></body></html>";
    std::ofstream(pages / "ar.htm") << "<html><head><meta charset=utf-8></head><body>\xD8\xB1"
                                       "\xD8\xAC\xD9\x88\xD8\xB9</body></html>";
    // Windows-1252, with the bytes 0x81, 0x8D and 0x90 (C1 controls) in the title.
    std::ofstream(dir_ / "record.txt")
        << "Lamp\x81 oil\x8D\x90 book;Me;index.htm;2024-06-01;me@example.org;;;;;"
           "Back;Forward;Reload;Home;Stop;Find;Print;About;14737632;-2147483630;;;;;;;;";
    const fs::path deb = dir_ / "scripts.deb";
    // The fonts must be found whether or not the search index is built. Both rounds write to the
    // same paths.
    for (const bool index : {true, false}) {
        std::vector<std::string> args{"-o",          (dir_ / "Book").string(),
                                      "--record",    (dir_ / "record.txt").string(),
                                      "--reader",    READER_PATH,
                                      "--deb",       deb.string(),
                                      "--desktop",   (dir_ / "share").string(),
                                      pages.string()};
        if (!index) {
            // Goes in at the front so that the pages folder stays the last argument.
            args.insert(args.begin(), "--no-index");
        }
        const ProgramRun r = Run(BOOKPACK_PATH, args);
        ASSERT_EQ(r.status, 0) << r.err;
        // --field without field names prints the fields unindented, so the searches below start at
        // a newline instead of a space.
        const ProgramRun info = Run("/usr/bin/dpkg-deb", {"--field", deb.string()});
        ASSERT_EQ(info.status, 0) << info.err;
        // Matching up to the newline rules out a third package.
        EXPECT_NE(info.out.find("\nRecommends: fonts-noto-cjk, fonts-noto-core\n"),
                  std::string::npos)
            << info.out;
        // The control bytes vanish without a replacement and the spaces around them stay: "Lamp",
        // 0x81, " oil", 0x8D, 0x90, " book" becomes "Lamp oil book".
        EXPECT_NE(info.out.find("\nDescription: Lamp oil book\n"), std::string::npos) << info.out;
    }
    // Looks at the share folder after both rounds; the menu entry's name must have lost the same
    // bytes as the Description.
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "share")) {
        if (e.path().extension() == ".desktop") {
            const std::string entry = test_run::ReadFileText(e.path());
            EXPECT_NE(entry.find("\nName=Lamp oil book\n"), std::string::npos) << entry;
        }
    }
}

#endif

} // namespace
} // namespace vellumo

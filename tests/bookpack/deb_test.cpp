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

namespace vellumo {
namespace {

namespace fs = std::filesystem;
using test_run::ProgramRun;

TEST(DebNames, VersionFromTheCompileDate) {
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
    EXPECT_EQ(bookpack::DebPackageName({"org.vellumo.book.book-1001-nights-0123abcd", "", ""}),
              "book-1001-nights-0123abcd");
}

#ifdef READER_PATH

class Deb : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vellumo-deb-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        book_ = dir_ / "Lighthouses";
        deb_ = dir_ / "lighthouses.deb";
    }
    void TearDown() override { fs::remove_all(dir_); }

    ProgramRun Run(const fs::path& program, const std::vector<std::string>& args) {
        return test_run::RunWithEnv(program, args, {"HOME=" + dir_.string()}, dir_, 120);
    }
    // dpkg waits for nobody: another dpkg or apt run holding its lock is waited out.
    ProgramRun Dpkg(const std::vector<std::string>& args) {
        ProgramRun r;
        for (int attempt = 0; attempt < 60; ++attempt) {
            r = Run("/usr/bin/dpkg", args);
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
        ASSERT_EQ(r.status, 0) << r.err;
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

    fs::path dir_, book_, deb_;
};

// Built and inspected with dpkg-deb: touches nothing outside the test's folder.
using DebPackage = Deb;
// Installed on this machine and removed again with dpkg.
using DebInstall = Deb;

TEST_F(DebPackage, HoldsTheLauncherBookEntryIconAndManualAndIsTheSameEveryTime) {
    BookIdentity identity;
    ASSERT_NO_FATAL_FAILURE(Pack(identity));
    const std::string id = identity.id;
    const std::string name = bookpack::DebPackageName(identity);

    const ProgramRun info = Run("/usr/bin/dpkg-deb", {"--info", deb_.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(" Package: " + name + "\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(" Version: 2024.06.01\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(" Maintainer: Vellumo Sample Press <books@example.org>\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find(" Description: A Little Guide to Lighthouses\n"), std::string::npos)
        << info.out;
    // Worked out from what the reader links, not listed by hand: GTK, WebKitGTK and the
    // C++ runtime among them, each with a version.
    std::smatch depends;
    const std::string info_text = info.out;
    ASSERT_TRUE(std::regex_search(info_text, depends, std::regex(" Depends: ([^\n]*)\n")))
        << info.out;
    for (const char* lib : {"libgtk-3-0 (>= ", "libwebkit2gtk-4.1-0 (>= ", "libc6 (>= ",
                            "libstdc++6 (>= ", "libglib2.0-0 (>= "}) {
        EXPECT_NE(depends[1].str().find(lib), std::string::npos) << depends[1];
    }

    const ProgramRun contents = Run("/usr/bin/dpkg-deb", {"--contents", deb_.string()});
    ASSERT_EQ(contents.status, 0) << contents.err;
    std::set<std::string> files;
    std::istringstream lines(contents.out);
    for (std::string line; std::getline(lines, line);) {
        if (line[0] != 'd') {
            EXPECT_EQ(line.substr(0, 10),
                      line.find("/usr/share/") != std::string::npos ? "-rw-r--r--" : "-rwxr-xr-x")
                << line;
            files.insert(line.substr(line.find(" ./") + 2));
        }
        EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
    }
    EXPECT_EQ(files, (std::set<std::string>{"/usr/bin/" + name, "/usr/lib/" + id + "/" + id,
                                            "/usr/share/applications/" + id + ".desktop",
                                            "/usr/share/icons/hicolor/32x32/apps/" + id + ".png",
                                            "/usr/share/man/man1/" + name + ".1.gz"}));

    // The same book gives the same package.
    const fs::path first = dir_ / "first.deb";
    fs::rename(deb_, first);
    ASSERT_EQ(Run(BOOKPACK_PATH, PackArgs()).status, 0);
    EXPECT_EQ(test_run::ReadFileText(first), test_run::ReadFileText(deb_));
}

TEST_F(DebInstall, InstallsTheSampleBookAndRemovesEveryFileAgain) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "installing the package with dpkg needs root (the CI machine runs the"
                        " tests as root)";
    }
    BookIdentity identity;
    ASSERT_NO_FATAL_FAILURE(Pack(identity));
    const std::string id = identity.id;
    const std::string name = bookpack::DebPackageName(identity);
    const std::set<std::string> files{"/usr/bin/" + name, "/usr/lib/" + id + "/" + id,
                                      "/usr/share/applications/" + id + ".desktop",
                                      "/usr/share/icons/hicolor/32x32/apps/" + id + ".png",
                                      "/usr/share/man/man1/" + name + ".1.gz"};
    // Installing needs what it depends on already there, as on any machine the reader
    // was built on.
    const ProgramRun install = Dpkg({"-i", deb_.string()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const std::string status = Run("/usr/bin/dpkg-query", {"-W", "-f=${Status}", name}).out;
    EXPECT_EQ(status, "install ok installed");
    EXPECT_EQ(test_run::ReadFileText("/usr/lib/" + id + "/" + id), test_run::ReadFileText(book_));
    const std::string entry = "/usr/share/applications/" + id + ".desktop";
    EXPECT_EQ(Run("/usr/bin/desktop-file-validate", {entry}).status, 0);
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

    const ProgramRun remove = Dpkg({"--purge", name});
    ASSERT_EQ(remove.status, 0) << remove.out << remove.err;
    for (const std::string& f : files) {
        EXPECT_FALSE(fs::exists(f)) << f;
    }
    EXPECT_FALSE(fs::exists("/usr/lib/" + id));
    EXPECT_NE(Run("/usr/bin/dpkg-query", {"-W", "-f=${Status}", name}).out, "install ok installed");
}

#endif

} // namespace
} // namespace vellumo

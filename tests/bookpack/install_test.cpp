// The reader's --install and --uninstall, run on a packed sample book with HOME and
// XDG_DATA_HOME pointing into a temporary folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "reader/book_install.h"
#include "tests/bookpack/run_program.h"

namespace vellumo {
namespace {

namespace fs = std::filesystem;

TEST(UserDataHome, FollowsTheBaseDirectoryRules) {
    EXPECT_EQ(UserDataHome("/x/data", "/home/me"), fs::path("/x/data"));
    EXPECT_EQ(UserDataHome(nullptr, "/home/me"), fs::path("/home/me/.local/share"));
    EXPECT_EQ(UserDataHome("", "/home/me"), fs::path("/home/me/.local/share"));
    EXPECT_EQ(UserDataHome("relative/data", "/home/me"), fs::path("/home/me/.local/share"));
    EXPECT_EQ(UserDataHome(nullptr, nullptr), std::nullopt);
    EXPECT_EQ(UserDataHome("rel", "also/rel"), std::nullopt);
}

#ifdef READER_PATH

std::string ReadText(const fs::path& path) {
    return test_run::ReadFileText(path);
}

using Result = test_run::ProgramRun;

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vellumo-install-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        home_ = dir_ / "home";
        fs::create_directories(home_);
        book_ = dir_ / "Lighthouses";
        const fs::path s = SAMPLE_BOOK_DIR;
        const Result r =
            Exec(BOOKPACK_PATH,
                 {"-o", book_.string(), "--record", (s / "record.txt").string(), "--icon",
                  (s / "art/icon.ico").string(), "--reader", READER_PATH, (s / "pages").string()},
                 {});
        ASSERT_EQ(r.status, 0) << r.err;
        image_ = BookImage::open(book_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Result Exec(const fs::path& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env) {
        return test_run::RunWithEnv(program, args, env, dir_, 20);
    }

    // Every path under the home folder with its type, size and mode.
    std::map<std::string, std::string> Tree() {
        std::map<std::string, std::string> t;
        for (const auto& e : fs::recursive_directory_iterator(home_)) {
            struct stat st {};
            ::lstat(e.path().c_str(), &st);
            t[e.path().lexically_relative(home_).string()] =
                std::to_string(st.st_mode) + "/" + std::to_string(st.st_size);
        }
        return t;
    }

    fs::path dir_, home_, book_;
    std::unique_ptr<BookImage> image_;
};

TEST_F(Install, InstallsIntoTheDataFolderAndUninstallsExactlyThat) {
    const fs::path data = home_ / ".local" / "share";
    // Folders and files of other programs that must survive, beside missing ones that
    // the install makes.
    fs::create_directories(data / "applications");
    std::ofstream(data / "applications" / "other.desktop") << "[Desktop Entry]\n";
    fs::create_directories(data / "icons" / "hicolor");
    const auto before = Tree();

    const std::vector<std::string> env{"HOME=" + home_.string()};
    const Result r = Exec(book_, {"--install"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto files = InstalledFiles(data, image_->package());
    ASSERT_EQ(files.size(), 3U);
    std::string expected;
    for (const fs::path& f : files) {
        expected += "installed " + f.string() + "\n";
        EXPECT_TRUE(fs::is_regular_file(f)) << f;
    }
    EXPECT_EQ(r.out, expected);
    const std::string id = files[0].filename().string();
    EXPECT_EQ(files[0], data / id / id);
    EXPECT_EQ(files[1], data / "applications" / (id + ".desktop"));
    EXPECT_EQ(files[2], data / "icons/hicolor/32x32/apps" / (id + ".png"));
    EXPECT_EQ(ReadText(files[0]), ReadText(book_));
    EXPECT_EQ(fs::status(files[0]).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(fs::status(files[1]).permissions() & fs::perms::all, fs::perms(0644));
    const std::string entry = ReadText(files[1]);
    EXPECT_NE(entry.find("\nExec=" + files[0].string() + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nStartupWMClass=" + id + "\n"), std::string::npos) << entry;
    EXPECT_EQ(std::system(("/usr/bin/desktop-file-validate '" + files[1].string() + "'").c_str()),
              0);

    // Again, from the installed copy: the same files, and still one uninstall undoes it.
    ASSERT_EQ(Exec(files[0], {"--install"}, env).status, 0);
    const Result u = Exec(files[0], {"--uninstall"}, env);
    ASSERT_EQ(u.status, 0) << u.err;
    EXPECT_NE(u.out.find("removed " + files[1].string() + "\n"), std::string::npos) << u.out;
    EXPECT_EQ(Tree(), before);

    const Result again = Exec(book_, {"--uninstall"}, env);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "this book is not installed in " + data.string() + "\n");
    EXPECT_EQ(Tree(), before);
}

TEST_F(Install, TakesXdgDataHomeWhenItIsAbsolute) {
    const fs::path data = dir_ / "data";
    ASSERT_EQ(
        Exec(book_, {"--install"}, {"HOME=" + home_.string(), "XDG_DATA_HOME=" + data.string()})
            .status,
        0);
    for (const fs::path& f : InstalledFiles(data, image_->package())) {
        EXPECT_TRUE(fs::is_regular_file(f)) << f;
    }
    EXPECT_TRUE(fs::is_empty(home_));
    ASSERT_EQ(Exec(book_, {"--uninstall"}, {"XDG_DATA_HOME=" + data.string()}).status, 0);
    EXPECT_FALSE(fs::exists(data));
}

struct BadCall {
    std::vector<std::string> args, env;
    int status;
    const char* err; // part of stderr
};

TEST_F(Install, RefusesWhatItCannotDo) {
    for (const BadCall& c : std::vector<BadCall>{
             {{"--install"}, {}, 1, "neither XDG_DATA_HOME nor HOME names a folder"},
             {{"--install"}, {"HOME=relative"}, 1, "neither XDG_DATA_HOME nor HOME"},
             {{"--install", "--uninstall"},
              {"HOME=" + home_.string()},
              2,
              "takes nothing after it"},
             {{"--uninstall", "x"}, {"HOME=" + home_.string()}, 2, "usage: BOOK"}}) {
        const Result r = Exec(book_, c.args, c.env);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_TRUE(fs::is_empty(home_));
    // A reader without a book has nothing to install.
    const Result bare = Exec(READER_PATH, {"--install"}, {"HOME=" + home_.string()});
    EXPECT_EQ(bare.status, 1);
    EXPECT_NE(bare.err.find("no book package"), std::string::npos) << bare.err;
    EXPECT_TRUE(fs::is_empty(home_));
}

#endif

} // namespace
} // namespace vellumo

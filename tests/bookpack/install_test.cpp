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

#include "book/app_id.h"
#include "book/desktop_entry.h"
#include "book/icon_png.h"
#include "book/identity.h"
#include "platform/resource/res_writer.h"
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
    ASSERT_EQ(files.size(), 9U); // the book, its menu entry, its icon at seven sizes
    std::string expected;
    for (const fs::path& f : files) {
        expected += "installed " + f.string() + "\n";
        EXPECT_TRUE(fs::is_regular_file(f)) << f;
    }
    EXPECT_EQ(r.out, expected);
    const std::string id = files[0].filename().string();
    EXPECT_EQ(files[0], data / id / id);
    EXPECT_EQ(files[1], data / "applications" / (id + ".desktop"));
    EXPECT_EQ(files[2], data / "icons/hicolor/16x16/apps" / (id + ".png"));
    EXPECT_EQ(files[4], data / "icons/hicolor/32x32/apps" / (id + ".png"));
    EXPECT_EQ(files[8], data / "icons/hicolor/256x256/apps" / (id + ".png"));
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

void WriteBytes(const fs::path& path, Bytes bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    fs::permissions(path, fs::perms(0755));
}

// What a book aiming at another's id could do, had it found one: its program stands
// where the victim's goes. The id is never taken as proof; the package is compared.
TEST_F(Install, NeverReplacesOrRemovesAnotherBookUnderTheSameName) {
    const fs::path data = home_ / ".local" / "share";
    const std::vector<std::string> env{"HOME=" + home_.string()};
    const auto files = InstalledFiles(data, image_->package());
    // Another book (the same pages without their search index: another package).
    const fs::path other = dir_ / "Other";
    const fs::path s = SAMPLE_BOOK_DIR;
    ASSERT_EQ(Exec(BOOKPACK_PATH,
                   {"-o", other.string(), "--record", (s / "record.txt").string(), "--no-index",
                    "--reader", READER_PATH, (s / "pages").string()},
                   {})
                  .status,
              0);
    ASSERT_FALSE(HoldsSameBook(other, *image_));
    ASSERT_TRUE(HoldsSameBook(book_, *image_));

    ASSERT_EQ(Exec(book_, {"--install"}, env).status, 0);
    const std::string victim_entry = ReadText(files[1]);
    fs::copy_file(other, files[0], fs::copy_options::overwrite_existing); // the "colliding" book
    const auto planted = Tree();

    // Installing over it is refused and changes nothing.
    const Result refused = Exec(book_, {"--install"}, env);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(files[0].string() + " is another book"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--install --replace"), std::string::npos) << refused.err;
    EXPECT_EQ(Tree(), planted);
    // Uninstalling removes nothing of it, not even files that hold our bytes.
    const Result kept = Exec(book_, {"--uninstall"}, env);
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.out, "");
    EXPECT_NE(kept.err.find("kept " + files[0].string() + ": another book"), std::string::npos)
        << kept.err;
    EXPECT_EQ(Tree(), planted);
    EXPECT_EQ(ReadText(files[1]), victim_entry);

    // Asked to, it replaces it.
    const Result replaced = Exec(book_, {"--install", "--replace"}, env);
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_TRUE(HoldsSameBook(files[0], *image_));
    ASSERT_EQ(Exec(book_, {"--uninstall"}, env).status, 0);
    for (const fs::path& f : files) {
        EXPECT_FALSE(fs::exists(f)) << f;
    }

    // No program, but a menu entry that is not ours where ours goes: refused as well.
    fs::create_directories(files[1].parent_path());
    std::ofstream(files[1]) << "[Desktop Entry]\nName=Someone else's\n";
    const Result entry = Exec(book_, {"--install"}, env);
    EXPECT_EQ(entry.status, 1);
    EXPECT_NE(entry.err.find(files[1].string() + " belongs to another book"), std::string::npos)
        << entry.err;
    EXPECT_FALSE(fs::exists(files[0]));
}

// The same book is the same package, whichever build of the reader carries it: a copy
// with other program bytes installs over it, and one with a single page byte changed
// does not.
TEST_F(Install, TheSameBookIsTheSamePackageByteForByte) {
    const fs::path data = home_ / ".local" / "share";
    const std::vector<std::string> env{"HOME=" + home_.string()};
    const auto files = InstalledFiles(data, image_->package());
    ASSERT_EQ(Exec(book_, {"--install"}, env).status, 0);
    const Bytes res = image_->package_bytes();
    std::vector<std::uint8_t> program(4096, 0x90);
    WriteBytes(files[0], res::PackBook(program, res));
    EXPECT_TRUE(HoldsSameBook(files[0], *image_));
    EXPECT_EQ(Exec(book_, {"--install"}, env).status, 0);
    EXPECT_EQ(ReadText(files[0]), ReadText(book_));

    // One byte of a page, same index: another book to the install, though its id and
    // its reading state's name are the same.
    std::vector<std::uint8_t> changed(res.begin(), res.end());
    const std::optional<Bytes> page = image_->package().find_book_file("index.htm");
    ASSERT_TRUE(page);
    changed[static_cast<std::size_t>(page->data() - res.data())] ^= 0x20;
    WriteBytes(files[0], res::PackBook(program, changed));
    EXPECT_FALSE(HoldsSameBook(files[0], *image_));
    EXPECT_EQ(Exec(book_, {"--install"}, env).status, 1);
}

// Uninstalling leaves what the user changed since, and says so.
TEST_F(Install, UninstallKeepsWhatChangedSinceTheInstall) {
    const fs::path data = home_ / ".local" / "share";
    const std::vector<std::string> env{"HOME=" + home_.string()};
    const auto files = InstalledFiles(data, image_->package());
    ASSERT_EQ(Exec(book_, {"--install"}, env).status, 0);
    std::ofstream(files[1], std::ios::app) << "NoDisplay=true\n";
    const Result u = Exec(book_, {"--uninstall"}, env);
    EXPECT_EQ(u.status, 0) << u.err;
    EXPECT_NE(u.err.find("kept " + files[1].string() + ": changed since it was installed"),
              std::string::npos)
        << u.err;
    EXPECT_TRUE(fs::exists(files[1]));
    EXPECT_FALSE(fs::exists(files[0]));
    EXPECT_FALSE(fs::exists(files[2]));
}

// A book installed by an earlier reader (under the id it gave the book) is taken away by
// --uninstall, and by --install, so the menu does not show it twice; only what that
// install wrote, and only when its program is this book.
TEST_F(Install, TakesAwayTheSameBookInstalledByAnEarlierReader) {
    const fs::path data = home_ / ".local" / "share";
    const std::vector<std::string> env{"HOME=" + home_.string()};
    const ResourcePackage& package = image_->package();
    const auto book = IdentifyBook(package);
    ASSERT_TRUE(book);
    const std::string old_id =
        LegacyBookApplicationId(book->title, package.index_records(), package.index_keys());
    ASSERT_NE(old_id, book->id);
    // What the earlier reader wrote: the book, the entry, the icon at its own sizes.
    const auto plant = [&] {
        const fs::path program = data / old_id / old_id;
        fs::create_directories(program.parent_path());
        fs::copy_file(book_, program, fs::copy_options::overwrite_existing);
        BookIdentity old = *book;
        old.id = old_id;
        std::vector<DataFile> files{{"applications/" + old_id + ".desktop", {}}};
        const std::string entry = DesktopEntryText(old, program.string());
        files[0].bytes.assign(entry.begin(), entry.end());
        for (const IconPng& icon : IconPngsFromPackage(package)) {
            const std::string n = std::to_string(icon.width);
            files.push_back(
                {"icons/hicolor/" + n + "x" + n + "/apps/" + old_id + ".png", icon.png});
        }
        WriteDataFiles(data, files);
        return files;
    };
    const auto old_files = plant();
    const Result u = Exec(book_, {"--uninstall"}, env);
    EXPECT_EQ(u.status, 0) << u.err;
    EXPECT_NE(u.out.find("removed " + (data / old_files[0].path).string()), std::string::npos)
        << u.out;
    EXPECT_FALSE(fs::exists(data / old_id));
    EXPECT_FALSE(fs::exists(data / old_files[0].path));

    plant();
    const Result i = Exec(book_, {"--install"}, env);
    EXPECT_EQ(i.status, 0) << i.err;
    EXPECT_NE(i.out.find("removed " + (data / old_id / old_id).string()), std::string::npos)
        << i.out;
    EXPECT_FALSE(fs::exists(data / old_id));
    EXPECT_TRUE(fs::exists(data / book->id / book->id));

    // Another book under the old id stays, with everything beside it.
    plant();
    fs::resize_file(data / old_id / old_id, 1000);
    const Result other = Exec(book_, {"--uninstall"}, env);
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_TRUE(fs::exists(data / old_id / old_id));
    EXPECT_TRUE(fs::exists(data / old_files[0].path));
}

#endif

} // namespace
} // namespace vellumo

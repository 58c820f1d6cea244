#include "platform/state_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vellumo {
namespace {

namespace fs = std::filesystem;

class KeyFileStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vellumo-state-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path File() const { return dir_ / "state" / "book.state"; }
    void Write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Every entry of the state folder.
    std::vector<std::string> Entries() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(File().parent_path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(KeyFileStoreTest, ValuesComeBackAsTheyWereSaved) {
    const StateValues values = {
        {"page", "CHAPTER 2.HTM"},
        {"title", "Caf\xC3\xA9 = \"quoted\" \\ back\\slash"},
        {"lines", "one\ntwo\r\nthree\tfour"},
        {"empty", ""},
        {"zoom", "1.25"},
    };
    KeyFileStore store(File());
    EXPECT_EQ(store.Save(values), "");
    KeyFileStore again(File());
    const StateLoad load = again.Load();
    EXPECT_EQ(load.problem, "");
    EXPECT_EQ(load.values, values);
    // The folder is the user's alone, and nothing is left beside the file.
    EXPECT_EQ(fs::status(File().parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_EQ(Entries(), std::vector<std::string>{"book.state"});
}

TEST_F(KeyFileStoreTest, NothingStoredYetIsNoProblem) {
    const StateLoad load = KeyFileStore(File()).Load();
    EXPECT_TRUE(load.values.empty());
    EXPECT_EQ(load.problem, "");
}

TEST_F(KeyFileStoreTest, DamagedFilesAreIgnoredWithAReason) {
    const std::string head = "# Vellumo Reader reading state\n[book]\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no group", "zoom=1.25\n"},
        {"other group", "[other]\nzoom=1.25\n"},
        {"line without =", head + "zoom 1.25\n"},
        {"bad key", head + "zo om=1.25\n"},
        {"empty key", head + "=1.25\n"},
        {"bad escape", head + "title=a\\qb\n"},
        {"escape at the end", head + "title=ab\\\n"},
        {"key twice", head + "zoom=1\nzoom=2\n"},
        {"cut off", head + "zoom=1.2"},
        {"not UTF-8", head + "title=\xFF\xFE\n"},
        {"binary", std::string("\0\0\0\x01", 4)},
        {"empty file", ""},
        {"too large", head + "title=" + std::string(KeyFileStore::kMaxFileSize, 'x') + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(File(), c.text);
        const StateLoad load = KeyFileStore(File()).Load();
        EXPECT_TRUE(load.values.empty());
        EXPECT_NE(load.problem, "");
        EXPECT_NE(load.problem.find(File().string()), std::string::npos) << load.problem;
    }
    // A folder where the file should be is damage too, not a crash.
    fs::remove(File());
    fs::create_directories(File());
    EXPECT_NE(KeyFileStore(File()).Load().problem, "");
}

TEST_F(KeyFileStoreTest, SavingReplacesTheWholeFileAtOnce) {
    KeyFileStore store(File());
    ASSERT_EQ(store.Save({{"page", "ONE.HTM"}, {"zoom", "2"}}), "");
    const auto before = fs::status(File()).type();
    ASSERT_EQ(store.Save({{"page", "TWO.HTM"}}), "");
    EXPECT_EQ(before, fs::file_type::regular);
    EXPECT_EQ(store.Load().values, (StateValues{{"page", "TWO.HTM"}}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"book.state"});
    // A damaged file is simply replaced by the next save.
    Write(File(), "garbage");
    ASSERT_EQ(store.Save({{"page", "THREE.HTM"}}), "");
    EXPECT_EQ(store.Load().values, (StateValues{{"page", "THREE.HTM"}}));
}

TEST_F(KeyFileStoreTest, AFailedSaveKeepsTheOldFileAndLeavesNoTemporaryOne) {
    KeyFileStore store(File());
    ASSERT_EQ(store.Save({{"page", "ONE.HTM"}}), "");
    const std::string old = Read(File());
    // A key that the file cannot hold writes nothing.
    EXPECT_NE(store.Save({{"bad key", "x"}}), "");
    EXPECT_EQ(Read(File()), old);
    // The rename fails: a folder with something in it stands where the file goes.
    KeyFileStore blocked(dir_ / "state" / "taken.state");
    Write(dir_ / "state" / "taken.state" / "inside", "x");
    EXPECT_NE(blocked.Save({{"page", "TWO.HTM"}}), "");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"book.state", "taken.state"}))
        << "a temporary file was left";
    // The folder cannot be made: a file stands in its place.
    EXPECT_NE(KeyFileStore(File() / "below" / "book.state").Save({{"page", "TWO.HTM"}}), "");
    EXPECT_EQ(Read(File()), old);
    // A folder the user cannot write to (root writes anywhere, so only for others).
    if (::geteuid() != 0) {
        fs::permissions(File().parent_path(), fs::perms::owner_read | fs::perms::owner_exec,
                        fs::perm_options::replace);
        EXPECT_NE(store.Save({{"page", "TWO.HTM"}}), "");
        fs::permissions(File().parent_path(), fs::perms::owner_all, fs::perm_options::replace);
        EXPECT_EQ(Read(File()), old);
    }
}

// The state names the pages a user read: private to them whatever the umask, whether
// the folder is made now or was there, and whatever mode the file it replaces had.
TEST_F(KeyFileStoreTest, TheFileIsTheUsersAlone) {
    const mode_t old_umask = ::umask(022);
    KeyFileStore store(File());
    ASSERT_EQ(store.Save({{"page", "ONE.HTM"}}), ""); // the folder made now
    EXPECT_EQ(fs::status(File()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(File().parent_path()).permissions(), fs::perms::owner_all);
    fs::permissions(File(), fs::perms(0644));
    fs::permissions(File().parent_path(), fs::perms(0755));
    ::umask(0);
    ASSERT_EQ(store.Save({{"page", "TWO.HTM"}}), ""); // the folder there already
    EXPECT_EQ(fs::status(File()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    ::umask(old_umask);
}

// A state kept under the older name is moved to the new one once, when nothing is stored
// under the new name; the costly old name is worked out only when an old-style file is
// there at all, and nothing is ever replaced.
TEST_F(KeyFileStoreTest, AStateUnderTheOldNameIsPickedUpOnce) {
    const auto is_old = [](std::string_view name) { return name.starts_with("old-"); };
    int asked = 0;
    const auto old_name = [&] {
        ++asked;
        return std::string("old-mine.state");
    };
    const fs::path folder = File().parent_path();
    // No folder, then no old-style file: nothing happens, and the old name is not asked.
    EXPECT_EQ(AdoptLegacyStateFile(File(), is_old, old_name), std::nullopt);
    Write(folder / "another.state", "x");
    EXPECT_EQ(AdoptLegacyStateFile(File(), is_old, old_name), std::nullopt);
    EXPECT_EQ(asked, 0);
    // Another book's old file only: asked, nothing moved.
    Write(folder / "old-other.state", "other");
    EXPECT_EQ(AdoptLegacyStateFile(File(), is_old, old_name), std::nullopt);
    EXPECT_EQ(asked, 1);
    // This book's: moved, once.
    Write(folder / "old-mine.state", "mine");
    EXPECT_EQ(AdoptLegacyStateFile(File(), is_old, old_name), folder / "old-mine.state");
    EXPECT_EQ(Read(File()), "mine");
    EXPECT_FALSE(fs::exists(folder / "old-mine.state"));
    EXPECT_EQ(Read(folder / "old-other.state"), "other");
    // Stored under the new name already: the old one stays where it is.
    Write(folder / "old-mine.state", "older");
    EXPECT_EQ(AdoptLegacyStateFile(File(), is_old, old_name), std::nullopt);
    EXPECT_EQ(Read(File()), "mine");
    EXPECT_EQ(asked, 2);
}

} // namespace
} // namespace vellumo

// --help of bookpack and of the reader: every option on one line of its own, the same
// options as the manual page lists, and each one the parser takes.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/bookpack/run_program.h"

namespace vellumo {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vellumo-help-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// The options help lists, one per line ("  -o, --output FILE   ..."), each line once.
std::set<std::string> HelpOptions(const std::string& help) {
    std::set<std::string> options;
    std::istringstream lines(help);
    const std::regex option_line(R"(^  (-[a-z], )?(--[a-z-]+)[ =].*)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, option_line)) {
            EXPECT_TRUE(options.insert(m[2]).second) << "listed twice: " << line;
            EXPECT_LE(line.size(), 100U) << line;
        }
    }
    return options;
}

// The options the manual page's OPTIONS section gives a paragraph (.TP) each.
std::set<std::string> ManualOptions(const fs::path& page) {
    const std::string text = test_run::ReadFileText(page);
    const auto from = text.find(".SH OPTIONS");
    const auto to = text.find(".SH", from + 1);
    std::istringstream lines(text.substr(from, to - from));
    std::set<std::string> options;
    bool after_tp = false;
    for (std::string line; std::getline(lines, line);) {
        if (after_tp) {
            // roff writes a hyphen as "\-" (and may leave it plain).
            const std::regex long_option(R"(\\-\\-((?:[a-z]|-|\\-)+))");
            std::smatch m;
            if (std::regex_search(line, m, long_option)) {
                const std::string name = std::regex_replace(m[1].str(), std::regex(R"(\\-)"), "-");
                options.insert("--" + name);
            }
        }
        after_tp = line == ".TP";
    }
    return options;
}

TEST(Help, BookpackListsEveryOptionItTakesAsTheManualDoes) {
    const TempDir dir;
    const auto help = test_run::RunWithEnv(BOOKPACK_PATH, {"--help"}, {}, dir.path);
    ASSERT_EQ(help.status, 0);
    const auto options = HelpOptions(help.out);
    EXPECT_EQ(options, ManualOptions(DOCS_DIR "/bookpack.1"));
    EXPECT_TRUE(options.contains("--deb")) << help.out;
    // Each is one the parser knows (it may want a value or other options with it).
    for (const std::string& o : options) {
        const auto r = test_run::RunWithEnv(BOOKPACK_PATH, {o}, {}, dir.path);
        EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << o << ": " << r.err;
    }
    const auto bogus = test_run::RunWithEnv(BOOKPACK_PATH, {"--bogus"}, {}, dir.path);
    EXPECT_EQ(bogus.status, 2);
    EXPECT_NE(bogus.err.find("unknown option --bogus"), std::string::npos) << bogus.err;
}

#ifdef READER_PATH
TEST(Help, TheReaderListsItsOptionsAsTheManualDoes) {
    const TempDir dir;
    // No display is needed for help.
    const auto help = test_run::RunWithEnv(READER_PATH, {"--help"}, {}, dir.path);
    ASSERT_EQ(help.status, 0) << help.err;
    const auto options = HelpOptions(help.out);
    EXPECT_EQ(options, (std::set<std::string>{"--install", "--replace", "--uninstall", "--help",
                                              "--display"}));
    EXPECT_EQ(options, ManualOptions(DOCS_DIR "/vellumo-reader.1"));
    EXPECT_EQ(test_run::RunWithEnv(READER_PATH, {"-h"}, {}, dir.path).out, help.out);
}
#endif

// Both pages are roff that man formats without a warning.
TEST(Help, ManualPagesFormatCleanly) {
    const TempDir dir;
    for (const char* page : {"bookpack.1", "vellumo-reader.1"}) {
        const auto r = test_run::RunWithEnv("/bin/sh",
                                            {"-c", std::string("MANWIDTH=80 man --warnings -l ") +
                                                       DOCS_DIR "/" + page + " 2>&1 >/dev/null"},
                                            {}, dir.path);
        EXPECT_EQ(r.status, 0) << page;
        EXPECT_EQ(r.out, "") << page;
    }
}

} // namespace
} // namespace vellumo

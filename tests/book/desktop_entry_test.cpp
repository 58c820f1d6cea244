// The .desktop file's text and the icon's PNG, checked with the desktop's own validator
// and with ImageMagick's decoder.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "book/desktop_entry.h"
#include "book/icon_png.h"
#include "platform/base/bytes.h"

namespace vellumo {
namespace {

namespace fs = std::filesystem;

// A fresh directory for one test, removed with all it holds when the object goes out of scope.
// mkdtemp writes the chosen name over the six X's, so the pattern has to be a string of our own;
// path stays empty when it fails.
struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vellumo-desktop-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// The command's standard output and exit status.
std::pair<std::string, int> Shell(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    // A null pipe ends the loop before fread is called, and fread's 0 at the end of the output
    // ends it otherwise.
    for (std::size_t n; p != nullptr && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
        out.append(buf, n);
    }
    // pclose waits for the command, so it comes after the reading. A command that could not be
    // started or was ended by a signal gives -1, which no normal exit status (0 to 255) can equal.
    const int status = p != nullptr ? ::pclose(p) : -1;
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// One input and what each of the two functions must make of it on its own; exec_argument has not
// been through the string escaping as well.
struct Escape {
    const char* text;
    const char* string_value;
    const char* exec_argument;
};

class DesktopEscapes : public ::testing::TestWithParam<Escape> {};

TEST_P(DesktopEscapes, FollowTheKeyFileAndExecRules) {
    EXPECT_EQ(EscapeDesktopString(GetParam().text), GetParam().string_value);
    EXPECT_EQ(QuoteExecArgument(GetParam().text), GetParam().exec_argument);
}

// The two rules differ by row: a leading blank turns into \s only in the string value, while "%"
// is doubled and quotes are added only in the Exec argument. The last row's literals are split
// because a hex escape takes every hex digit after it: "\x81B" would be read as one number.
INSTANTIATE_TEST_SUITE_P(
    Table, DesktopEscapes,
    ::testing::Values(Escape{"/usr/bin/book", "/usr/bin/book", "/usr/bin/book"},
                      Escape{"/home/a b/My Book", "/home/a b/My Book", "\"/home/a b/My Book\""},
                      Escape{" lead", "\\slead", "\" lead\""},
                      Escape{"a\\b", "a\\\\b", "\"a\\\\b\""},
                      Escape{"line\nbreak\ttab\rcr", "line\\nbreak\\ttab\\rcr",
                             "\"line\nbreak\ttab\rcr\""},
                      Escape{"bell\x07 del\x7F", "bell del", "\"bell\x07 del\x7F\""},
                      Escape{"100%", "100%", "100%%"},
                      Escape{"$HOME/`x`/\"q\"", "$HOME/`x`/\"q\"", "\"\\$HOME/\\`x\\`/\\\"q\\\"\""},
                      Escape{"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
                      // C1 controls (the record's bytes 0x81, 0x8D, 0x90 decode to them) go;
                      // U+00A0 and U+0100, on either side of them, stay.
                      Escape{"A\xC2\x81"
                             "B\xC2\x8D"
                             "C\xC2\x90"
                             "D\xC2\x9F\xC2\xA0\xC4\x80",
                             "ABCD\xC2\xA0\xC4\x80",
                             "A\xC2\x81"
                             "B\xC2\x8D"
                             "C\xC2\x90"
                             "D\xC2\x9F\xC2\xA0\xC4\x80"}));

// Awkward titles, authors and paths still make a file the validator accepts, and the
// fields say what was given.
TEST(DesktopEntry, PassesTheValidatorWithAwkwardValues) {
    if (::access("/usr/bin/desktop-file-validate", X_OK) != 0) {
        GTEST_FAIL() << "desktop-file-validate is missing; run scripts/install-deps";
    }
    const TempDir dir;
    // A plain book, one with neither title nor author, and one with blanks, a line break, quotes,
    // "%", "$" and a backslash. The checks after the loop pick them by index, so their order
    // matters.
    const std::vector<std::pair<BookIdentity, std::string>> cases{
        {{"org.vellumo.book.a-little-guide-to-lighthouses-32421afd",
          "A Little Guide to Lighthouses", "Vellumo Sample Press"},
         "/usr/lib/org.vellumo.book.a-little-guide-to-lighthouses-32421afd/book"},
        {{"org.vellumo.book.book-01234567", "", ""}, "/tmp/x"},
        {{"org.vellumo.book.x-01234567", " Caf\xC3\xA9\n\"100%\" \\ ;", "\tMe; You"},
         "/home/a b/$x/100% \"q\"/B\\ook"}};
    for (const auto& [book, exec] : cases) {
        const std::string text = DesktopEntryText(book, exec);
        const fs::path file = dir.path / (book.id + ".desktop");
        // The unnamed stream is closed at the end of this statement, so the whole text is on disk
        // before the validator opens the file.
        std::ofstream(file) << text;
        const auto [out, status] =
            Shell("/usr/bin/desktop-file-validate '" + file.string() + "' 2>&1");
        EXPECT_EQ(status, 0) << out << text;
        // The validator can print warnings and still exit with 0, so its output, standard error
        // included, must be empty too.
        EXPECT_EQ(out, "") << text;
        EXPECT_NE(text.find("\nIcon=" + book.id + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nStartupWMClass=" + book.id + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nCategories=Education;Literature;\n"), std::string::npos) << text;
    }
    // The whole text once, which also pins the order of the keys; the loop only looks for single
    // lines.
    EXPECT_EQ(DesktopEntryText(cases[0].first, cases[0].second),
              "[Desktop Entry]\nType=Application\nVersion=1.4\n"
              "Name=A Little Guide to Lighthouses\nComment=Vellumo Sample Press\n"
              "Exec=/usr/lib/org.vellumo.book.a-little-guide-to-lighthouses-32421afd/book\n"
              "Icon=org.vellumo.book.a-little-guide-to-lighthouses-32421afd\nTerminal=false\n"
              "Categories=Education;Literature;\n"
              "StartupWMClass=org.vellumo.book.a-little-guide-to-lighthouses-32421afd\n");
    // An empty title gets a stand-by name, whereas an empty author drops the Comment line
    // altogether.
    const std::string blank = DesktopEntryText(cases[1].first, cases[1].second);
    EXPECT_NE(blank.find("\nName=Untitled book\n"), std::string::npos);
    EXPECT_EQ(blank.find("Comment="), std::string::npos);
    // A path with "%" goes to the program through the shell (see the launch test).
    EXPECT_NE(DesktopEntryText(cases[2].first, cases[2].second)
                  .find("\nExec=/bin/sh -c \"exec \\\\\"\\\\$0\\\\\"\" \"/home/a b/\\\\$x/100%% "
                        "\\\\\"q\\\\\"/B\\\\\\\\ook\"\n"),
              std::string::npos)
        << DesktopEntryText(cases[2].first, cases[2].second);
    // No C1 control reaches the Name or the Comment.
    const std::string c1 = DesktopEntryText(
        {"org.vellumo.book.x-0", "Lamp\xC2\x81 oil\xC2\x8D", "By\xC2\x90 me"}, "/b");
    EXPECT_NE(c1.find("\nName=Lamp oil\n"), std::string::npos) << c1;
    EXPECT_NE(c1.find("\nComment=By me\n"), std::string::npos) << c1;
}

// Icon images of every depth, each with pixels that show its rule, against what
// ImageMagick reads from the PNG.
std::vector<std::uint8_t> Dib(std::uint16_t bpp, const std::vector<std::uint32_t>& palette,
                              const std::vector<std::uint8_t>& xor_rows,
                              const std::vector<std::uint8_t>& and_rows) {
    std::vector<std::uint8_t> b;
    LeWriter w(b);
    w.u32(40);
    w.u32(2);
    w.u32(4); // 2 x 2, XOR and AND
    w.u16(1);
    w.u16(bpp);
    w.u32(0);
    w.u32(0);
    w.u32(0);
    w.u32(0);
    // The number of palette entries tells the decoder where the pixel rows begin: the 4-bit case
    // has three entries, not the sixteen its depth allows.
    w.u32(static_cast<std::uint32_t>(palette.size()));
    w.u32(0);
    // Little-endian order puts blue first, as the format wants: 0x112233 is stored as 33 22 11 00
    // and comes out as #112233.
    for (const std::uint32_t c : palette) {
        w.u32(c);
    }
    // Rows are taken as given, so callers pass them bottom row first and already padded to four
    // bytes.
    b.insert(b.end(), xor_rows.begin(), xor_rows.end());
    b.insert(b.end(), and_rows.begin(), and_rows.end());
    return b;
}

struct IconCase {
    const char* what;
    std::vector<std::uint8_t> image;
    const char*
        pixels; // ImageMagick's txt: colours, top-left, top-right, bottom-left, bottom-right
};

TEST(IconPng, DecodesEveryDepthAndItsTransparency) {
    // AND rows (bottom row first, 4 bytes each): bottom-right transparent.
    const std::vector<std::uint8_t> mask{0x40, 0, 0, 0, 0, 0, 0, 0};
    // In the 1-bit case the first row, 0x80, is the bottom one: white, then black. The mask's 0x40
    // sets the second pixel's bit, so that black gets alpha 00. A masked pixel keeps its colour,
    // as in #06050400. With 32 bits the alpha bytes count if one of them is not zero; when all are
    // zero the mask decides, or the icon would vanish.
    const std::vector<IconCase> cases{
        {"1 bit", Dib(1, {0x000000, 0xFFFFFF}, {0x80, 0, 0, 0, 0x40, 0, 0, 0}, mask),
         "#000000FF #FFFFFFFF #FFFFFFFF #00000000"},
        {"4 bits", Dib(4, {0x0000FF, 0x00FF00, 0xFF0000}, {0x12, 0, 0, 0, 0x01, 0, 0, 0}, mask),
         "#0000FFFF #00FF00FF #00FF00FF #FF000000"},
        {"8 bits", Dib(8, {0x112233, 0x445566}, {0, 1, 0, 0, 1, 0, 0, 0}, mask),
         "#445566FF #112233FF #112233FF #44556600"},
        {"24 bits", Dib(24, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}, mask),
         "#090807FF #0C0B0AFF #030201FF #06050400"},
        {"32 bits with alpha",
         Dib(32, {}, {1, 2, 3, 0x80, 4, 5, 6, 0xFF, 7, 8, 9, 0, 10, 11, 12, 0x10}, {}),
         "#09080700 #0C0B0A10 #03020180 #060504FF"},
        {"32 bits, alpha all zero",
         Dib(32, {}, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}, mask),
         "#090807FF #0C0B0AFF #030201FF #06050400"}};
    const TempDir dir;
    for (const IconCase& c : cases) {
        const auto png = IconImageToPng(c.image);
        ASSERT_TRUE(png.has_value()) << c.what;
        EXPECT_EQ(png->width, 2U);
        const fs::path file = dir.path / "icon.png";
        // Each case overwrites the same file, and the stream is closed here before convert reads
        // it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->png.data()),
                   static_cast<std::streamsize>(png->png.size()));
        // Sorted by place, one colour each.
        const auto [out, status] =
            Shell("/usr/bin/convert '" + file.string() +
                  "' -depth 8 txt:- | sed -n 's/.*\\(#[0-9A-F]\\{8\\}\\).*/\\1/p' | "
                  "paste -sd' '");
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_EQ(out, std::string(c.pixels) + "\n") << c.what;
    }
    // One byte short of the 40-byte header.
    EXPECT_FALSE(IconImageToPng(std::vector<std::uint8_t>(39, 0)).has_value());
    auto truncated = cases[3].image;
    // The 24-bit image needs 16 bytes of colour rows after its header; 10 are left.
    truncated.resize(40 + 10);
    EXPECT_FALSE(IconImageToPng(truncated).has_value());
    // The rows use index 1, but the palette has only entry 0.
    auto bad_index = Dib(8, {0x112233}, {0, 1, 0, 0, 1, 0, 0, 0}, mask);
    EXPECT_FALSE(IconImageToPng(bad_index).has_value());
}

TEST(IconPng, TakesEverySquareSizeOfAnIcoOnce) {
    const auto small = Dib(24, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}, {});
    // Every byte is 9, alpha included, so these pixels are told apart from those of the 24-bit
    // image.
    const auto deeper = Dib(32, {}, std::vector<std::uint8_t>(16, 9), {});
    std::vector<std::uint8_t> ico;
    LeWriter w(ico);
    w.u16(0);
    w.u16(1);
    w.u16(3);
    // The first image follows the 6-byte header and three 16-byte directory entries, at 54. Each
    // image is 40 + 16 = 56 bytes, so the others start at 110 and 166.
    std::uint32_t at = 6 + 3 * 16;
    for (const auto* image : {&small, &deeper, &small}) {
        ico.insert(ico.end(), {2, 2, 0, 0});
        w.u16(1);
        w.u16(image == &small ? 24 : 32);
        w.u32(static_cast<std::uint32_t>(image->size()));
        w.u32(at);
        at += static_cast<std::uint32_t>(image->size());
    }
    // The same order as in the directory, or the offsets written there would point at the wrong
    // images.
    for (const auto* image : {&small, &deeper, &small}) {
        ico.insert(ico.end(), image->begin(), image->end());
    }
    const auto pngs = IconPngsFromIco(ico);
    // Three images of 2 x 2 give one PNG, made from the 32-bit image. It stands between the two
    // 24-bit ones, so taking simply the first or the last would fail.
    ASSERT_EQ(pngs.size(), 1U);
    EXPECT_EQ(pngs[0].png, IconImageToPng(deeper)->png);
}

} // namespace
} // namespace vellumo

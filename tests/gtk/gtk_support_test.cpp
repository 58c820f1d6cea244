// The display-free parts of the GTK backend: executable paths, DIB file headers and
// access-key captions.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/gtk/dib.h"
#include "platform/gtk/executable_path.h"
#include "platform/gtk/mnemonic.h"

namespace vellumo::gtk {
namespace {

// Runs tables of inputs through pure helpers and compares the results with values written out by
// hand. The DIB tests start from InfoHeader, a zeroed header with a few fields set, and grow or
// damage it before BmpFileFromDib sees it; Le32At then reads numbers back out of the finished
// file. The tests share no state, so their order does not matter.
TEST(SplitExecutablePath, DirectoryWithoutTrailingSlashAndNameWithoutExtension) {
    struct Case {
        const char* path;
        const char* directory;
        const char* base;
    };
    // The name starts after the last slash and loses its last dot and what follows, so
    // My.Great.Book gives My.Great, but a dot in first place starts no extension. Slashes before
    // the name go, except that the root stays "/"; a doubled slash further up is kept.
    const Case cases[] = {
        {"/opt/books/Book.exe", "/opt/books", "Book"},
        {"/opt/books/BOOK.EXE", "/opt/books", "BOOK"},
        {"/opt/books/book", "/opt/books", "book"},
        {"/Book", "/", "Book"},
        {"/opt/my books/My.Great.Book", "/opt/my books", "My.Great"},
        {"/opt/books/.hidden", "/opt/books", ".hidden"},
        {"/opt//books//Book.exe", "/opt//books", "Book"},
        {"Book.exe", ".", "Book"},
        {"./Book", ".", "Book"},
    };
    for (const auto& c : cases) {
        const ExecutablePath p = SplitExecutablePath(c.path);
        EXPECT_EQ(p.directory, c.directory) << c.path;
        EXPECT_EQ(p.base_name, c.base) << c.path;
    }
}

TEST(RunningExecutablePath, IsThisTestProgram) {
    const std::string path = RunningExecutablePath("ignored");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // Ties the test to the name its program is built under: renaming the program breaks this line.
    EXPECT_EQ(SplitExecutablePath(path).base_name, "gtk_support_test");
}

std::vector<std::uint8_t> InfoHeader(std::uint32_t size, std::uint16_t bits,
                                     std::uint32_t compression, std::uint32_t used) {
    std::vector<std::uint8_t> h(size, 0);
    LeWriter w(h);
    w.patch_u32(0, size);
    if (size == 12) {
        // A 12-byte header has its bit count at offset 10, the longer ones at 14. One byte is
        // stored, so bits must stay below 256.
        h[10] = static_cast<std::uint8_t>(bits);
    } else {
        h[14] = static_cast<std::uint8_t>(bits);
        w.patch_u32(16, compression);
        // This write reaches byte 35, so a size other than 12 has to be at least 36.
        w.patch_u32(32, used);
    }
    return h;
}

std::uint32_t Le32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return LeReader(b).u32(at).value();
}

TEST(BmpFileFromDib, PixelOffsetCountsHeaderMasksAndColourTable) {
    struct Case {
        const char* what;
        std::uint32_t header;
        std::uint16_t bits;
        std::uint32_t compression;
        std::uint32_t used;
        // A full table has 2^bits entries of 4 bytes, or of 3 after the 12-byte header: 8 bits
        // give 40 + 1024 = 1064, which is 1078 in the file. Compression 3 adds three 4-byte masks
        // after a 40-byte header but none after the 124-byte one, which holds them itself.
        std::uint32_t pixels_at; // from the start of the DIB
    };
    const Case cases[] = {
        {"24-bit, no table", 40, 24, 0, 0, 40},
        {"8-bit, full table", 40, 8, 0, 0, 40 + 256 * 4},
        {"8-bit, 16 colours used", 40, 8, 0, 16, 40 + 16 * 4},
        {"4-bit, full table", 40, 4, 0, 0, 40 + 16 * 4},
        {"1-bit, full table", 40, 1, 0, 0, 40 + 2 * 4},
        {"16-bit bit fields", 40, 16, 3, 0, 40 + 12},
        {"32-bit with V5 header", 124, 32, 3, 0, 124},
        {"core header, 8-bit", 12, 8, 0, 0, 12 + 256 * 3},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> dib = InfoHeader(c.header, c.bits, c.compression, c.used);
        dib.resize(c.pixels_at + 4, 0x5A);
        const auto file = BmpFileFromDib(dib);
        ASSERT_TRUE(file) << c.what;
        ASSERT_EQ(file->size(), dib.size() + 14) << c.what;
        EXPECT_EQ((*file)[0], 'B') << c.what;
        EXPECT_EQ((*file)[1], 'M') << c.what;
        EXPECT_EQ(Le32At(*file, 2), file->size()) << c.what;
        EXPECT_EQ(Le32At(*file, 6), 0u) << c.what;
        EXPECT_EQ(Le32At(*file, 10), 14 + c.pixels_at) << c.what;
        EXPECT_TRUE(std::equal(dib.begin(), dib.end(), file->begin() + 14)) << c.what;
    }
}

TEST(BmpFileFromDib, RefusesHeadersThatDoNotFitTheBytes) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> dib;
    };
    std::vector<std::uint8_t> table_cut = InfoHeader(40, 8, 0, 0);
    table_cut.resize(40 + 100);
    std::vector<std::uint8_t> huge_used = InfoHeader(40, 8, 0, 0xFFFFFFFF);
    // In 32 bits the count times 4 wraps to 0xFFFFFFFC, and adding 40 wraps to 36, which would
    // seem to fit these 64 bytes.
    huge_used.resize(64);
    std::vector<std::uint8_t> header_past_end = InfoHeader(40, 24, 0, 0);
    header_past_end[0] = 200;
    std::vector<std::uint8_t> odd_header = InfoHeader(40, 24, 0, 0);
    odd_header[0] = 20;
    const Case cases[] = {
        {"empty", {}},
        {"too short for any header", std::vector<std::uint8_t>(11, 0)},
        {"header size past the end", header_past_end},
        {"header between core and info sizes", odd_header},
        {"zero bits per pixel", InfoHeader(40, 0, 0, 0)},
        {"colour table cut short", table_cut},
        {"colour count beyond the bytes", huge_used},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(BmpFileFromDib(c.dib)) << c.what;
}

TEST(MnemonicFromCaption, AmpersandsBecomeUnderscores) {
    // A doubled ampersand is a literal one, and a literal underscore has to be doubled so that it
    // is not taken for the mark.
    const std::pair<const char*, const char*> cases[] = {
        {"&Close", "_Close"},
        {"Cl&ose", "Cl_ose"},
        {"Fish && Chips", "Fish & Chips"},
        {"&&Close", "&Close"},
        {"snake_case", "snake__case"},
        {"&A&B", "_AB"}, // only the first mark counts
        {"Trailing&", "Trailing"},
        {"&_x", "__x"}, // a marked underscore cannot be a mnemonic
        {"", ""},
        {"Plain", "Plain"},
    };
    for (const auto& [caption, mnemonic] : cases)
        EXPECT_EQ(MnemonicFromCaption(caption), mnemonic) << caption;
}

} // namespace
} // namespace vellumo::gtk

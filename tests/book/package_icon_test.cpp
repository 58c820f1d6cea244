/*
 * Checks that a single icon image, either a DIB or a PNG, is wrapped into a one-image .ico file,
 * and that unusable input gives an empty result. Small builders make just enough of each format:
 * headers with real sizes and zeros where pixels would be. The accepted cases are then compared
 * with the expected directory bytes, field by field, and with the image itself, which must follow
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "book/package_icon.h"
#include "platform/base/bytes.h"

namespace vellumo {
namespace {

// A BITMAPINFOHEADER's first fields (planes left 0), cut or padded to size bytes.
std::vector<std::uint8_t> Dib(std::uint32_t header, std::uint32_t width, std::uint32_t height,
                              std::uint16_t bits, std::size_t size) {
    std::vector<std::uint8_t> b;
    LeWriter w(b);
    w.u32(header);
    w.u32(width);
    w.u32(height);
    w.u16(0);
    w.u16(bits);
    // The fields above take 16 bytes; the rest is zeros up to the wanted size, which may be
    // smaller than the header claims.
    b.resize(size, 0);
    return b;
}

std::vector<std::uint8_t> Png(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                   0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    LeWriter w(b);
    w.be32(width);
    w.be32(height);
    // IHDR's data is 13 bytes, 8 of them the width and height. These zeros stand for the other 5
    // and the 4-byte checksum.
    w.zeros(9);
    return b;
}

std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(IconFileFromImage, WrapsOneImageInAnIconDirectory) {
    // A DIB's height counts the colour rows and the mask rows, so a 32 x 32 icon says 64 and the
    // directory must say 32. A directory size is one byte, so 256 is written as 0.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
        std::uint8_t width, height;
        std::uint16_t bits;
    } cases[] = {
        {"32 x 32, 256 colours", Dib(40, 32, 64, 8, 40 + 1024 + 1024 + 128), 32, 32, 8},
        {"16 x 16, 32 bits", Dib(40, 16, 32, 32, 40 + 1024 + 64), 16, 16, 32},
        {"256 x 256 is written as 0", Dib(40, 256, 512, 32, 40 + 16), 0, 0, 32},
        {"PNG image", Png(48, 48), 48, 48, 32},
    };
    for (const auto& c : cases) {
        const auto file = IconFileFromImage(Bytes(c.image.data(), c.image.size()));
        // 22 is the 6-byte header plus one 16-byte entry, and so also the offset at which the
        // image starts.
        ASSERT_EQ(file.size(), 22 + c.image.size()) << c.what;
        const std::uint8_t directory[] = {0, 0, 1, 0, 1, 0, c.width, c.height, 0, 0, 1, 0};
        EXPECT_EQ(std::memcmp(file.data(), directory, sizeof directory), 0) << c.what;
        const LeReader in(Bytes(file.data(), file.size()));
        EXPECT_EQ(in.u16(12), c.bits) << c.what;
        EXPECT_EQ(in.u32(14), c.image.size()) << c.what;
        EXPECT_EQ(in.u32(18), 22u) << c.what;
        EXPECT_TRUE(std::equal(c.image.begin(), c.image.end(), file.begin() + 22)) << c.what;
    }
}

TEST(IconFileFromImage, RefusesWhatIsNoIconImage) {
    // Each case misses one condition: a height of 1 halves to no rows at all, and a PNG cut to 20
    // bytes ends between its width and its height.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
    } cases[] = {
        {"empty", {}},
        {"shorter than a header", Dib(40, 32, 64, 8, 39)},
        {"header size below 40", Dib(12, 32, 64, 8, 100)},
        {"header larger than the data", Dib(124, 32, 64, 8, 100)},
        {"zero width", Dib(40, 0, 64, 8, 100)},
        {"height of one row only", Dib(40, 32, 1, 8, 100)},
        {"truncated PNG", Truncated(Png(32, 32), 20)},
        {"PNG of zero size", Png(0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(IconFileFromImage(Bytes(c.image.data(), c.image.size())).empty()) << c.what;
}

} // namespace
} // namespace vellumo

/*
 * Checks how IconFileFromImage puts the 22 bytes of a one-image icon file before a bare bitmap or
 * a PNG, and that it answers unusable input with an empty result. Dib, Png and Truncated build the
 * input in memory, and two tables of cases feed it in. The pixel bytes stay zero, since the
 * expected results depend on headers and sizes alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "reader/package_icon.h"

namespace vellumo {
namespace {

// The numbers go in little-endian. The last parameter is the length of the whole buffer and need
// not match what the header promises, which is how the short and oversized cases are made.
std::vector<std::uint8_t> Dib(std::uint32_t header, std::uint32_t width, std::uint32_t height,
                              std::uint16_t bits, std::size_t size) {
    std::vector<std::uint8_t> b(size, 0);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4 && at + i < b.size(); ++i)
            b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, header);
    put(4, width);
    put(8, height);
    if (b.size() > 15) {
        b[14] = static_cast<std::uint8_t>(bits);
        b[15] = static_cast<std::uint8_t>(bits >> 8);
    }
    return b;
}

std::vector<std::uint8_t> Png(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                   0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<std::uint8_t>(v >> shift));
    // Nine zeros stand for the last five bytes of IHDR and its four-byte checksum.
    b.resize(b.size() + 9, 0);
    return b;
}

std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// A bitmap's height counts colour and mask rows together, so 64 gives an icon 32 high. A side of
// 256 does not fit its one-byte field and is stored as 0. The PNG entry says 32 bits although
// Png() leaves the depth byte zero.
TEST(IconFileFromImage, WrapsOneImageInAnIconDirectory) {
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
        ASSERT_EQ(file.size(), 22 + c.image.size()) << c.what;
        const std::uint8_t directory[] = {0, 0, 1, 0, 1, 0, c.width, c.height, 0, 0, 1, 0};
        EXPECT_EQ(std::memcmp(file.data(), directory, sizeof directory), 0) << c.what;
        EXPECT_EQ(file[12] | file[13] << 8, c.bits) << c.what;
        const std::uint32_t size =
            file[14] | file[15] << 8 | file[16] << 16 | static_cast<std::uint32_t>(file[17]) << 24;
        EXPECT_EQ(size, c.image.size()) << c.what;
        EXPECT_EQ(file[18] | file[19] << 8 | file[20] << 16 | file[21] << 24, 22) << c.what;
        EXPECT_TRUE(std::equal(c.image.begin(), c.image.end(), file.begin() + 22)) << c.what;
    }
}

// A height of 1 halves to no rows at all. Cut to 20 bytes, the PNG ends after its width.
TEST(IconFileFromImage, RefusesWhatIsNoIconImage) {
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

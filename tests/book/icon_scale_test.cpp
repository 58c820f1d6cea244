// The icon's scaling to the desktop's sizes: no fringes from transparent pixels, averages
// where it shrinks, no ringing past the colours it had, and the book's own images kept.

#include <gtest/gtest.h>

#include <cstdlib>

#include "book/icon_png.h"
#include "book/icon_scale.h"

namespace vellumo {
namespace {

RgbaImage Fill(std::uint32_t w, std::uint32_t h, const auto& pixel) {
    RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::array<std::uint8_t, 4> p = pixel(x, y);
            std::copy(p.begin(), p.end(), image.pixels.begin() + (std::size_t{y} * w + x) * 4);
        }
    }
    return image;
}

std::array<std::uint8_t, 4> At(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(ScaleRgba, KeepsAFlatColourFlatAtEverySize) {
    const RgbaImage teal = Fill(32, 32, [](auto, auto) {
        return std::array<std::uint8_t, 4>{0, 128, 128, 255};
    });
    for (const std::uint32_t size : {16U, 24U, 48U, 256U}) {
        const RgbaImage out = ScaleRgba(teal, size, size);
        ASSERT_EQ(out.pixels.size(), std::size_t{size} * size * 4);
        for (std::uint32_t y = 0; y < size; ++y) {
            for (std::uint32_t x = 0; x < size; ++x) {
                ASSERT_EQ(At(out, x, y), (std::array<std::uint8_t, 4>{0, 128, 128, 255}))
                    << size << " at " << x << "," << y;
            }
        }
    }
}

// Transparent pixels carry whatever colour the artist left in them (here red): scaled on
// premultiplied alpha, none of it shows at the edge of the opaque blue.
TEST(ScaleRgba, TransparentPixelsLendNoColour) {
    const RgbaImage half = Fill(16, 16, [](std::uint32_t x, auto) {
        return x < 8 ? std::array<std::uint8_t, 4>{255, 0, 0, 0}
                     : std::array<std::uint8_t, 4>{0, 0, 255, 255};
    });
    for (const std::uint32_t size : {12U, 48U}) {
        const RgbaImage out = ScaleRgba(half, size, size);
        for (std::uint32_t x = 0; x < size; ++x) {
            const auto p = At(out, x, size / 2);
            if (p[3] > 0) {
                EXPECT_LE(p[0], 1) << size << " at " << x << ": red from transparent pixels";
                EXPECT_GE(p[2], 254) << size << " at " << x;
            }
        }
        EXPECT_EQ(At(out, 0, 0)[3], 0) << size;
        EXPECT_EQ(At(out, size - 1, 0)[3], 255) << size;
    }
}

// Shrinking a one-pixel checkerboard to half averages it to grey rather than picking
// pixels (which would give black or white, or moire).
TEST(ScaleRgba, ShrinkingAverages) {
    const RgbaImage checks = Fill(64, 64, [](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t v = (x + y) % 2 ? 255 : 0;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
    const RgbaImage out = ScaleRgba(checks, 16, 16);
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            EXPECT_NEAR(At(out, x, y)[0], 128, 6) << x << "," << y;
        }
    }
}

// Enlarging a hard edge keeps it in place and within the two colours' range.
TEST(ScaleRgba, EnlargingKeepsEdgesWhereTheyWere) {
    const RgbaImage edge = Fill(8, 8, [](std::uint32_t x, auto) {
        const std::uint8_t v = x < 4 ? 40 : 200;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
    const RgbaImage out = ScaleRgba(edge, 64, 64);
    EXPECT_EQ(At(out, 0, 32)[0], 40);
    EXPECT_EQ(At(out, 63, 32)[0], 200);
    EXPECT_LT(At(out, 28, 32)[0], 120); // left of the middle: the dark side
    EXPECT_GT(At(out, 35, 32)[0], 120); // right of it: the light side
    for (std::uint32_t x = 1; x < 64; ++x) {
        EXPECT_GE(At(out, x, 32)[0] + 3, At(out, x - 1, 32)[0]) << x << ": rings back";
    }
}

IconPng Dib(std::uint32_t side, std::uint8_t grey) {
    RgbaImage image = Fill(side, side, [&](auto, auto) {
        return std::array<std::uint8_t, 4>{grey, grey, grey, 255};
    });
    return {side, side, EncodePng(side, side, image.pixels), image.pixels};
}

TEST(DesktopIconSet, KeepsTheBooksOwnSizesAndScalesTheRestFromTheNearestAbove) {
    // A 16 and a 48 of different greys, and a PNG of 256 passed through as it was.
    IconPng png256{256, 256, {1, 2, 3}, {}};
    const std::vector<IconPng> icons{Dib(16, 10), Dib(48, 90), png256};
    const std::vector<IconPng> set = DesktopIconSet(icons);
    ASSERT_EQ(set.size(), kDesktopIconSizes.size());
    for (std::size_t i = 0; i < set.size(); ++i) {
        EXPECT_EQ(set[i].width, kDesktopIconSizes[i]);
        EXPECT_EQ(set[i].height, kDesktopIconSizes[i]);
    }
    EXPECT_EQ(set[0].png, icons[0].png); // 16: its own
    EXPECT_EQ(set[3].png, icons[1].png); // 48: its own
    EXPECT_EQ(set[6].png, png256.png);   // 256: its own, not decoded
    // 24 and 32 shrink from the 48; 64 and 128 grow from it (the largest decoded).
    for (const std::size_t i : {1U, 2U, 4U, 5U}) {
        EXPECT_EQ(At({set[i].width, set[i].height, set[i].rgba}, 0, 0)[0], 90) << set[i].width;
    }
    EXPECT_TRUE(DesktopIconSet({}).empty());
    // Only a PNG: only its own size.
    EXPECT_EQ(DesktopIconSet({png256}).size(), 1U);
}

} // namespace
} // namespace vellumo

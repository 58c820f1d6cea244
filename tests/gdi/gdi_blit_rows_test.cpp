// The row-at-a-time raster operations of BitBlt against the per-pixel truth table, on
// random bitmaps of small and odd sizes, clipped, converted and overlapping.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "tests/gdi/gdi_fixture.h"

namespace vellumo::gdi::test {
namespace {

constexpr COLORREF kKey = RGB(0x10, 0x20, 0x30);

// Every rop with a row path, and two without one, which must give the same result too.
const DWORD kRops[] = {SRCCOPY,   NOTSRCCOPY, SRCAND,  SRCINVERT,  SRCPAINT,  BLACKNESS,
                       WHITENESS, DSTINVERT,  PATCOPY, 0x00440328, 0x00B8074A};

struct Geometry {
    const char* name;
    int dw, dh; // destination size
    int sw, sh; // source size
    int x, y, w, h, sx, sy;
};

const Geometry kGeometries[] = {
    {"1x1", 1, 1, 1, 1, 0, 0, 1, 1, 0, 0},
    {"32x32 whole", 32, 32, 32, 32, 0, 0, 32, 32, 0, 0},
    {"odd widths", 17, 9, 13, 11, 2, 1, 11, 7, 1, 3},
    {"one wide column", 1, 33, 5, 40, 0, 0, 1, 33, 4, 6},
    {"clipped at the destination's far sides", 10, 8, 20, 20, 6, 5, 9, 9, 0, 0},
    {"clipped at the destination's near sides", 10, 8, 20, 20, -3, -2, 9, 9, 4, 4},
    {"clipped by the source", 20, 20, 7, 5, 1, 1, 15, 15, -2, -1},
    {"clipped to nothing", 8, 8, 8, 8, 9, 0, 4, 4, 0, 0},
    {"far outside both", 8, 8, 8, 8, -2000000000, 3, 4, 4, 2000000000, 0},
};

std::uint32_t RandomPixel(std::mt19937& rng, bool monochrome) {
    if (monochrome)
        return rng() & 1;
    switch (rng() % 8) {
    case 0:
        return detail::ToPixel(kKey); // the source's background, for the colour to mono conversion
    case 1:
        return detail::ToPixel(kKey) | 0x7F000000; // the key with a stray high byte
    case 2:
        return rng(); // a stray high byte, as a host writing through the view may leave
    default:
        return rng() & 0x00FFFFFF;
    }
}

void FillRandom(HBITMAP bitmap, std::mt19937& rng) {
    BitmapView view = GetBitmapPixels(bitmap);
    for (auto& pixel : view.pixels)
        pixel = RandomPixel(rng, view.monochrome);
}

std::vector<std::uint32_t> Raw(HBITMAP bitmap) {
    BitmapView view = GetBitmapPixels(bitmap);
    return {view.pixels.begin(), view.pixels.end()};
}

void SetColours(HDC dc) {
    SetBkColor(dc, kKey);
    SetTextColor(dc, RGB(0xC0, 0x0F, 0xEE));
}

using BlitFn = BOOL (*)(HDC, int, int, int, int, HDC, int, int, DWORD);

// Two bitmaps, blitted from one to the other; the result of the destination.
std::vector<std::uint32_t> TwoBitmaps(BlitFn blit, const Geometry& g, DWORD rop, bool src_mono,
                                      bool dst_mono, unsigned seed) {
    std::mt19937 rng(seed);
    Surface src(g.sw, g.sh, src_mono), dst(g.dw, g.dh, dst_mono);
    FillRandom(src.bitmap(), rng);
    FillRandom(dst.bitmap(), rng);
    SetColours(src.dc());
    SetColours(dst.dc());
    SetBkColor(dst.dc(), RGB(0x5A, 0x6B, 0x7C)); // so that the two contexts differ
    EXPECT_EQ(blit(dst.dc(), g.x, g.y, g.w, g.h, src.dc(), g.sx, g.sy, rop), 1);
    return Raw(dst.bitmap());
}

std::string Describe(const Geometry& g, DWORD rop, bool src_mono, bool dst_mono) {
    return std::string(g.name) + ", rop " + std::to_string(rop >> 16) + ", " +
           (src_mono ? "mono" : "colour") + " to " + (dst_mono ? "mono" : "colour");
}

TEST(GdiBlitRows, MatchTheTruthTableBetweenTwoBitmaps) {
    unsigned seed = 1;
    for (const Geometry& g : kGeometries)
        for (DWORD rop : kRops)
            for (bool src_mono : {false, true})
                for (bool dst_mono : {false, true}) {
                    ++seed;
                    EXPECT_EQ(
                        TwoBitmaps(&BitBlt, g, rop, src_mono, dst_mono, seed),
                        TwoBitmaps(&detail::BitBltTruthTable, g, rop, src_mono, dst_mono, seed))
                        << Describe(g, rop, src_mono, dst_mono);
                }
}

struct Shift {
    const char* name;
    int x, y, sx, sy, w, h;
};

// Copies within one bitmap, in every direction and in place.
const Shift kShifts[] = {
    {"down and right", 3, 2, 0, 0, 12, 9}, {"up and left", 0, 0, 3, 2, 12, 9},
    {"down and left", 0, 4, 5, 0, 10, 8},  {"up and right", 5, 0, 0, 4, 10, 8},
    {"right by one", 1, 0, 0, 0, 14, 11},  {"left by one", 0, 0, 1, 0, 14, 11},
    {"down by one", 0, 1, 0, 0, 15, 10},   {"up by one", 0, 0, 0, 1, 15, 10},
    {"in place", 2, 2, 2, 2, 9, 7},        {"clipped past the corner", 6, 5, -4, -3, 20, 20},
};

std::vector<std::uint32_t> OneBitmap(BlitFn blit, const Shift& s, DWORD rop, bool mono,
                                     unsigned seed) {
    std::mt19937 rng(seed);
    Surface surface(15, 11, mono);
    FillRandom(surface.bitmap(), rng);
    SetColours(surface.dc());
    EXPECT_EQ(blit(surface.dc(), s.x, s.y, s.w, s.h, surface.dc(), s.sx, s.sy, rop), 1);
    return Raw(surface.bitmap());
}

TEST(GdiBlitRows, MatchTheTruthTableWithinOneBitmap) {
    unsigned seed = 1000;
    for (const Shift& s : kShifts)
        for (DWORD rop : kRops)
            for (bool mono : {false, true}) {
                ++seed;
                EXPECT_EQ(OneBitmap(&BitBlt, s, rop, mono, seed),
                          OneBitmap(&detail::BitBltTruthTable, s, rop, mono, seed))
                    << s.name << ", rop " << (rop >> 16) << (mono ? ", mono" : ", colour");
            }
}

// The cross-check above would pass if both paths wrote nothing; a shifted copy within one
// bitmap must move the pixels themselves.
TEST(GdiBlitRows, OverlappingCopyMovesTheOriginalPixels) {
    Surface surface(6, 1);
    const COLORREF row[] = {RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0),
                            RGB(4, 0, 0), RGB(5, 0, 0), RGB(6, 0, 0)};
    for (int x = 0; x < 6; ++x)
        SetPixel(surface.dc(), x, 0, row[x]);
    ASSERT_EQ(BitBlt(surface.dc(), 2, 0, 4, 1, surface.dc(), 0, 0, SRCCOPY), 1);
    EXPECT_EQ(surface.Pixels(),
              (std::vector<COLORREF>{row[0], row[1], row[0], row[1], row[2], row[3]}));
    ASSERT_EQ(BitBlt(surface.dc(), 0, 0, 4, 1, surface.dc(), 2, 0, SRCCOPY), 1);
    EXPECT_EQ(surface.Pixels(),
              (std::vector<COLORREF>{row[0], row[1], row[2], row[3], row[2], row[3]}));
}

} // namespace
} // namespace vellumo::gdi::test

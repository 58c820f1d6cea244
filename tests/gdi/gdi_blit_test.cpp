// Raster operations, colour/monochrome conversions, clipping and overlap.
#include <climits>
#include <string>
#include <string_view>

#include "tests/gdi/gdi_fixture.h"

namespace vellumo::gdi::test {
namespace {

// Checks BitBlt against results worked out in the tests themselves: raster operations on colour
// and one-bit surfaces, conversion between the two, clipping, overlap and null sources. Each test
// builds its own small surfaces, blits through their device contexts and compares the pixels read
// back, so the tests share only the constants and the Number helper. The last test chains the same
// operations through memory contexts into a colour-keyed copy, and so depends on the conversion
// rules that the earlier tests check one at a time.
constexpr COLORREF kS = RGB(0x12, 0xF0, 0x5A);
// Green and blue are bitwise complements of those in kS, so only red tells some operations apart:
// 0x12 and 0x3C give 0x10 for AND, 0x2E for XOR and 0x3E for OR.
constexpr COLORREF kD = RGB(0x3C, 0x0F, 0xA5);
// A COLORREF keeps its colour in the low 24 bits; ~ also sets the high byte, which has to be cut
// off before comparing with pixels read back.
constexpr COLORREF kMask = 0x00FFFFFF;

struct RopCase {
    const char* name;
    DWORD rop;
    COLORREF expected;
};

// Where the pattern takes part, the white brush reduces the formula: pattern AND source leaves the
// source, and pattern XOR destination inverts the destination.
TEST(GdiBlit, ColourRasterOperations) {
    const RopCase cases[] = {
        {"SRCCOPY", SRCCOPY, kS},
        {"NOTSRCCOPY", NOTSRCCOPY, ~kS & kMask},
        {"SRCAND", SRCAND, kS & kD},
        {"SRCINVERT", SRCINVERT, kS ^ kD},
        {"SRCPAINT", SRCPAINT, kS | kD},
        {"BLACKNESS", BLACKNESS, 0},
        {"WHITENESS", WHITENESS, kMask},
        {"DSTINVERT", DSTINVERT, ~kD & kMask},
        {"SRCERASE", 0x00440328, kS & ~kD & kMask},
        {"NOTSRCERASE", 0x001100A6, ~(kS | kD) & kMask},
        {"MERGEPAINT", 0x00BB0226, (~kS | kD) & kMask},
        // The pattern is the default white brush.
        {"PATCOPY", PATCOPY, kMask},
        {"MERGECOPY", 0x00C000CA, kS},
        {"PATINVERT", 0x005A0049, ~kD & kMask},
        // Truth table 0xB8: pattern where the source is 0, destination where it is 1.
        {"0xB8 select", 0x00B8074A, (kS & kD) | (~kS & kMask)},
    };
    for (const RopCase& c : cases) {
        // New surfaces for each case, because the blit overwrites dst and the next operation needs
        // kD there again.
        Surface src(2, 2), dst(2, 2);
        src.Fill(kS);
        dst.Fill(kD);
        EXPECT_NE(BitBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, c.rop), 0) << c.name;
        EXPECT_EQ(dst.Pixels(), std::vector<COLORREF>(4, c.expected)) << c.name;
    }
}

// White stands for bit 1 and black for bit 0. SRCINVERT, for example, turns 0011 and 0101 into
// 0110, which reads back as black, white, white, black.
TEST(GdiBlit, MonochromeRasterOperationsOnEveryBitPair) {
    // Source bits 0011 against destination bits 0101 cover every pair.
    struct Case {
        const char* name;
        DWORD rop;
        std::vector<COLORREF> expected;
    };
    const COLORREF W = kWhite, B = kBlack;
    const Case cases[] = {
        {"SRCCOPY", SRCCOPY, {B, B, W, W}},     {"NOTSRCCOPY", NOTSRCCOPY, {W, W, B, B}},
        {"SRCAND", SRCAND, {B, B, B, W}},       {"SRCINVERT", SRCINVERT, {B, W, W, B}},
        {"SRCPAINT", SRCPAINT, {B, W, W, W}},   {"DSTINVERT", DSTINVERT, {W, B, W, B}},
        {"WHITENESS", WHITENESS, {W, W, W, W}}, {"BLACKNESS", BLACKNESS, {B, B, B, B}},
    };
    for (const Case& c : cases) {
        Surface src(4, 1, true), dst(4, 1, true);
        for (int x = 0; x < 4; ++x) {
            // Columns 2 and 3 are white in the source and columns 1 and 3 in the destination, so
            // each column holds a different pair of bits.
            SetPixel(src.dc(), x, 0, x >= 2 ? W : B);
            SetPixel(dst.dc(), x, 0, x % 2 ? W : B);
        }
        EXPECT_NE(BitBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, c.rop), 0) << c.name;
        EXPECT_EQ(dst.Pixels(), c.expected) << c.name;
    }
}

TEST(GdiBlit, ColourToMonochromeMarksTheSourceBackgroundColour) {
    Surface src(4, 1), dst(4, 1, true);
    const COLORREF key = RGB(1, 2, 3);
    // The second pixel misses the key by one in blue, so only an exact match may turn white.
    const COLORREF row[] = {key, RGB(1, 2, 4), kWhite, kBlack};
    for (int x = 0; x < 4; ++x)
        SetPixel(src.dc(), x, 0, row[x]);
    // The key is taken from the source context, so it has to be set there before the blit.
    SetBkColor(src.dc(), key);
    // The destination's colours play no part.
    SetBkColor(dst.dc(), key);
    SetTextColor(dst.dc(), kWhite);
    ASSERT_NE(BitBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, SRCCOPY), 0);
    EXPECT_EQ(dst.Pixels(), (std::vector<COLORREF>{kWhite, kBlack, kBlack, kBlack}));

    // With the default white background, white pixels are the ones marked.
    SetBkColor(src.dc(), kWhite);
    ASSERT_NE(BitBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, SRCCOPY), 0);
    EXPECT_EQ(dst.Pixels(), (std::vector<COLORREF>{kBlack, kBlack, kWhite, kBlack}));
}

// A white source bit becomes the destination's background colour and a black one its text colour.
TEST(GdiBlit, MonochromeToColourUsesTheDestinationColours) {
    Surface src(2, 1, true), dst(3, 1);
    SetPixel(src.dc(), 0, 0, kWhite);
    SetPixel(src.dc(), 1, 0, kBlack);
    const COLORREF bk = RGB(10, 20, 30), text = RGB(200, 100, 50);
    SetBkColor(dst.dc(), bk);
    SetTextColor(dst.dc(), text);
    // The source's colours play no part.
    SetBkColor(src.dc(), RGB(9, 9, 9));
    SetTextColor(src.dc(), RGB(8, 8, 8));
    // The destination is one pixel wider than the blit, so the third pixel shows that nothing is
    // written past the given width.
    dst.Fill(RGB(7, 7, 7));
    ASSERT_NE(BitBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, SRCCOPY), 0);
    EXPECT_EQ(dst.Pixels(), (std::vector<COLORREF>{bk, text, RGB(7, 7, 7)}));

    // Combined with a rop after conversion: AND with the destination.
    dst.Fill(RGB(0xFF, 0x0F, 0xF0));
    ASSERT_NE(BitBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, SRCAND), 0);
    // Conversion comes first, then the AND: (10, 20, 30) with (0xFF, 0x0F, 0xF0) gives (10, 4,
    // 16).
    EXPECT_EQ(dst.At(0, 0), bk & RGB(0xFF, 0x0F, 0xF0));
    EXPECT_EQ(dst.At(1, 0), text & RGB(0xFF, 0x0F, 0xF0));
}

TEST(GdiBlit, SystemColourAsBackgroundIsLookedUp) {
    Surface src(1, 1), dst(1, 1, true);
    src.Fill(GetSysColor(COLOR_3DFACE));
    // The high bit marks a system colour and the low byte, 15, is the index COLOR_3DFACE. Compared
    // as a plain number it would match no pixel and the result would be black.
    SetBkColor(src.dc(), 0x8000000F);
    ASSERT_NE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, SRCCOPY), 0);
    EXPECT_EQ(dst.At(0, 0), kWhite);
}

// Fills a w x h colour surface with distinct values, pixel (x, y) = RGB(x + 1, y + 1, 9).
void Number(Surface& s) {
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            SetPixel(s.dc(), x, y, RGB(x + 1, y + 1, 9));
}

// Clipping one side must move the other by the same amount. In the first case destination (0, 0)
// lies 2 columns and 1 row into the rectangle, so it shows source (2, 1), written 6. An empty
// result still counts as success, and a negative height copies nothing instead of mirroring. The
// INT_MAX cases need edges computed without int overflow.
TEST(GdiBlit, ClipsToBothBitmaps) {
    struct Case {
        const char* name;
        int x, y, w, h, sx, sy;
        // The 4 x 4 destination (filled 0 first) row by row: each pixel as the source pixel
        // it shows, in hex (sy * 4 + sx), or '.' where it stays untouched.
        const char* shows;
    };
    const Case cases[] = {
        {"negative destination", -2, -1, 4, 4, 0, 0, "67.. AB.. EF.. ...."},
        {"negative source", 0, 0, 3, 3, -1, -2, ".... .... .01. ...."},
        {"oversize", 2, 3, 100, 100, 0, 0, ".... .... .... ..01"},
        {"source beyond its bitmap", 0, 0, 4, 4, 3, 3, "F... .... .... ...."},
        {"zero width", 0, 0, 0, 4, 0, 0, ".... .... .... ...."},
        {"negative height", 0, 0, 4, -4, 0, 0, ".... .... .... ...."},
        {"far away", INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX, ".... .... .... ...."},
        {"huge extent", 0, 0, INT_MAX, INT_MAX, 0, 0, "0123 4567 89AB CDEF"},
    };
    for (const Case& c : cases) {
        Surface src(4, 4), dst(4, 4);
        Number(src);
        dst.Fill(0);
        EXPECT_NE(BitBlt(dst.dc(), c.x, c.y, c.w, c.h, src.dc(), c.sx, c.sy, SRCCOPY), 0) << c.name;
        std::vector<COLORREF> expected;
        for (const char k : std::string_view(c.shows)) {
            if (k == ' ')
                continue;
            // For example 'E' is 14, the source pixel in column 2 and row 3, which Number painted
            // RGB(3, 4, 9).
            const int from = k == '.' ? -1 : k <= '9' ? k - '0' : k - 'A' + 10;
            expected.push_back(from < 0 ? 0 : RGB(from % 4 + 1, from / 4 + 1, 9));
        }
        // Stops at a map that does not describe exactly 16 pixels, which is a slip in the table
        // and not in BitBlt.
        ASSERT_EQ(expected.size(), 16u) << c.name;
        EXPECT_EQ(dst.Pixels(), expected) << c.name;
    }
}

// Both directions are needed: copying in place from left to right would smear pixel 0 over the row
// when shifting right, and the opposite order would smear pixel 4 when shifting left.
TEST(GdiBlit, OverlappingCopyWithinOneBitmapReadsTheOriginal) {
    for (int shift : {1, -1}) {
        Surface s(5, 1);
        Number(s);
        ASSERT_NE(BitBlt(s.dc(), shift, 0, 5, 1, s.dc(), 0, 0, SRCCOPY), 0);
        for (int x = 0; x < 5; ++x) {
            const int from = x - shift;
            // No source pixel lands here, so the pixel keeps its own number: column 0 for shift 1,
            // column 4 for shift -1.
            if (from < 0 || from >= 5)
                EXPECT_EQ(s.At(x, 0), RGB(x + 1, 1, 9)) << shift << " " << x;
            else
                EXPECT_EQ(s.At(x, 0), RGB(from + 1, 1, 9)) << shift << " " << x;
        }
    }
}

TEST(GdiBlit, RopsWithoutSourceAcceptANullSource) {
    Surface dst(2, 1);
    dst.Fill(kD);
    EXPECT_NE(BitBlt(dst.dc(), 0, 0, 2, 1, HDC{}, 0, 0, DSTINVERT), 0);
    EXPECT_EQ(dst.At(1, 0), ~kD & kMask);
    EXPECT_NE(BitBlt(dst.dc(), 0, 0, 1, 1, HDC{}, 0, 0, BLACKNESS), 0);
    EXPECT_EQ(dst.At(0, 0), kBlack);
    // SRCAND reads the source, so without one the call must fail.
    EXPECT_EQ(BitBlt(dst.dc(), 0, 0, 1, 1, HDC{}, 0, 0, SRCAND), 0);
}

// The control's colour-keyed copy, step by step, gives the documented net effect:
// destination pixels become the source's where the source differs from the key.
TEST(GdiBlit, ColourKeyedCopySequenceLeavesKeyPixelsAlone) {
    const COLORREF key = RGB(0, 0, 255);
    Surface S(3, 2), D(5, 4);
    // Pixels 0 and 4 are the key; RGB(0, 0, 254) is one step away from it and must be copied.
    const COLORREF picture[] = {key, RGB(1, 1, 1), RGB(250, 0, 0), RGB(0, 0, 254), key, kWhite};
    for (int k = 0; k < 6; ++k)
        SetPixel(S.dc(), k % 3, k / 3, picture[k]);
    Number(D);
    const auto before = D.Pixels();
    // Taken before the temporary objects exist, so that the counts at the end show whether all of
    // them were released.
    const LiveCounts counts = GetLiveCounts();
    const int dx = 1, dy = 2, w = 3, h = 2;

    HDC mask = CreateCompatibleDC(D.dc()), inverse = CreateCompatibleDC(D.dc()),
        result = CreateCompatibleDC(D.dc()), source = CreateCompatibleDC(D.dc());
    // The two masks are one bit deep. The other two bitmaps are made compatible with D's context,
    // since in GDI a new memory context holds a monochrome bitmap and would yield another one.
    HBITMAP bm = CreateBitmap(w, h, 1, 1, nullptr), bi = CreateBitmap(w, h, 1, 1, nullptr),
            br = CreateCompatibleBitmap(D.dc(), w, h), bs = CreateCompatibleBitmap(D.dc(), w, h);
    // The previous bitmaps are kept because GDI does not delete a bitmap that is still selected
    // into a context.
    HBITMAP om = SelectObject(mask, bm), oi = SelectObject(inverse, bi),
            orr = SelectObject(result, br), os = SelectObject(source, bs);
    const COLORREF old_bk = SetBkColor(S.dc(), key);
    // The mask turns white where the picture has the key and black elsewhere, so the key must be
    // S's background colour during this call.
    ASSERT_NE(BitBlt(mask, 0, 0, w, h, S.dc(), 0, 0, SRCCOPY), 0);
    SetBkColor(S.dc(), old_bk);
    ASSERT_NE(BitBlt(inverse, 0, 0, w, h, mask, 0, 0, NOTSRCCOPY), 0);
    ASSERT_NE(BitBlt(result, 0, 0, w, h, D.dc(), dx, dy, SRCCOPY), 0);
    // Keeps the destination under key pixels and blackens the rest. This relies on the default
    // white background and black text of the result context; other colours would tint the AND.
    ASSERT_NE(BitBlt(result, 0, 0, w, h, mask, 0, 0, SRCAND), 0);
    ASSERT_NE(BitBlt(source, 0, 0, w, h, S.dc(), 0, 0, SRCCOPY), 0);
    ASSERT_NE(BitBlt(source, 0, 0, w, h, inverse, 0, 0, SRCAND), 0);
    // At each pixel one of the two operands is now black, so XOR simply merges them.
    ASSERT_NE(BitBlt(result, 0, 0, w, h, source, 0, 0, SRCINVERT), 0);
    ASSERT_NE(BitBlt(D.dc(), dx, dy, w, h, result, 0, 0, SRCCOPY), 0);
    SelectObject(mask, om);
    SelectObject(inverse, oi);
    SelectObject(result, orr);
    SelectObject(source, os);
    for (HBITMAP b : {bm, bi, br, bs})
        EXPECT_TRUE(DeleteObject(b));
    for (HDC c : {mask, inverse, result, source})
        EXPECT_TRUE(DeleteDC(c));
    EXPECT_EQ(GetLiveCounts().contexts, counts.contexts);
    EXPECT_EQ(GetLiveCounts().bitmaps, counts.bitmaps);

    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            COLORREF expected = before[y * 5 + x];
            const int i = x - dx, j = y - dy;
            // Destination (2, 2) maps to picture[1] and takes its colour, while (1, 2) maps to
            // picture[0], the key, and keeps its earlier value RGB(2, 3, 9).
            if (i >= 0 && i < w && j >= 0 && j < h && picture[j * 3 + i] != key)
                expected = picture[j * 3 + i];
            EXPECT_EQ(D.At(x, y), expected) << x << "," << y;
        }
}

} // namespace
} // namespace vellumo::gdi::test

// The colour-keyed block copies, on bare bitmap surfaces.

#include "buttonex/blit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/buttonex/bitmap_surface.h"

namespace vellumo {
namespace {

using testing::BitmapSurface;

// Runs the keyed, masking and highlighting copies between small in-memory surfaces and compares
// destination pixels with values worked out from the source table. The table-driven tests paint a
// source, give the destination a known background, make one copy and then walk the destination, so
// stray writes outside the rectangle show up as well as wrong pixels inside it. Live context and
// bitmap counts taken around the copies must match again afterwards. The failure tests break one
// surface's context and check the results, the untouched pixels and the source's background
// colour.
constexpr gdi::COLORREF kRed = 0x000000FF;
constexpr gdi::COLORREF kGreen = 0x0000FF00;
constexpr gdi::COLORREF kBlue = 0x00FF0000;
constexpr gdi::COLORREF kWhite = 0x00FFFFFF;
constexpr gdi::COLORREF kBlack = 0x00000000;
constexpr gdi::COLORREF kYellow = 0x0000FFFF;
// The same grey in the two forms the tests need: SetBackColor takes an OLE colour, while At
// returns a COLORREF. Without the high bit an OLE colour is a plain colour value, so the numbers
// are equal.
constexpr std::uint32_t kGreyOle = 0x00808080;
constexpr gdi::COLORREF kGrey = 0x00808080;

// (0, 0) red, (1, 1) green, blue scattered, one button-face pixel at (3, 0).
std::vector<std::vector<gdi::COLORREF>> SourceRows() {
    // Read at run time so that the pixel at (3, 0) matches the key 0x8000000F, which is translated
    // from the same system colour.
    const gdi::COLORREF face = gdi::GetSysColor(gdi::COLOR_3DFACE);
    // Indexed as rows[y][x]. Red and green each occur twice, red again at (3, 2) and green again
    // at (2, 2), so a key taken from one pixel must also hide another one elsewhere.
    return {
        {kRed, kWhite, kBlue, face},
        {kWhite, kGreen, kBlue, kWhite},
        {kBlue, kWhite, kGreen, kRed},
    };
}

bool SameCounts(gdi::LiveCounts a, gdi::LiveCounts b) {
    return a.contexts == b.contexts && a.bitmaps == b.bitmaps;
}

enum class Routine { Transparent, Object };

// One keyed copy and its expected key. The source rectangle must stay inside the 4 x 3 picture,
// because the expected colour is looked up in the rows without a bounds check.
struct KeyedCase {
    std::string name;
    Routine routine;
    // An OLE colour, or kKeyFromSource to have the routine read the key from a pixel of the
    // source.
    std::uint32_t key;
    gdi::COLORREF see_through; // source colour that must leave the destination alone
    int dx, dy, sx, sy, w, h;
};

class KeyedCopy : public ::testing::TestWithParam<KeyedCase> {};

TEST_P(KeyedCopy, CopiesEveryPixelButTheKeyAndReleasesEverything) {
    const KeyedCase& c = GetParam();
    const auto rows = SourceRows();
    // Taken before the surfaces exist. The inner block destroys them again, so the last check
    // covers the surfaces' own handles as well as those made by the copy.
    const gdi::LiveCounts before = gdi::GetLiveCounts();
    {
        BitmapSurface source(4, 3);
        source.Paint(rows);
        BitmapSurface dest(8, 6);
        dest.SetBackColor(kGreyOle);
        // A keyed copy uses the source's background colour to pick out the key, so the value is
        // kept here to prove it is put back.
        const gdi::COLORREF source_background = gdi::GetBkColor(source.hDC());
        // A second count with the surfaces alive isolates the copy itself: anything it created
        // must be gone as soon as it returns.
        const gdi::LiveCounts around = gdi::GetLiveCounts();

        if (c.routine == Routine::Transparent) {
            TransparentBlit(dest.hDC(), source, c.dx, c.dy, c.sx, c.sy, c.w, c.h, c.key);
        } else {
            EXPECT_TRUE(
                TransparentBlitObject(source, dest, c.key, c.dx, c.dy, c.sx, c.sy, c.w, c.h));
        }

        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                gdi::COLORREF expected = kGrey;
                if (x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h) {
                    // Maps a destination pixel back to the source. With the copy from (1, 1) to
                    // (5, 4), destination (6, 4) reads rows[1][2], which is blue and must be
                    // copied, while (5, 4) reads the green key and stays grey.
                    const gdi::COLORREF s = rows[c.sy + y - c.dy][c.sx + x - c.dx];
                    expected = s == c.see_through ? kGrey : s;
                }
                EXPECT_EQ(dest.At(x, y), expected) << "at (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(gdi::GetBkColor(source.hDC()), source_background);
        EXPECT_TRUE(SameCounts(gdi::GetLiveCounts(), around));
    }
    EXPECT_TRUE(SameCounts(gdi::GetLiveCounts(), before));
}

// The inner-point object case shows that the key comes from (0, 0) of the whole picture and not
// from the corner of the copied rectangle: starting at (2, 1), the key is still red, so only
// source (3, 2) is skipped and destination (1, 1) stays grey. The inner TransparentBlit case ends
// exactly at the destination's last column and row. Yellow does not occur in the rows, so all 12
// pixels must arrive.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyedCopy,
    ::testing::Values(
        KeyedCase{"TransparentBlitBlue", Routine::Transparent, 0x00FF0000, kBlue, 3, 2, 0, 0, 4, 3},
        KeyedCase{"TransparentBlitKeyFromOneOne", Routine::Transparent, kKeyFromSource, kGreen, 3,
                  2, 0, 0, 4, 3},
        KeyedCase{"TransparentBlitSystemColourKey", Routine::Transparent, 0x8000000F,
                  gdi::GetSysColor(gdi::COLOR_3DFACE), 0, 0, 0, 0, 4, 3},
        KeyedCase{"TransparentBlitFromAnInnerSourcePoint", Routine::Transparent, kKeyFromSource,
                  kGreen, 5, 4, 1, 1, 3, 2},
        KeyedCase{"ObjectKeyFromZeroZero", Routine::Object, kKeyFromSource, kRed, 3, 2, 0, 0, 4, 3},
        KeyedCase{"ObjectBlue", Routine::Object, 0x00FF0000, kBlue, 1, 1, 0, 0, 4, 3},
        KeyedCase{"ObjectKeyAbsentFromPictureCopiesAll", Routine::Object, 0x0000FFFF, kYellow, 2, 3,
                  0, 0, 4, 3},
        KeyedCase{"ObjectFromAnInnerSourcePoint", Routine::Object, kKeyFromSource, kRed, 0, 0, 2, 1,
                  2, 2}),
    [](const auto& info) { return info.param.name; });

// The key a source of -1 means differs between the two keyed routines.
TEST(KeyedCopy, KeyPixelIsOneOneForTransparentBlitAndZeroZeroForTheObjectCopy) {
    // Red at (0, 0) and green at (1, 1) are the two candidate key pixels. As they differ, each
    // routine leaves just one of them grey and copies the other, which tells the two rules apart.
    BitmapSurface source(2, 2);
    source.Paint({{kRed, kWhite}, {kWhite, kGreen}});
    BitmapSurface by_context(2, 2);
    BitmapSurface by_object(2, 2);
    by_context.SetBackColor(kGreyOle);
    by_object.SetBackColor(kGreyOle);
    TransparentBlit(by_context.hDC(), source, 0, 0, 0, 0, 2, 2, kKeyFromSource);
    TransparentBlitObject(source, by_object, kKeyFromSource, 0, 0, 0, 0, 2, 2);
    EXPECT_EQ(by_context.At(0, 0), kRed);
    EXPECT_EQ(by_context.At(1, 1), kGrey);
    EXPECT_EQ(by_object.At(0, 0), kGrey);
    EXPECT_EQ(by_object.At(1, 1), kGreen);
}

// One mask copy: key is what the routine receives, key_colour the source colour it should resolve
// to, and the last two are the mask surface's own colours.
struct MaskCase {
    std::string name;
    std::uint32_t key;
    gdi::COLORREF key_colour;
    std::uint32_t mask_back_ole;
    std::uint32_t mask_fore_ole;
};

class BlitMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(BlitMaskTest, KeyBecomesBackgroundAndTheRestTextColour) {
    const MaskCase& c = GetParam();
    const auto rows = SourceRows();
    const gdi::LiveCounts before = gdi::GetLiveCounts();
    {
        BitmapSurface source(4, 3);
        source.Paint(rows);
        // Larger than the 4 x 3 copy placed at (1, 1), so that pixels remain on every side to show
        // an overrun.
        BitmapSurface mask(6, 5);
        mask.SetBackColor(c.mask_back_ole);
        // Draws nothing by itself; the text colour only takes effect when the one-bit mask is
        // expanded to colour, where clear bits take the text colour and set bits the background.
        mask.SetForeColor(c.mask_fore_ole);
        // Marks row 0, just above the destination rectangle, with a colour that neither the
        // background fill nor the copy would produce.
        mask.Paint({{kGreen, kGreen, kGreen, kGreen, kGreen, kGreen}});
        EXPECT_TRUE(BlitMask(source, mask, c.key, 1, 1, 0, 0, 4, 3));
        const gdi::COLORREF back = gdi::TranslateOleColor(c.mask_back_ole);
        const gdi::COLORREF fore = gdi::TranslateOleColor(c.mask_fore_ole);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(mask.At(x + 1, y + 1), rows[y][x] == c.key_colour ? back : fore)
                    << "at (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(mask.At(0, 0), kGreen) << "outside the destination rectangle";
        // The rectangle covers x 1 to 4 and y 1 to 3, so this is the pixel diagonally past its
        // last one and still holds the fill from SetBackColor.
        EXPECT_EQ(mask.At(5, 4), back) << "outside the destination rectangle";
    }
    EXPECT_TRUE(SameCounts(gdi::GetLiveCounts(), before));
}

// The last case uses yellow and magenta, so a routine that wrote fixed black and white or the
// system colours would fail.
INSTANTIATE_TEST_SUITE_P(
    Masks, BlitMaskTest,
    ::testing::Values(MaskCase{"KeyFromZeroZero", kKeyFromSource, kRed, 0x8000000F, 0x80000012},
                      MaskCase{"ExplicitBlue", 0x00FF0000, kBlue, 0x8000000F, 0x80000012},
                      MaskCase{"OwnColours", kKeyFromSource, kRed, 0x0000FFFF, 0x00FF00FF}),
    [](const auto& info) { return info.param.name; });

// silhouette is the colour expected on the destination, which equals the requested colour only
// when the mask's text colour is black.
struct HighlightCase {
    std::string name;
    std::uint32_t colour_ole;
    std::uint32_t mask_fore_ole;
    gdi::COLORREF silhouette;
};

class HighlightBlitTest : public ::testing::TestWithParam<HighlightCase> {};

TEST_P(HighlightBlitTest, PaintsEveryPixelThatDiffersFromTheTopLeftOne) {
    const HighlightCase& c = GetParam();
    const auto rows = SourceRows();
    const gdi::LiveCounts before = gdi::GetLiveCounts();
    {
        BitmapSurface source(4, 3);
        source.Paint(rows);
        // The mask and highlight surfaces are working space for the copy and only have to be big
        // enough for the 4 x 3 picture; their contents are not checked.
        BitmapSurface mask(81, 33);
        mask.SetForeColor(c.mask_fore_ole);
        BitmapSurface highlight(81, 33);
        BitmapSurface dest(8, 6);
        dest.SetBackColor(kGreyOle);
        HighlightBlit(source, dest, mask, highlight, c.colour_ole, 2, 1, 4, 3);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                gdi::COLORREF expected = kGrey;
                // The source's top-left pixel is red, and so is (3, 2). With the copy at (2, 1),
                // destination pixels (2, 1) and (5, 3) therefore both keep the grey background.
                if (x >= 2 && x < 6 && y >= 1 && y < 4 && rows[y - 1][x - 2] != rows[0][0]) {
                    expected = c.silhouette;
                }
                EXPECT_EQ(dest.At(x, y), expected) << "at (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_TRUE(SameCounts(gdi::GetLiveCounts(), before));
}

// In the inverting case yellow 0x0000FFFF XOR white 0x00FFFFFF gives 0x00FF0000, so the silhouette
// comes out blue.
INSTANTIATE_TEST_SUITE_P(Colours, HighlightBlitTest,
                         ::testing::Values(
                             // Black mask text: the silhouette is exactly the colour.
                             HighlightCase{"Yellow", 0x0000FFFF, 0x80000012, kYellow},
                             HighlightCase{"SystemButtonText", 0x80000012, 0x80000012,
                                           gdi::GetSysColor(gdi::COLOR_BTNTEXT)},
                             // Any other mask text colour T gives colour XOR T.
                             HighlightCase{"WhiteMaskTextInverts", 0x0000FFFF, 0x00FFFFFF,
                                           kYellow ^ kWhite}),
                         [](const auto& info) { return info.param.name; });

// A copy from a context that is not valid: the context-based copy goes on and writes what
// its empty scratch bitmaps hold, the object copies stop and leave the destination alone.
TEST(FailedCopy, EachRoutineReactsAsDocumentedAndLeaksNothing) {
    const gdi::LiveCounts before = gdi::GetLiveCounts();
    {
        BitmapSurface broken(4, 3);
        broken.BreakContext();
        BitmapSurface good(4, 3);
        good.Paint(SourceRows());

        BitmapSurface dest(6, 6);
        dest.SetBackColor(kGreyOle);
        // The rectangle runs from (1, 1) to (4, 3); the checks take its first and last pixels, and
        // (0, 0) outside it must stay grey.
        TransparentBlit(dest.hDC(), broken, 1, 1, 0, 0, 4, 3, 0x00FF0000);
        EXPECT_EQ(dest.At(1, 1), kBlack) << "TransparentBlit carries on after the failure";
        EXPECT_EQ(dest.At(4, 3), kBlack);
        EXPECT_EQ(dest.At(0, 0), kGrey);

        struct Case {
            const char* name;
            // Lambdas without captures convert to a plain function pointer, which gives three
            // routines with different parameters one common signature.
            bool (*run)(Surface& source, Surface& dest);
        };
        const Case cases[] = {
            {"TransparentBlitObject",
             [](Surface& s, Surface& d) {
                 return TransparentBlitObject(s, d, 0x00FF0000, 1, 1, 0, 0, 4, 3);
             }},
            {"BlitMask",
             [](Surface& s, Surface& d) {
                 return BlitMask(s, d, kKeyFromSource, 1, 1, 0, 0, 4, 3);
             }},
            {"BlitObject",
             [](Surface& s, Surface& d) {
                 return BlitObject(s, d, gdi::SRCCOPY, 1, 1, 0, 0, 4, 3);
             }},
        };
        for (const Case& c : cases) {
            // A fresh target for each routine, so that the successful copy at the end of one round
            // cannot colour the next round's check.
            BitmapSurface target(6, 6);
            target.SetBackColor(kGreyOle);
            EXPECT_FALSE(c.run(broken, target)) << c.name;
            for (int y = 0; y < 6; ++y) {
                for (int x = 0; x < 6; ++x) {
                    EXPECT_EQ(target.At(x, y), kGrey) << c.name << " at (" << x << ", " << y << ")";
                }
            }
            // The same call with a working source must succeed, which shows that the failure above
            // came from the broken context and not from the arguments.
            EXPECT_TRUE(c.run(good, target)) << c.name;
        }
    }
    EXPECT_TRUE(SameCounts(gdi::GetLiveCounts(), before));
}

// SRCINVERT combines source and destination by XOR: red over blue gives 0x00FF00FF, and white over
// blue gives 0x0000FFFF.
TEST(BlitObjectTest, AppliesTheRasterOperation) {
    BitmapSurface source(2, 1);
    source.Paint({{kRed, kWhite}});
    BitmapSurface dest(2, 1);
    dest.Paint({{kBlue, kBlue}});
    EXPECT_TRUE(BlitObject(source, dest, gdi::SRCINVERT, 0, 0, 0, 0, 2, 1));
    EXPECT_EQ(dest.At(0, 0), kRed ^ kBlue);
    EXPECT_EQ(dest.At(1, 0), kWhite ^ kBlue);
}

TEST(KeyedCopy, ThousandsOfCopiesLeaveNoContextOrBitmapAlive) {
    BitmapSurface source(4, 3);
    source.Paint(SourceRows());
    BitmapSurface mask(81, 33);
    BitmapSurface highlight(81, 33);
    BitmapSurface dest(8, 6);
    // Counted once the four surfaces exist, so they cancel out and even one handle left behind by
    // any of the 8000 calls changes the total.
    const gdi::LiveCounts before = gdi::GetLiveCounts();
    for (int i = 0; i < 2000; ++i) {
        TransparentBlit(dest.hDC(), source, 1, 1, 0, 0, 4, 3, kKeyFromSource);
        TransparentBlitObject(source, dest, 0x00FF0000, 1, 1, 0, 0, 4, 3);
        BlitMask(source, dest, kKeyFromSource, 0, 0, 0, 0, 4, 3);
        HighlightBlit(source, dest, mask, highlight, 0x0000FFFF, 2, 2, 4, 3);
    }
    EXPECT_TRUE(SameCounts(gdi::GetLiveCounts(), before));
}

} // namespace
} // namespace vellumo

namespace vellumo {
namespace {

// A failed copy into the scratch mask must not leave the source with the key as its
// background colour.
TEST(FailedCopy, SourceBackgroundIsRestoredEvenWhenTheMaskCopyFails) {
    // Here the source works and the destination is broken, the reverse of the earlier failure
    // test, so the source's colours can be changed before anything fails.
    testing::BitmapSurface source(4, 3);
    source.Paint(SourceRows());
    testing::BitmapSurface broken(4, 3);
    broken.BreakContext();
    // The surface starts with the button-face background, while the key used below is blue, so a
    // key left behind would be noticed.
    const gdi::COLORREF background = gdi::GetBkColor(source.hDC());
    const gdi::LiveCounts before = gdi::GetLiveCounts();
    EXPECT_FALSE(TransparentBlitObject(source, broken, 0x00FF0000, 0, 0, 0, 0, 4, 3));
    EXPECT_EQ(gdi::GetBkColor(source.hDC()), background);
    EXPECT_FALSE(BlitMask(source, broken, 0x00FF0000, 0, 0, 0, 0, 4, 3));
    EXPECT_EQ(gdi::GetBkColor(source.hDC()), background);
    // No result is checked for this routine; what matters is that the source's background survives
    // it too.
    TransparentBlit(broken.hDC(), source, 0, 0, 0, 0, 4, 3, 0x00FF0000);
    EXPECT_EQ(gdi::GetBkColor(source.hDC()), background);
    const gdi::LiveCounts after = gdi::GetLiveCounts();
    EXPECT_EQ(after.contexts, before.contexts);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
}

} // namespace
} // namespace vellumo

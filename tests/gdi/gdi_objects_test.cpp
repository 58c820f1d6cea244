// Handles, selection rules, live counts, pixel access and the colour tables.
#include <climits>
#include <functional>
#include <string>

#include "tests/gdi/gdi_fixture.h"

namespace vellumo::gdi::test {
namespace {

// Records the live counts before each test and compares them in TearDown. That runs after the test
// body has returned, so a Surface local to the test has already released its context and bitmap. A
// test that leaks a handle fails here even when all its own checks pass.
class GdiObjects : public ::testing::Test {
protected:
    void SetUp() override { baseline_ = GetLiveCounts(); }
    void TearDown() override {
        LiveCounts now = GetLiveCounts();
        EXPECT_EQ(now.contexts, baseline_.contexts) << "a context was left alive";
        EXPECT_EQ(now.bitmaps, baseline_.bitmaps) << "a bitmap was left alive";
    }
    LiveCounts baseline_;
};

TEST_F(GdiObjects, FreshContextHasMonochromeStockBitmapBlackTextWhiteBackground) {
    HDC dc = CreateCompatibleDC(HDC{});
    ASSERT_TRUE(dc);
    EXPECT_EQ(GetTextColor(dc), kBlack);
    EXPECT_EQ(GetBkColor(dc), kWhite);
    // A new context always has a bitmap to draw on, if only this single pixel.
    BitmapView stock = GetBitmapPixels(GetSelectedBitmap(dc));
    EXPECT_EQ(stock.width, 1);
    EXPECT_EQ(stock.height, 1);
    EXPECT_TRUE(stock.monochrome);
    // Stock objects are not counted.
    EXPECT_EQ(GetLiveCounts().contexts, baseline_.contexts + 1);
    EXPECT_EQ(GetLiveCounts().bitmaps, baseline_.bitmaps);
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(GdiObjects, CompatibleBitmapFollowsTheContextsSelectedBitmap) {
    // Still holds the monochrome stock bitmap, so a bitmap made from it is monochrome too, while a
    // null context gives a colour one.
    HDC fresh = CreateCompatibleDC(HDC{});
    HBITMAP from_fresh = CreateCompatibleBitmap(fresh, 4, 3);
    HBITMAP from_screen = CreateCompatibleBitmap(HDC{}, 4, 3);
    EXPECT_TRUE(GetBitmapPixels(from_fresh).monochrome);
    EXPECT_FALSE(GetBitmapPixels(from_screen).monochrome);

    // From here on the context holds a colour bitmap, and the same call on the same context yields
    // colour.
    HBITMAP old = SelectObject(fresh, from_screen);
    HBITMAP from_colour_dc = CreateCompatibleBitmap(fresh, 2, 2);
    EXPECT_FALSE(GetBitmapPixels(from_colour_dc).monochrome);
    EXPECT_EQ(GetBitmapPixels(from_colour_dc).width, 2);

    // Frees from_screen, which could not be deleted in the loop below while selected.
    SelectObject(fresh, old);
    for (HBITMAP b : {from_fresh, from_screen, from_colour_dc})
        EXPECT_TRUE(DeleteObject(b));
    EXPECT_TRUE(DeleteDC(fresh));
}

TEST_F(GdiObjects, SelectObjectReturnsPreviousAndKeepsABitmapInOneContext) {
    HDC a = CreateCompatibleDC(HDC{});
    HDC b = CreateCompatibleDC(HDC{});
    HBITMAP stock = GetSelectedBitmap(a);
    HBITMAP first = CreateBitmap(2, 2, 1, 32, nullptr);
    HBITMAP second = CreateBitmap(2, 2, 1, 1, nullptr);

    EXPECT_EQ(SelectObject(a, first), stock);
    EXPECT_EQ(SelectObject(a, first), first) << "reselecting gives itself back";
    // The failed call returns null and must leave b as it was, which the next line confirms
    // through b's stock bitmap.
    EXPECT_FALSE(SelectObject(b, first)) << "already selected in another context";
    EXPECT_EQ(GetSelectedBitmap(b), stock);
    EXPECT_FALSE(DeleteObject(first)) << "still selected";

    // Selecting another bitmap is what releases first; only then can b take it.
    EXPECT_EQ(SelectObject(a, second), first);
    EXPECT_EQ(SelectObject(b, first), stock) << "free again once replaced";
    // Deleted on purpose with first still selected, to show that the context gives up its hold
    // without destroying the bitmap.
    EXPECT_TRUE(DeleteDC(b));
    // DeleteDC leaves the selected bitmap alive and free.
    EXPECT_TRUE(GetBitmapPixels(first).width == 2);
    EXPECT_TRUE(DeleteObject(first));

    // Putting the stock bitmap back releases second, so that it can be deleted.
    EXPECT_EQ(SelectObject(a, stock), second);
    EXPECT_TRUE(DeleteObject(second));
    EXPECT_TRUE(DeleteDC(a));
}

TEST_F(GdiObjects, StockBitmapGoesIntoManyContextsAndIsNeverDeleted) {
    HDC a = CreateCompatibleDC(HDC{});
    HDC b = CreateCompatibleDC(HDC{});
    HBITMAP stock = GetSelectedBitmap(a);
    EXPECT_EQ(GetSelectedBitmap(b), stock);
    // Reports success although nothing is destroyed, so a caller need not know whether its handle
    // is a stock one.
    EXPECT_TRUE(DeleteObject(stock));
    EXPECT_EQ(GetBitmapPixels(stock).width, 1) << "stock bitmap survived DeleteObject";
    // An empty size hands out the stock bitmap, which can be deleted harmlessly.
    HBITMAP empty = CreateCompatibleBitmap(a, 0, 5);
    EXPECT_EQ(empty, stock);
    EXPECT_TRUE(DeleteObject(empty));
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_TRUE(DeleteDC(b));
}

TEST_F(GdiObjects, CreateBitmapRefusesWhatItCannotMake) {
    struct Case {
        const char* name;
        int width, height;
        UINT planes, bpp;
    };
    // One plane with 1 or 32 bits per pixel is what the other tests create successfully. 20000 x
    // 20000 is 400,000,000 pixels, a product that still fits in an int, so the refusal has to come
    // from a size limit and not from catching an overflow.
    const Case cases[] = {
        {"two planes", 2, 2, 2, 1},
        {"8 bpp", 2, 2, 1, 8},
        {"24 bpp", 2, 2, 1, 24},
        {"negative width", -1, 2, 1, 32},
        {"negative height", 2, -3, 1, 1},
        {"side too long", 40000, 1, 1, 1},
        {"too many pixels", 20000, 20000, 1, 32},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(CreateBitmap(c.width, c.height, c.planes, c.bpp, nullptr)) << c.name;
    }
    // A negative side gives null, unlike a zero side, which gives the stock bitmap.
    EXPECT_FALSE(CreateCompatibleBitmap(HDC{}, -1, 1));
    EXPECT_FALSE(CreateCompatibleBitmap(HDC{}, 1, INT_MAX));
}

TEST_F(GdiObjects, CreateBitmapReadsPackedMonochromeRowsAndColourWords) {
    // 3 x 2 monochrome: each row padded to 16 bits, most significant bit first.
    const unsigned char mono_bits[] = {0b10100000, 0xFF, 0b01000000, 0x00};
    HBITMAP mono = CreateBitmap(3, 2, 1, 1, mono_bits);
    BitmapView view = GetBitmapPixels(mono);
    // One entry per pixel, 3 x 2, with the row padding gone. It is an ASSERT so that a wrong size
    // stops the test before the contents are compared.
    ASSERT_EQ(view.pixels.size(), 6u);
    // 0b10100000 gives 1, 0, 1 and its 0xFF padding byte is skipped; 0b01000000 gives 0, 1, 0.
    // Reading the padding as pixels would put ones into the second row.
    EXPECT_EQ(std::vector<std::uint32_t>(view.pixels.begin(), view.pixels.end()),
              (std::vector<std::uint32_t>{1, 0, 1, 0, 1, 0}));

    // These words hold red in bits 16 to 23, whereas a COLORREF keeps red in the lowest byte, so
    // 0xFF123456 reads back as RGB(0x12, 0x34, 0x56), which is 0x00563412.
    const std::uint32_t colour_bits[] = {0xFF123456, 0x00ABCDEF};
    HBITMAP colour = CreateBitmap(2, 1, 1, 32, colour_bits);
    HDC dc = CreateCompatibleDC(HDC{});
    HBITMAP old = SelectObject(dc, colour);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x12, 0x34, 0x56)) << "alpha byte dropped";
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0xAB, 0xCD, 0xEF));
    // Releases the bitmap first; otherwise the context would still hold it at this point.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(colour);
    DeleteObject(mono);
}

TEST_F(GdiObjects, StaleAndBadHandlesFailWithoutSideEffects) {
    HDC dead_dc = CreateCompatibleDC(HDC{});
    ASSERT_TRUE(DeleteDC(dead_dc));
    // Deleted at once like the context above, which leaves one dead handle of each kind for the
    // checks.
    HBITMAP dead_bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
    ASSERT_TRUE(DeleteObject(dead_bitmap));
    // New objects never take a dead id, so the stale handles stay dead.
    Surface live(4, 4);
    ASSERT_NE(live.dc(), dead_dc);
    ASSERT_NE(live.bitmap(), dead_bitmap);
    // A known colour in every pixel, so that any stray drawing by the failing calls shows up at
    // the end.
    live.Fill(RGB(1, 2, 3));

    RECT r{0, 0, 4, 4};
    // Each lambda returns true when its call fails in its own way: zero for calls that report
    // success, null for those that return a handle, CLR_INVALID for those that return a colour.
    // They capture by reference, so they use the live surface and r declared above and must run
    // before those go out of scope.
    const std::pair<const char*, std::function<bool()>> checks[] = {
        {"DeleteDC twice", [&] { return DeleteDC(dead_dc) == 0; }},
        {"DeleteObject twice", [&] { return DeleteObject(dead_bitmap) == 0; }},
        {"null DeleteDC", [&] { return DeleteDC(HDC{}) == 0; }},
        {"null DeleteObject", [&] { return DeleteObject(HBITMAP{}) == 0; }},
        {"CreateCompatibleDC of stale", [&] { return !CreateCompatibleDC(dead_dc); }},
        {"CreateCompatibleBitmap of stale", [&] { return !CreateCompatibleBitmap(dead_dc, 2, 2); }},
        {"select into stale dc", [&] { return !SelectObject(dead_dc, live.bitmap()); }},
        {"select stale bitmap", [&] { return !SelectObject(live.dc(), dead_bitmap); }},
        {"GetPixel", [&] { return GetPixel(dead_dc, 0, 0) == CLR_INVALID; }},
        {"SetPixel", [&] { return SetPixel(dead_dc, 0, 0, 0) == CLR_INVALID; }},
        {"SetBkColor", [&] { return SetBkColor(dead_dc, 0) == CLR_INVALID; }},
        {"GetBkColor", [&] { return GetBkColor(dead_dc) == CLR_INVALID; }},
        {"SetTextColor", [&] { return SetTextColor(dead_dc, 0) == CLR_INVALID; }},
        {"GetTextColor", [&] { return GetTextColor(dead_dc) == CLR_INVALID; }},
        {"BitBlt to stale",
         [&] { return BitBlt(dead_dc, 0, 0, 2, 2, live.dc(), 0, 0, SRCCOPY) == 0; }},
        {"BitBlt from stale",
         [&] { return BitBlt(live.dc(), 0, 0, 2, 2, dead_dc, 0, 0, SRCCOPY) == 0; }},
        {"BitBlt from null",
         [&] { return BitBlt(live.dc(), 0, 0, 2, 2, HDC{}, 0, 0, SRCCOPY) == 0; }},
        {"DrawEdge", [&] { return DrawEdge(dead_dc, &r, EDGE_RAISED, BF_RECT) == 0; }},
        {"DrawEdge null rect",
         [&] { return DrawEdge(live.dc(), nullptr, EDGE_RAISED, BF_RECT) == 0; }},
        {"DrawFocusRect", [&] { return DrawFocusRect(dead_dc, &r) == 0; }},
        {"DrawFocusRect null rect", [&] { return DrawFocusRect(live.dc(), nullptr) == 0; }},
        {"DrawStateA",
         [&] { return DrawStateA(dead_dc, nullptr, nullptr, "x", -1, 0, 0, 0, 0, DST_TEXT) == 0; }},
        {"GetBitmapPixels", [&] { return GetBitmapPixels(dead_bitmap).pixels.empty(); }},
        {"GetSelectedBitmap", [&] { return !GetSelectedBitmap(dead_dc); }},
    };
    for (const auto& [name, check] : checks)
        EXPECT_TRUE(check()) << name;
    // The void helpers must not crash or draw anywhere.
    FillSolid(dead_dc, r, 0);
    DrawLine(dead_dc, 0, 0, 3, 3, 0);
    SetDCFont(dead_dc, FontSpec{});
    // All 4 x 4 = 16 pixels must be unchanged, including after the two failed blits that had this
    // surface as their destination.
    EXPECT_EQ(live.Pixels(), std::vector<COLORREF>(16, RGB(1, 2, 3)));
    // The failed attempt to select the dead bitmap must not have pushed the surface's own bitmap
    // out.
    EXPECT_TRUE(live.bitmap() && GetSelectedBitmap(live.dc()) == live.bitmap());
}

TEST_F(GdiObjects, CountsReturnToBaselineAfterTheColourKeyedCopyPattern) {
    // The create/select/delete sequence of the control's colour-keyed copy.
    Surface dest(8, 8);
    // Taken after dest exists, so its context and bitmap are part of the starting point and only
    // the loop's objects show as a difference.
    const LiveCounts before = GetLiveCounts();
    HDC contexts[4];
    HBITMAP bitmaps[4];
    HBITMAP olds[4];
    // The first two bitmaps are monochrome; the last two follow dest's colour bitmap. Each
    // previous bitmap is kept in olds for the way back.
    for (int k = 0; k < 4; ++k) {
        contexts[k] = CreateCompatibleDC(dest.dc());
        bitmaps[k] =
            k < 2 ? CreateBitmap(8, 8, 1, 1, nullptr) : CreateCompatibleBitmap(dest.dc(), 8, 8);
        olds[k] = SelectObject(contexts[k], bitmaps[k]);
    }
    EXPECT_EQ(GetLiveCounts().contexts, before.contexts + 4);
    EXPECT_EQ(GetLiveCounts().bitmaps, before.bitmaps + 4);
    for (int k = 0; k < 4; ++k) {
        // The order matters: restoring the old bitmap frees the new one, and only then does
        // DeleteObject accept it. The returned handle also proves that the context still held the
        // bitmap selected above.
        EXPECT_EQ(SelectObject(contexts[k], olds[k]), bitmaps[k]);
        EXPECT_TRUE(DeleteObject(bitmaps[k]));
        EXPECT_TRUE(DeleteDC(contexts[k]));
    }
    EXPECT_EQ(GetLiveCounts().contexts, before.contexts);
    EXPECT_EQ(GetLiveCounts().bitmaps, before.bitmaps);
}

TEST_F(GdiObjects, ColourSettersReturnThePreviousValue) {
    Surface s(1, 1);
    // The first call returns the default and the second returns what the first one set, so both
    // the initial value and the stored one are covered.
    EXPECT_EQ(SetBkColor(s.dc(), RGB(1, 2, 3)), kWhite);
    EXPECT_EQ(SetBkColor(s.dc(), RGB(4, 5, 6)), RGB(1, 2, 3));
    EXPECT_EQ(GetBkColor(s.dc()), RGB(4, 5, 6));
    // Still black after two background changes, so the two colours are kept apart.
    EXPECT_EQ(SetTextColor(s.dc(), RGB(7, 8, 9)), kBlack);
    EXPECT_EQ(GetTextColor(s.dc()), RGB(7, 8, 9));
}

TEST_F(GdiObjects, PixelsRoundTripAndOutsideIsInvalid) {
    Surface colour(3, 2);
    Surface mono(3, 2, true);
    // Pixel (2, 1) in a row of three is entry 1 * 3 + 2 = 5, the one read from the bitmap further
    // down.
    EXPECT_EQ(SetPixel(colour.dc(), 2, 1, RGB(10, 20, 30)), RGB(10, 20, 30));
    EXPECT_EQ(colour.At(2, 1), RGB(10, 20, 30));
    // The stored word is 0x00RRGGBB.
    EXPECT_EQ(GetBitmapPixels(colour.bitmap()).pixels[5], 0x000A141Eu);
    // The first coordinate past each of the four sides, then the extremes of int. A failed
    // SetPixel is told apart from a stored black by CLR_INVALID.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {INT_MIN, INT_MAX}}) {
        EXPECT_EQ(colour.At(x, y), CLR_INVALID) << x << "," << y;
        EXPECT_EQ(SetPixel(colour.dc(), x, y, 0), CLR_INVALID) << x << "," << y;
    }
    // Monochrome takes the nearer of black and white.
    struct Case {
        COLORREF in, out;
    };
    // The channel sum decides, with the midpoint at 382.5: 128 + 128 + 127 = 383 becomes white and
    // 127 + 128 + 127 = 382 becomes black. Pure red reaches only 255 and is black; yellow reaches
    // 510 and is white.
    for (Case c : {Case{RGB(128, 128, 127), kWhite}, Case{RGB(127, 128, 127), kBlack},
                   Case{RGB(255, 0, 0), kBlack}, Case{RGB(255, 255, 0), kWhite}}) {
        // SetPixel returns the colour actually stored, not the one asked for.
        EXPECT_EQ(SetPixel(mono.dc(), 0, 0, c.in), c.out) << std::hex << c.in;
        EXPECT_EQ(mono.At(0, 0), c.out) << std::hex << c.in;
    }
}

TEST(GdiColours, SystemColourTable) {
    struct Case {
        int index;
        COLORREF value;
    };
    // These values are fixed, and the letter pictures of the drawing tests depend on them being
    // distinguishable. Valid indexes run from 0 to 30; anything outside gives 0, which looks the
    // same as a genuine black entry such as COLOR_WINDOWTEXT.
    const Case cases[] = {
        {COLOR_WINDOW, RGB(255, 255, 255)},
        {COLOR_WINDOWFRAME, RGB(100, 100, 100)},
        {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
        {COLOR_3DFACE, RGB(240, 240, 240)},
        {COLOR_3DSHADOW, RGB(160, 160, 160)},
        {COLOR_GRAYTEXT, RGB(109, 109, 109)},
        {COLOR_BTNTEXT, RGB(0, 0, 0)},
        {COLOR_3DHIGHLIGHT, RGB(255, 255, 255)},
        {COLOR_3DDKSHADOW, RGB(105, 105, 105)},
        {COLOR_3DLIGHT, RGB(227, 227, 227)},
        {13, RGB(0, 120, 215)},
        {30, RGB(240, 240, 240)},
        {-1, 0},
        {31, 0},
        {INT_MIN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSysColor(c.index), c.value) << c.index;
}

TEST(GdiColours, OleTranslation) {
    struct Case {
        std::uint32_t ole;
        COLORREF value;
    };
    // A high byte of 0x80 makes the rest an index into the system colours: 0x8000000F is index 15,
    // COLOR_3DFACE, and 0x8000001F is index 31, one past the end, hence 0. The last row shows that
    // the whole byte has to match and not just its top bit, since 0xFF is simply dropped.
    const Case cases[] = {
        {0x00FF0000, 0x00FF0000}, // plain blue passes through
        {0x00000000, 0},
        {0x8000000F, RGB(240, 240, 240)}, // button face
        {0x80000011, RGB(109, 109, 109)}, // grey text
        {0x80000012, RGB(0, 0, 0)},       // button text
        {0x8000001F, 0},                  // past the table
        {0x80FFFFFF, 0},
        {0x0200FF00, 0x0000FF00}, // palette-relative: flag byte dropped
        {0xFFFFFFFF, 0x00FFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranslateOleColor(c.ole), c.value) << std::hex << c.ole;
}

} // namespace
} // namespace vellumo::gdi::test

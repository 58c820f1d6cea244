// DrawStateA and the built-in fixed-metric text service.
#include <climits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/utf8.h"
#include "tests/gdi/gdi_fixture.h"

namespace vellumo::gdi::test {
namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);

// Records what DrawStateA hands to the text service.
class RecordingService : public TextService {
public:
    // One text run as handed to Draw. The underline is a character index within that run, or -1
    // for none. Positions are not kept, so where things land is left to the pixel tests below.
    struct Call {
        std::string text;
        int underline;
        COLORREF colour;
        friend bool operator==(const Call&, const Call&) = default;
    };
    // Six units for each character, not each byte, so a two-byte letter is as wide as an ASCII
    // one.
    Extent Measure(const FontSpec&, std::string_view utf8) override {
        return {6 * static_cast<int>(Utf8CharCount(utf8)), 10};
    }
    // The text is copied out of the view, so a record stays valid whatever happens to the caller's
    // buffer after the call. Each call adds one entry to both lists; a test that clears only calls
    // can no longer pair the two by index.
    void Draw(BitmapView, const FontSpec& font, std::string_view utf8, int, int, COLORREF colour,
              int underline_char) override {
        calls.push_back({std::string(utf8), underline_char, colour});
        fonts.push_back(font);
    }
    std::vector<Call> calls;
    std::vector<FontSpec> fonts;
};

// Lets a failed comparison print readable calls. Hex is sticky on a stream, so decimal is put back
// for the next record's underline index.
std::ostream& operator<<(std::ostream& out, const RecordingService::Call& c) {
    return out << "{\"" << c.text << "\", " << c.underline << ", " << std::hex << c.colour
               << std::dec << "}";
}

class DrawStateText : public ::testing::Test {
protected:
    // The service is installed by pointer, so TearDown has to withdraw it before the fixture
    // destroys service_. The FixedTextService tests in the same process also need the built-in
    // service back.
    void SetUp() override { SetTextService(&service_); }
    void TearDown() override { SetTextService(nullptr); }
    RecordingService service_;
};

// A positive length counts characters of the source text, markers included: "&Back" cut at 3 keeps
// "&Ba" and draws "Ba". Zero, a negative number or a length past the end takes the whole text. One
// draw carries at most one underline, so "a&b&c" is split before its second key into "ab" and "c",
// and the index starts again from 0 in the second run.
TEST_F(DrawStateText, PrefixHandlingAndLength) {
    struct Case {
        const char* name;
        std::string text;
        int length;
        UINT flags;
        std::vector<RecordingService::Call> calls;
    };
    const COLORREF c = kRed;
    // In "characters not bytes" the length 3 covers two accented letters and the marker, which are
    // five bytes. A marker with nothing after it, whether at the end of the text or left there by
    // the length, vanishes without an underline.
    const Case cases[] = {
        {"access key", "&Back", -1, DST_PREFIXTEXT, {{"Back", 0, c}}},
        {"key inside", "Fo&rward", -1, DST_PREFIXTEXT, {{"Forward", 2, c}}},
        {"doubled", "R&&D", -1, DST_PREFIXTEXT, {{"R&D", -1, c}}},
        {"trailing lone", "Save&", -1, DST_PREFIXTEXT, {{"Save", -1, c}}},
        {"only doubled", "&&", -1, DST_PREFIXTEXT, {{"&", -1, c}}},
        {"doubled then key", "&&&x", -1, DST_PREFIXTEXT, {{"&x", 1, c}}},
        {"two keys", "a&b&c", -1, DST_PREFIXTEXT, {{"ab", 1, c}, {"c", 0, c}}},
        {"length cuts", "&Back", 3, DST_PREFIXTEXT, {{"Ba", 0, c}}},
        {"length cuts before key", "ab&c", 3, DST_PREFIXTEXT, {{"ab", -1, c}}},
        {"length zero is whole", "&Back", 0, DST_PREFIXTEXT, {{"Back", 0, c}}},
        {"length past end", "&Back", 99, DST_PREFIXTEXT, {{"Back", 0, c}}},
        {"length other negative", "&Back", -7, DST_PREFIXTEXT, {{"Back", 0, c}}},
        {"plain text keeps &", "&Back", -1, DST_TEXT, {{"&Back", -1, c}}},
        {"characters not bytes",
         "\xC3\xA9&\xC3\xB1x",
         3,
         DST_PREFIXTEXT,
         {{"\xC3\xA9\xC3\xB1", 1, c}}},
        {"bad byte",
         "\xFF&A",
         -1,
         DST_PREFIXTEXT,
         {{"\xEF\xBF\xBD"
           "A",
           1, c}}},
        {"cut sequence", "A\xE2\x82", -1, DST_TEXT, {{"A\xEF\xBF\xBD\xEF\xBF\xBD", -1, c}}},
        {"stray continuation keeps what follows",
         "\200&bc",
         4,
         DST_PREFIXTEXT,
         {{"\uFFFDbc", 1, c}}},
        {"empty", "", -1, DST_PREFIXTEXT, {}},
        {"lone & only", "&", -1, DST_PREFIXTEXT, {}},
    };
    for (const Case& k : cases) {
        Surface s(100, 20);
        SetTextColor(s.dc(), kRed);
        // All cases share the fixture's one service, so the calls of the previous case must go
        // first.
        service_.calls.clear();
        // Success is expected even where nothing is drawn, as for an empty text or a lone marker.
        EXPECT_NE(DrawStateA(s.dc(), nullptr, nullptr, k.text, k.length, 1, 1, 0, 0, k.flags), 0)
            << k.name;
        EXPECT_EQ(service_.calls, k.calls) << k.name;
    }
}

// A caller that counts characters with Utf8CharCount (as the button's caption does)
// draws a damaged text to its end: the count and the drawing take the same bytes for
// each character. Damaged bytes in octal, so a letter after one stays a letter.
TEST_F(DrawStateText, CountedLengthOfADamagedTextDrawsItWhole) {
    // Each text holds exactly one marker with a character after it, so each draws as one run that
    // is one character shorter than its source. The damage differs: stray continuation bytes, an
    // overlong form, an encoded surrogate, a value above U+10FFFF, a cut sequence and a byte that
    // can start nothing.
    const std::string texts[] = {"a\200&bc",           "&\200b",     "&\300\257x", "\355\240\200&z",
                                 "&\364\220\200\200!", "x&\342\202", "&\370y"};
    for (const std::string& text : texts) {
        Surface s(100, 20);
        service_.calls.clear();
        DrawStateA(s.dc(), nullptr, nullptr, text, -1, 1, 1, 0, 0, DST_PREFIXTEXT);
        // A copy, since the list is cleared before the second drawing.
        const auto whole = service_.calls;
        service_.calls.clear();
        DrawStateA(s.dc(), nullptr, nullptr, text, static_cast<int>(Utf8CharCount(text)), 1, 1, 0,
                   0, DST_PREFIXTEXT);
        EXPECT_EQ(service_.calls, whole) << MakeValidUtf8(text);
        // Has to stop the test on failure, because whole[0] is read next.
        ASSERT_EQ(whole.size(), 1u);
        // Every byte that is not part of a character shows as one U+FFFD.
        EXPECT_EQ(Utf8CharCount(whole[0].text), Utf8CharCount(text) - 1) << MakeValidUtf8(text);
    }
}

// The order matters: both runs overlap on screen, and the shadow must come last to lie on top. The
// context's own red appears in neither call.
TEST_F(DrawStateText, DisabledEmbossesInHighlightThenShadow) {
    Surface s(40, 20);
    SetTextColor(s.dc(), kRed);
    DrawStateA(s.dc(), nullptr, nullptr, "&Go", -1, 2, 2, 0, 0, DST_PREFIXTEXT | DSS_DISABLED);
    const std::vector<RecordingService::Call> want = {
        {"Go", 0, GetSysColor(COLOR_3DHIGHLIGHT)},
        {"Go", 0, GetSysColor(COLOR_3DSHADOW)},
    };
    EXPECT_EQ(service_.calls, want);
}

TEST_F(DrawStateText, UsesTheContextFontAndSystemTextColours) {
    Surface s(40, 20);
    FontSpec font;
    font.face = "Verdana";
    font.weight = 700;
    SetDCFont(s.dc(), font);
    // The high bit marks a system colour index in the low byte, here 0x11 or 17, which is
    // COLOR_GRAYTEXT. The service must receive the resolved colour, not this coded value.
    SetTextColor(s.dc(), 0x80000011);
    DrawStateA(s.dc(), nullptr, nullptr, "x", -1, 0, 0, 0, 0, DST_TEXT);
    ASSERT_EQ(service_.calls.size(), 1u);
    EXPECT_EQ(service_.calls[0].colour, GetSysColor(COLOR_GRAYTEXT));
    EXPECT_EQ(service_.fonts[0], font);
}

// An unsupported type returns 0 and never reaches the service, unlike an empty text, which draws
// nothing but succeeds.
TEST_F(DrawStateText, OtherDrawingTypesFail) {
    Surface s(10, 10);
    EXPECT_EQ(DrawStateA(s.dc(), nullptr, nullptr, "x", -1, 0, 0, 0, 0, 0x0004), 0);
    EXPECT_EQ(DrawStateA(s.dc(), nullptr, nullptr, "x", -1, 0, 0, 0, 0, 0), 0);
    EXPECT_TRUE(service_.calls.empty());
}

// ---- Pixels through the built-in font ----------------------------------------------------

int CountColour(const Surface& s, COLORREF colour) {
    // Counts over the whole surface, so an exact total also shows that no stray pixel of that
    // colour was drawn elsewhere.
    int n = 0;
    for (COLORREF c : s.Pixels())
        n += c == colour;
    return n;
}

// A glyph is a solid box inside its cell, with right and bottom exclusive: 4 columns by 8 rows, 32
// pixels.
constexpr int kGlyphPixels =
    (kFixedGlyphRight - kFixedGlyphLeft) * (kFixedGlyphBottom - kFixedGlyphTop);

TEST(FixedTextService, Metrics) {
    struct Case {
        const char* text;
        int width;
    };
    // Width is 6 per character whatever its byte length, and a bad byte takes a full cell. The
    // font's size must change nothing, and an empty text still has the line's height.
    const Case cases[] = {
        {"", 0},     {"Back", 24}, {"\xC3\xA9", 6}, {"\xE6\x97\xA5\xE6\x9C\xAC", 12},
        {"\xFF", 6}, {"a b", 18},
    };
    FontSpec big;
    big.size_points = 30;
    for (const Case& c : cases) {
        for (const FontSpec& font : {FontSpec{}, big}) {
            TextService::Extent e = GetTextService().Measure(font, c.text);
            EXPECT_EQ(e.width, c.width) << c.text;
            EXPECT_EQ(e.height, kFixedLineHeight) << c.text;
        }
    }
}

TEST(FixedTextService, AccessKeyCaptionPixels) {
    Surface s(60, 25);
    s.Fill(kWhite);
    SetTextColor(s.dc(), kRed);
    // The text starts at (10, 5), and a glyph begins one column and two rows into its cell, at
    // (11, 7). The underline lies 11 rows down, at row 16.
    ASSERT_NE(DrawStateA(s.dc(), nullptr, nullptr, "&Back", -1, 10, 5, 0, 0, DST_PREFIXTEXT), 0);
    // Four glyph boxes and one underline under the first cell, nothing else.
    EXPECT_EQ(CountColour(s, kRed), 4 * kGlyphPixels + kFixedCharWidth);
    struct Spot {
        int x, y;
        COLORREF colour;
    };
    const Spot spots[] = {
        {11, 7, kRed},    {14, 14, kRed},  // first glyph's corners
        {10, 7, kWhite},  {15, 7, kWhite}, // the cell's margins
        {11, 6, kWhite},  {11, 15, kWhite},
        {10, 16, kRed},   {15, 16, kRed},  // underline spans the B cell
        {16, 16, kWhite}, {9, 16, kWhite}, // and only that cell
        {29, 14, kRed},   {34, 7, kWhite}, // fourth glyph, no fifth
    };
    for (const Spot& p : spots)
        EXPECT_EQ(s.At(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST(FixedTextService, CaptionsCountedInGlyphs) {
    struct Case {
        const char* text;
        int glyphs;
        int underlines;
    };
    // A space takes a cell but paints nothing, so "a b" counts two glyphs. "a&b&c" gives 3 * 32 +
    // 2 * 6 = 108 red pixels.
    const Case cases[] = {
        {"R&&D", 3, 0}, {"Save&", 4, 0}, {"a&b&c", 3, 2}, {"&Back", 4, 1}, {"a b", 2, 0},
    };
    for (const Case& c : cases) {
        Surface s(60, 20);
        s.Fill(kWhite);
        SetTextColor(s.dc(), kRed);
        DrawStateA(s.dc(), nullptr, nullptr, c.text, -1, 0, 0, 0, 0, DST_PREFIXTEXT);
        EXPECT_EQ(CountColour(s, kRed), c.glyphs * kGlyphPixels + c.underlines * kFixedCharWidth)
            << c.text;
    }
}

TEST(FixedTextService, EveryPrefixedCharacterIsUnderlined) {
    Surface s(40, 15);
    s.Fill(kWhite);
    DrawStateA(s.dc(), nullptr, nullptr, "a&b&c", -1, 0, 0, 0, 0, DST_PREFIXTEXT);
    EXPECT_EQ(s.At(0, kFixedUnderlineRow), kWhite);
    // The b cell spans columns 6 to 11 and the c cell 12 to 17, so these two points are the outer
    // ends of the joined underlines, drawn in the default black.
    EXPECT_EQ(s.At(6, kFixedUnderlineRow), kBlack);
    EXPECT_EQ(s.At(17, kFixedUnderlineRow), kBlack);
}

TEST(FixedTextService, DisabledEmbossColoursAtTheirOffsets) {
    Surface s(30, 20);
    s.Fill(RGB(1, 2, 3));
    SetTextColor(s.dc(), kRed);
    DrawStateA(s.dc(), nullptr, nullptr, "I", -1, 10, 5, 0, 0, DST_PREFIXTEXT | DSS_DISABLED);
    const COLORREF hi = GetSysColor(COLOR_3DHIGHLIGHT), sh = GetSysColor(COLOR_3DSHADOW);
    // Shadow glyph [11, 15) x [7, 15); highlight glyph one pixel right and down.
    struct Spot {
        int x, y;
        COLORREF colour;
    };
    const Spot spots[] = {
        {11, 7, sh}, {14, 14, sh},           {15, 15, hi},          {12, 15, hi},
        {15, 8, hi}, {11, 15, RGB(1, 2, 3)}, {15, 7, RGB(1, 2, 3)},
    };
    for (const Spot& p : spots)
        EXPECT_EQ(s.At(p.x, p.y), p.colour) << p.x << "," << p.y;
    EXPECT_EQ(CountColour(s, kRed), 0) << "the text colour is not used";
    // The highlight box [12, 16) x [8, 16) overlaps the shadow's; a full count of shadow pixels
    // holds only if the shadow is drawn second.
    EXPECT_EQ(CountColour(s, sh), kGlyphPixels);
}

TEST(FixedTextService, RightAlignmentAndClippingToTheBox) {
    // Draws at (10, 5) on white; cx and cy give the box that aligns and clips, and 0 takes that
    // side from the text.
    auto draw = [](int cx, int cy, UINT extra, const char* text) {
        auto s = std::make_unique<Surface>(60, 20);
        s->Fill(kWhite);
        SetTextColor(s->dc(), kRed);
        DrawStateA(s->dc(), nullptr, nullptr, text, -1, 10, 5, cx, cy, DST_PREFIXTEXT | extra);
        return s;
    };
    // With cx = 0 the box is the text's own width: no visible effect.
    EXPECT_EQ(draw(0, 0, DSS_RIGHT, "Ab")->Pixels(), draw(0, 0, 0, "Ab")->Pixels());
    auto right = draw(30, 0, DSS_RIGHT, "Ab");
    EXPECT_EQ(right->At(11, 7), kWhite);
    // "Ab" is 12 wide, so in a box of 30 it starts at 10 + 30 - 12 = 28, and its first glyph
    // column is 29.
    EXPECT_EQ(right->At(10 + 30 - 12 + 1, 7), kRed);
    EXPECT_EQ(CountColour(*right, kRed), 2 * kGlyphPixels);
    // A box 8 x 5 keeps the first glyph's top three rows and one column of the second.
    auto clipped = draw(8, 5, 0, "Back");
    // The box covers columns 10 to 17 and rows 5 to 9. Glyph rows 7 to 9 remain, with columns 11
    // to 14 of the first glyph and column 17 of the second: 12 + 3 = 15.
    EXPECT_EQ(CountColour(*clipped, kRed), 4 * 3 + 1 * 3);
    EXPECT_EQ(clipped->At(17, 9), kRed);
    EXPECT_EQ(clipped->At(18, 7), kWhite);
    EXPECT_EQ(clipped->At(11, 10), kWhite);
}

TEST(FixedTextService, UnderlinedAndStruckFonts) {
    Surface s(30, 15);
    s.Fill(kWhite);
    FontSpec font;
    font.underline = true;
    font.strikethrough = true;
    SetDCFont(s.dc(), font);
    DrawStateA(s.dc(), nullptr, nullptr, "a b", -1, 0, 0, 0, 0, DST_TEXT);
    // Font lines run across all three cells, 18 pixels, including the space that has no glyph.
    for (int x = 0; x < 18; ++x) {
        EXPECT_EQ(s.At(x, kFixedUnderlineRow), kBlack) << x;
        EXPECT_EQ(s.At(x, kFixedStrikeRow), kBlack) << x;
    }
    EXPECT_EQ(s.At(18, kFixedUnderlineRow), kWhite);
}

TEST(FixedTextService, MonochromeTargets) {
    // Both inks are tried, each on the opposite background, so text must come out right whichever
    // of the two colours it sets.
    for (COLORREF ink : {kWhite, kBlack}) {
        Surface s(20, 15, true);
        s.Fill(ink == kWhite ? kBlack : kWhite);
        SetTextColor(s.dc(), ink);
        DrawStateA(s.dc(), nullptr, nullptr, "&x", -1, 0, 0, 0, 0, DST_PREFIXTEXT);
        EXPECT_EQ(CountColour(s, ink), kGlyphPixels + kFixedCharWidth) << std::hex << ink;
        EXPECT_EQ(s.At(1, 2), ink);
    }
}

TEST(FixedTextService, FarAwayPositionsDrawNothingAndDoNotCrash) {
    // Near INT_MAX, adding a cell width, a row offset or the emboss's extra pixel would overflow
    // an int. The last pair starts just past the 60-pixel surface.
    for (auto [x, y] : {std::pair{INT_MAX - 3, 0},
                        {INT_MIN, 0},
                        {0, INT_MAX},
                        {0, INT_MIN},
                        {-100, -100},
                        {61, 0}}) {
        Surface s(60, 20);
        s.Fill(kWhite);
        EXPECT_NE(DrawStateA(s.dc(), nullptr, nullptr, "&Back", -1, x, y, 0, 0,
                             DST_PREFIXTEXT | DSS_DISABLED),
                  0);
        EXPECT_EQ(CountColour(s, kWhite), 60 * 20) << x << "," << y;
    }
}

TEST(FixedTextService, DirectDrawClipsToTheView) {
    std::vector<std::uint32_t> pixels(8 * 4, 0);
    // The view only refers to the vector, which must outlive it and hold 8 * 4 pixels.
    BitmapView view{8, 4, false, std::span(pixels)};
    GetTextService().Draw(view, FontSpec{}, "WW", -3, -5, RGB(0, 0, 255), 1);
    // Glyph rows are y + 2 .. y + 9, i.e. -3 .. 4: rows 0..3 are visible; the underline
    // (row 6) is below the view.
    int blue = 0;
    // RGB(0, 0, 255) is 0x00FF0000 as a COLORREF, while a view's pixel keeps blue in its low byte,
    // so this checks the conversion too.
    for (std::uint32_t p : pixels)
        blue += p == 0x000000FF;
    // Glyph 0 columns -2..1 (two visible), glyph 1 columns 4..7 (four), rows 0..3.
    EXPECT_EQ(blue, (2 + 4) * 4);
    const std::vector<std::uint32_t> before = pixels;
    // Offsets added to these extremes must not wrap round into the view.
    for (auto [x, y] : {std::pair{0, INT_MAX}, {INT_MAX, 0}, {INT_MIN, 0}, {0, INT_MIN}})
        GetTextService().Draw(view, FontSpec{}, "WW", x, y, 0, 0);
    EXPECT_EQ(pixels, before);
}

} // namespace
} // namespace vellumo::gdi::test

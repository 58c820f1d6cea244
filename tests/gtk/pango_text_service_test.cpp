// The Pango text service: measuring, drawing, underline, font mapping and its caches.
#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "platform/gtk/pango_text_service.h"

namespace vellumo::gtk {
namespace {

using gdi::BitmapView;

// White with a clear top byte, in the 0x00RRGGBB layout of the bitmaps. The tests find ink by
// comparing against exactly this value, so a draw that set the top byte would make blank pixels
// count as ink.
constexpr std::uint32_t kWhitePixel = 0x00FFFFFF;

// An owned bitmap that starts out white. Copies have their own pixels, which lets Drawn return one
// by value and two drawings be compared as vectors.
struct Canvas {
    Canvas(int w, int h)
        : width(w), height(h), pixels(static_cast<std::size_t>(w * h), kWhitePixel) {}
    // The view borrows the pixel vector, so the canvas has to outlive it, and what Draw writes
    // through it is what At then reads.
    BitmapView View() { return {width, height, false, std::span(pixels)}; }
    // Rows lie one after another without padding: in a canvas 90 wide, (3, 2) is element 2 * 90 +
    // 3 = 183. Nothing is range-checked, so callers keep their loops within width and height.
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    int width, height;
    std::vector<std::uint32_t> pixels;
};

// The size is passed on unchecked, so that a value such as -3 reaches the service and its own
// fallback is what gets tested.
FontSpec Sized(double points) {
    FontSpec font;
    font.size_points = points;
    return font;
}

TEST(PangoTextService, MeasureGrowsWithTextAndSize) {
    PangoTextService service;
    const FontSpec font;
    const auto empty = service.Measure(font, "");
    const auto one = service.Measure(font, "B");
    const auto word = service.Measure(font, "Back");
    const auto two = service.Measure(font, "Back Forward");
    EXPECT_EQ(empty.width, 0);
    EXPECT_GT(one.width, 0);
    EXPECT_GT(word.width, one.width);
    EXPECT_GT(two.width, word.width);
    EXPECT_EQ(one.height, word.height);
    // 8.25 pt is 11 px: a line is a little taller than that.
    EXPECT_GE(word.height, 11);
    EXPECT_LE(word.height, 18);
    const auto big = service.Measure(Sized(24), "Back");
    // 24 pt is 32 px against the default 11 px, a ratio of about 2.9, which leaves room for
    // rounding in the factor of two.
    EXPECT_GT(big.height, 2 * word.height);
    EXPECT_GT(big.width, 2 * word.width);
}

TEST(PangoTextService, WeightAndBadInputChangeOrSurviveMeasuring) {
    PangoTextService service;
    FontSpec bold;
    bold.weight = 700;
    // The two specs differ in weight alone, so the strict comparison fails if the weight gets lost
    // on the way to the layout.
    EXPECT_GT(service.Measure(bold, "Back Forward Reload").width,
              service.Measure(FontSpec{}, "Back Forward Reload").width);
    // Invalid UTF-8 is shown with replacement characters, not dropped or crashed on.
    EXPECT_GT(service.Measure(FontSpec{}, "\xFF\xFE").width, 0);
    // Odd sizes fall back to the default size.
    EXPECT_EQ(service.Measure(Sized(-3), "Back").height,
              service.Measure(FontSpec{}, "Back").height);
}

// Pixels are points * dpi / 72, with 96 dpi when none is given: 8.25 * 96 / 72 = 11 and 12 * 96 /
// 72 = 16.
TEST(PangoTextService, SizesAndFamilies) {
    EXPECT_EQ(PixelSizeForPoints(8.25), 11);
    EXPECT_EQ(PixelSizeForPoints(12), 16);
    EXPECT_EQ(PixelSizeForPoints(0), 11);
    // The cap also keeps later arithmetic in range: 1000 * PANGO_SCALE (1024) fits an int, while
    // the uncapped 1.33e9 px would overflow it.
    EXPECT_EQ(PixelSizeForPoints(1e9), 1000);
    // Whole pixels, nearest with halves away from zero: 10 pt is 13.33 px, 9.375 pt 12.5.
    EXPECT_EQ(PixelSizeForPoints(10), 13);
    EXPECT_EQ(PixelSizeForPoints(9.375), 13);
    // 0.13 px would round to 0, so a positive size is held to at least one pixel and does not turn
    // into the default.
    EXPECT_EQ(PixelSizeForPoints(0.1), 1);
    // NaN compares false with everything, so a check for points <= 0 would not catch it by itself.
    EXPECT_EQ(PixelSizeForPoints(std::numeric_limits<double>::quiet_NaN()), 11);
    // At the screen's resolution: twice the pixels at 192 dpi, 96 where none is known.
    EXPECT_EQ(PixelSizeForPoints(8.25, 192), 22);
    // The resolution has to enter before rounding: doubling the 13 px of 96 dpi would give 26, not
    // 27.
    EXPECT_EQ(PixelSizeForPoints(10, 192), 27);   // 26.67
    EXPECT_EQ(PixelSizeForPoints(8.25, 144), 17); // 16.5, away from zero
    EXPECT_EQ(PixelSizeForPoints(9, 96), 12);
    EXPECT_EQ(PixelSizeForPoints(8.25, -1), 11);
    EXPECT_EQ(PixelSizeForPoints(8.25, std::numeric_limits<double>::quiet_NaN()), 11);
    // ChooseFont has to follow the same size rule as PixelSizeForPoints, with and without a
    // resolution.
    EXPECT_EQ(ChooseFont(FontSpec{}, 192).pixels, 22);
    EXPECT_EQ(ChooseFont(FontSpec{}).pixels, 11);
    struct Case {
        const char* face;
        const char* family; // first entry of the family list
    };
    // The rows cover a mapped face, the same face in another case, a face that stands for itself,
    // no face at all, and a comma. Pango separates families by commas, so "A,B" left as it is
    // would be read as two families, A and B.
    const Case cases[] = {
        {"MS Sans Serif", "Liberation Sans"},
        {"ms sans serif", "Liberation Sans"},
        {"Verdana", "DejaVu Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"DejaVu Serif", "DejaVu Serif"},
        {"", "Liberation Sans"},
        {"A,B", "AB"},
    };
    for (const Case& c : cases) {
        const std::string list = FamilyForFace(c.face);
        // For a list without a comma find gives npos, and substr then takes the whole string.
        EXPECT_EQ(list.substr(0, list.find(',')), c.family) << c.face;
    }
}

// Needs the Liberation and DejaVu fonts on the machine: where a family is missing, the font map
// loads a substitute and the comparison of names fails.
TEST(PangoTextService, MappedFacesResolveToInstalledFonts) {
    // The default font map belongs to Pango and is not released here; the context made from it is
    // the test's own and is.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    for (const char* face : {"MS Sans Serif", "Verdana"}) {
        PangoFontDescription* d = pango_font_description_from_string(FamilyForFace(face).c_str());
        // An absolute size counts in device units times PANGO_SCALE, so the font is 11 px whatever
        // the resolution of the context.
        pango_font_description_set_absolute_size(d, 11 * PANGO_SCALE);
        PangoFont* font = pango_font_map_load_font(map, context, d);
        ASSERT_NE(font, nullptr) << face;
        // This describes the font that was really loaded, not the one asked for. The family name
        // belongs to the description, so it is copied into a string before the description is
        // freed.
        PangoFontDescription* got = pango_font_describe(font);
        const std::string family = pango_font_description_get_family(got);
        const std::string wanted = FamilyForFace(face);
        EXPECT_EQ(family, wanted.substr(0, wanted.find(','))) << face;
        pango_font_description_free(got);
        g_object_unref(font);
        pango_font_description_free(d);
    }
    g_object_unref(context);
}

// Labels take their font from the attribute list of the mapping; captions from the
// service's layouts. Sizes the old label and caption rules sized apart (10 pt: 13 px
// against 13.33 px) and faces they named apart (commas, weight 0) come out alike.
TEST(FontMapping, LabelsAndCaptionsGetOneFont) {
    struct Case {
        const char* face;
        double points;
        int weight;
        int pixels;
    };
    // Pixels at 96 dpi: 10 pt is 13.33 and becomes 13, 13.5 pt is 18, 11 pt is 14.67 and becomes
    // 15, and -2 falls back to the default 11.
    const Case cases[] = {
        {"MS Sans Serif", 8.25, 400, 11},
        {"MS Sans Serif", 10, 400, 13},
        {"Verdana", 9, 700, 12},
        {"Times New Roman", 13.5, 400, 18},
        {"A,B", 11, 0, 15},
        {"Courier New", -2, 400, 11},
    };
    PangoTextService service;
    for (const Case& c : cases) {
        FontSpec spec;
        spec.face = c.face;
        spec.size_points = c.points;
        spec.weight = c.weight;
        const PangoAttrs attrs = AttributesForFont(ChooseFont(spec));
        // A new iterator stands on the first range of the list. The attribute it finds, and the
        // description inside it, still belong to the list, so attrs has to live until the
        // comparisons are done and label is not freed.
        PangoAttrIterator* it = pango_attr_list_get_iterator(attrs.get());
        const auto* attr =
            reinterpret_cast<PangoAttrFontDesc*>(pango_attr_iterator_get(it, PANGO_ATTR_FONT_DESC));
        // The lookup gives null when the range has no font description, so the test has to stop
        // before attr->desc is read.
        ASSERT_NE(attr, nullptr) << c.face;
        const PangoFontDescription* label = attr->desc;
        const PangoFontDesc caption = service.LayoutFont(spec);
        // Pango gives the size as a bare number that may mean points or device units. Without this
        // check 11 pt could pass for 11 px below.
        EXPECT_TRUE(pango_font_description_get_size_is_absolute(label)) << c.face;
        EXPECT_EQ(pango_font_description_get_size(label), c.pixels * PANGO_SCALE) << c.face;
        EXPECT_EQ(pango_font_description_get_size(caption.get()), c.pixels * PANGO_SCALE) << c.face;
        EXPECT_TRUE(pango_font_description_equal(label, caption.get())) << c.face;
        EXPECT_STREQ(pango_font_description_get_family(label),
                     pango_font_description_get_family(caption.get()));
        // Weight 0 means that none was chosen and has to come out as the normal 400 for labels and
        // captions alike.
        EXPECT_EQ(pango_font_description_get_weight(label), c.weight == 0 ? 400 : c.weight);
        pango_attr_iterator_destroy(it);
    }
}

TEST(PangoTextService, DrawsInTheGivenColourInsideTheExtent) {
    PangoTextService service;
    const FontSpec font = Sized(20);
    const auto extent = service.Measure(font, "HIH");
    // Ten pixels of margin on each side, so that ink outside the measured extent lands on the
    // canvas and is seen, not clipped away.
    Canvas canvas(extent.width + 20, extent.height + 20);
    const int x = 10, y = 10;
    // Red as a COLORREF (0x00BBGGRR).
    service.Draw(canvas.View(), font, "HIH", x, y, 0x000000FF, -1);
    int full = 0, changed = 0;
    for (int py = 0; py < canvas.height; ++py)
        for (int px = 0; px < canvas.width; ++px) {
            const std::uint32_t p = canvas.At(px, py);
            EXPECT_EQ(p >> 24, 0u) << "unused byte set";
            if (p == kWhitePixel)
                continue;
            ++changed;
            // Red over white: red stays full, green and blue drop together.
            EXPECT_EQ((p >> 16) & 0xFF, 0xFFu) << px << "," << py;
            // Equal green and blue also demand grey antialiasing: half coverage gives about
            // 0x00FF8080, whereas separate coverage for each channel would tint the edges.
            EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF) << px << "," << py;
            full += p == 0x00FF0000;
            // The sides allow one pixel of overhang, since an antialiased stem may spill into the
            // next column: the last column of the extent is x + width - 1. Top and bottom allow
            // none.
            EXPECT_GE(px, x - 1);
            EXPECT_LE(px, x + extent.width);
            EXPECT_GE(py, y);
            EXPECT_LT(py, y + extent.height);
        }
    EXPECT_GT(changed, 50);
    EXPECT_GT(full, 20) << "stems of H and I are solid";
}

// Text for a view of scale 2 is drawn at twice the size in device pixels, not enlarged:
// where the letters' edges are, 2 x 2 blocks of one colour are the exception. Measuring
// stays in the logical pixels.
TEST(PangoTextService, DrawsAtTheViewsScale) {
    PangoTextService service;
    const FontSpec font;
    const auto extent = service.Measure(font, "Back");
    // Two logical pixels are left free on every side of the text, which is drawn at (2, 2).
    const int w = extent.width + 4, h = extent.height + 4;
    Canvas coarse(w, h);
    Canvas fine(2 * w, 2 * h);
    service.Draw(coarse.View(), font, "Back", 2, 2, 0, -1);
    BitmapView view = fine.View();
    // The view has 2w x 2h device pixels, but Draw still takes logical coordinates: (2, 2) lands
    // at device pixel (4, 4).
    view.scale = 2;
    service.Draw(view, font, "Back", 2, 2, 0, -1);
    EXPECT_EQ(service.Measure(font, "Back").width, extent.width) << "measures stay logical";

    // The ink of each lies where its text was placed: from the logical (2, 2) on.
    int ink = 0, blocks = 0, edge_blocks = 0, outside = 0;
    // Steps of two keep the blocks aligned with logical pixels. A drawing that was merely enlarged
    // would fill every block with one colour and leave edge_blocks at 0.
    for (int y = 0; y + 1 < 2 * h; y += 2)
        for (int x = 0; x + 1 < 2 * w; x += 2) {
            const std::uint32_t a = fine.At(x, y), b = fine.At(x + 1, y), c = fine.At(x, y + 1),
                                d = fine.At(x + 1, y + 1);
            const bool inked =
                a != kWhitePixel || b != kWhitePixel || c != kWhitePixel || d != kWhitePixel;
            if (!inked)
                continue;
            ++ink;
            // In device pixels: nothing above row 4, and nothing left of column 2, which grants
            // the side one logical pixel of overhang.
            outside += x < 2 * 2 - 2 || y < 2 * 2;
            const bool one_colour = a == b && a == c && a == d;
            blocks += one_colour;
            // An edge: a block with some grey (antialiased) pixel in it or next to white.
            edge_blocks += !one_colour;
        }
    EXPECT_GT(ink, 40);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(edge_blocks, blocks) << "most inked 2 x 2 blocks hold more than one colour";
    // And the drawing covers about twice the width and height of the coarse one.
    int coarse_right = 0, fine_right = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (coarse.At(x, y) != kWhitePixel)
                coarse_right = std::max(coarse_right, x);
    for (int y = 0; y < 2 * h; ++y)
        for (int x = 0; x < 2 * w; ++x)
            if (fine.At(x, y) != kWhitePixel)
                fine_right = std::max(fine_right, x);
    // Coarse column c covers the device columns 2c and 2c + 1, hence the + 1: a coarse edge at 25
    // predicts 51. The tolerance takes up glyph edges that round differently at the two sizes.
    EXPECT_NEAR(fine_right, 2 * coarse_right + 1, 4);
}

// Where an underlined drawing differs from the plain one. Changes in the lower third of
// the line are the underline; a run boundary may also nudge a pixel or two of a glyph.
struct Difference {
    // The start values lose to the first pixel found. If nothing differs they stay, and bounds on
    // left and right may then hold for no reason, so below has to be checked along with them.
    int below = 0, above = 0, left = 1 << 30, right = -1;
};
// Draws the text twice with the same arguments but for the underline index, where -1 means none,
// and sorts the differing pixels by height. line_height is passed apart from h because the canvas
// is taller than the line.
Difference Underline(PangoTextService& service, const FontSpec& font, const char* text, int index,
                     int w, int h, int line_height) {
    Canvas plain(w, h), marked(w, h);
    service.Draw(plain.View(), font, text, 0, 0, 0, -1);
    service.Draw(marked.View(), font, text, 0, 0, 0, index);
    Difference d;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (plain.At(x, y) == marked.At(x, y))
                continue;
            // Multiplying first keeps the precision of the integer division: for a line of 25 the
            // rows 0 to 15 count as above.
            if (y < line_height * 2 / 3) {
                ++d.above;
                continue;
            }
            ++d.below;
            d.left = std::min(d.left, x);
            d.right = std::max(d.right, x);
        }
    return d;
}

// Equal letters make the expected place of an underline a matter of prefixes: the one under index
// 2 runs from the width of "WW" to the width of "WWW".
TEST(PangoTextService, UnderlinesOnlyTheChosenCharacter) {
    PangoTextService service;
    const FontSpec font = Sized(16);
    const auto all = service.Measure(font, "WWWW");
    const auto one = service.Measure(font, "W");
    const auto two = service.Measure(font, "WW");
    const int w = all.width + 4, h = all.height + 4;

    const Difference first = Underline(service, font, "WWWW", 0, w, h, all.height);
    // Even an underline one pixel thick changes as many pixels as the letter is wide.
    EXPECT_GE(first.below, one.width);
    EXPECT_LE(first.above, 3);
    EXPECT_LE(first.left, 1);
    EXPECT_LE(first.right, one.width + 1);

    const Difference third = Underline(service, font, "WWWW", 2, w, h, all.height);
    EXPECT_GE(third.below, one.width);
    EXPECT_GE(third.left, two.width - 1);
    EXPECT_LE(third.right, service.Measure(font, "WWW").width + 1);

    // Index 4 is just past the last of the four characters. Like -1 it has to leave the drawing
    // identical, pixel for pixel.
    for (int index : {4, -1}) {
        const Difference none = Underline(service, font, "WWWW", index, w, h, all.height);
        EXPECT_EQ(none.below + none.above, 0) << index;
    }
}

TEST(PangoTextService, LeavesViewsItCannotDrawOn) {
    PangoTextService service;
    // The value 1 is neither white nor the black of the text, so an accidental fill or glyph would
    // show.
    std::vector<std::uint32_t> pixels(4 * 4, 1);
    service.Draw(BitmapView{4, 4, true, std::span(pixels)}, FontSpec{}, "Back", 0, 0, 0, -1);
    // 5 x 4 needs 20 pixels and the span holds 16, so Draw has to compare the sizes before it
    // writes anything.
    service.Draw(BitmapView{5, 4, false, std::span(pixels)}, FontSpec{}, "Back", 0, 0, 0, -1);
    EXPECT_EQ(pixels, std::vector<std::uint32_t>(16, 1));
}

TEST(PangoTextService, WorksBehindDrawStateA) {
    PangoTextService service;
    // The service is registered by address while being a local, so the registration has to be
    // cleared before the test returns.
    gdi::SetTextService(&service);
    gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC{});
    gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(gdi::HDC{}, 80, 30);
    gdi::HBITMAP old = gdi::SelectObject(dc, bitmap);
    gdi::FillSolid(dc, gdi::RECT{0, 0, 80, 30}, 0x00FFFFFF);
    // A COLORREF is 0x00BBGGRR, so this is blue.
    gdi::SetTextColor(dc, 0x00FF0000);
    EXPECT_NE(gdi::DrawStateA(dc, nullptr, nullptr, "&Back", -1, 5, 5, 0, 0, gdi::DST_PREFIXTEXT),
              0);
    int blue = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) {
            const gdi::COLORREF c = gdi::GetPixel(dc, x, y);
            blue += c != 0x00FFFFFF;
            // In a COLORREF red is the low byte and green the next. For blue over white these two
            // drop together, as green and blue do for red text.
            EXPECT_TRUE(c == 0x00FFFFFF || (c & 0xFF) == (c >> 8 & 0xFF)) << x << "," << y;
        }
    EXPECT_GT(blue, 30);
    // The old bitmap goes back in first, because GDI does not allow deleting a bitmap that is
    // still selected into a device context.
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bitmap);
    gdi::DeleteDC(dc);
    gdi::SetTextService(nullptr);
}

// The caches: a kept extent or layout must give exactly what a fresh one gives, for
// every font (fonts differing in one detail must not share entries), and stay bounded.
namespace cache {

// Takes a plain function pointer, which lambdas without captures convert to; one that captures
// would not compile.
FontSpec With(void (*change)(FontSpec&)) {
    FontSpec font;
    change(font);
    return font;
}

struct FontCase {
    const char* name;
    FontSpec font;
};

// Each entry after the first changes a single field of the default font, so a cache key that left
// out that field would mix the entry up with the default.
std::vector<FontCase> Fonts() {
    return {
        {"default", FontSpec{}},
        {"bold", With([](FontSpec& f) { f.weight = 700; })},
        {"italic", With([](FontSpec& f) { f.italic = true; })},
        {"underline", With([](FontSpec& f) { f.underline = true; })},
        {"strikethrough", With([](FontSpec& f) { f.strikethrough = true; })},
        {"12pt", With([](FontSpec& f) { f.size_points = 12; })},
        {"serif", With([](FontSpec& f) { f.face = "Times New Roman"; })},
        {"mono", With([](FontSpec& f) { f.face = "Courier New"; })},
    };
}

const char* const kTexts[] = {"Back", "Forward", "Back Forward", "", "Wi", "\xFF\xFE"};

Canvas Drawn(PangoTextService& service, const FontSpec& font, const char* text, int underline) {
    Canvas canvas(90, 30);
    service.Draw(canvas.View(), font, text, 3, 2, 0x00203040, underline);
    return canvas;
}

TEST(PangoTextServiceCache, MeasuresAsAFreshLayoutForEveryFontAndText) {
    PangoTextService cached;
    // With both limits at 0 nothing is kept, so this service lays out every text anew and serves
    // as the reference.
    PangoTextService fresh(PangoTextService::CacheLimits{0, 0});
    // Twice round: the first pass fills the cache, the second reads from it, and fonts
    // come in turn so that an entry of the previous font would show up as a wrong size.
    for (int pass = 0; pass < 2; ++pass)
        for (const FontCase& f : Fonts())
            for (const char* text : kTexts) {
                const auto want = fresh.Measure(f.font, text);
                const auto got = cached.Measure(f.font, text);
                EXPECT_EQ(got.width, want.width) << f.name << " '" << text << "' pass " << pass;
                EXPECT_EQ(got.height, want.height) << f.name << " '" << text << "' pass " << pass;
            }
    EXPECT_EQ(fresh.CachedExtents(), 0u);
    // 8 fonts by 6 texts make 48 entries. The second pass must add none, and fonts that may
    // measure alike, such as the underlined one, still need entries of their own.
    EXPECT_EQ(cached.CachedExtents(), Fonts().size() * std::size(kTexts));
}

TEST(PangoTextServiceCache, FontsThatLookDifferentMeasureDifferently) {
    PangoTextService service;
    const auto plain = service.Measure(FontSpec{}, "Back Forward Reload");
    for (const FontCase& f : Fonts()) {
        const auto extent = service.Measure(f.font, "Back Forward Reload");
        const std::string name = f.name;
        // Only these are certain to change the width; an underline or a strikethrough, for one,
        // does not move the glyphs.
        if (name == "bold" || name == "12pt" || name == "mono") {
            EXPECT_NE(extent.width, plain.width) << name;
        }
    }
    // Sizes that are not numbers all read as the default size, and share its entry.
    FontSpec odd;
    // NaN is not equal to itself. Used raw in a key it would never be found again, and every call
    // would add an entry.
    odd.size_points = std::numeric_limits<double>::quiet_NaN();
    const std::size_t before = service.CachedExtents();
    EXPECT_EQ(service.Measure(odd, "Back Forward Reload").width, plain.width);
    EXPECT_EQ(service.Measure(odd, "Back Forward Reload").width, plain.width);
    EXPECT_EQ(service.CachedExtents(), before);
}

// The second pass asks for no underline after index 2 was drawn with the same font and text, so an
// underline left behind in a kept layout would show up as differing pixels.
TEST(PangoTextServiceCache, DrawsAsAFreshLayout) {
    PangoTextService cached;
    PangoTextService fresh(PangoTextService::CacheLimits{0, 0});
    for (int pass = 0; pass < 2; ++pass)
        for (const FontCase& f : Fonts())
            for (int underline : {-1, 0, 2})
                for (const char* text : {"Back", "Forward"}) {
                    const Canvas want = Drawn(fresh, f.font, text, underline);
                    const Canvas got = Drawn(cached, f.font, text, underline);
                    EXPECT_EQ(got.pixels, want.pixels) << f.name << " '" << text << "' underline "
                                                       << underline << " pass " << pass;
                }
    EXPECT_EQ(fresh.CachedLayouts(), 0u);
    EXPECT_GT(cached.CachedLayouts(), 0u);
}

TEST(PangoTextServiceCache, StaysWithinItsLimitsAndStaysRight) {
    PangoTextService small(PangoTextService::CacheLimits{4, 2});
    PangoTextService fresh(PangoTextService::CacheLimits{0, 0});
    const FontSpec font;
    std::vector<std::string> texts;
    // Twelve different texts, of 1 to 12 letters, overrun both limits: 4 extents and 2 layouts.
    for (int i = 0; i < 12; ++i)
        texts.push_back(std::string(static_cast<std::size_t>(i + 1), 'W'));
    for (const std::string& text : texts) {
        small.Measure(font, text);
        Drawn(small, font, text.c_str(), -1);
        EXPECT_LE(small.CachedExtents(), 4u);
        EXPECT_LE(small.CachedLayouts(), 2u);
    }
    // The exact counts show that the caches really fill up; a service that kept nothing would also
    // pass the upper bounds in the loop.
    EXPECT_EQ(small.CachedExtents(), 4u);
    EXPECT_EQ(small.CachedLayouts(), 2u);
    // Evicted and kept texts alike still measure and draw as new.
    for (const std::string& text : texts) {
        EXPECT_EQ(small.Measure(font, text).width, fresh.Measure(font, text).width) << text;
        // Underline index 1 lies past the end of the first text, "W", so that case also covers an
        // index without a character.
        EXPECT_EQ(Drawn(small, font, text.c_str(), 1).pixels,
                  Drawn(fresh, font, text.c_str(), 1).pixels)
            << text;
    }
}

// The limit is inclusive: a text of exactly kMaxCachedTextBytes is kept, and one byte more is not.
TEST(PangoTextServiceCache, LongTextsAreMeasuredButNotKept) {
    PangoTextService service;
    PangoTextService fresh(PangoTextService::CacheLimits{0, 0});
    const std::string at_limit(PangoTextService::kMaxCachedTextBytes, 'i');
    const std::string past_limit = at_limit + "i";
    EXPECT_EQ(service.Measure(FontSpec{}, past_limit).width,
              fresh.Measure(FontSpec{}, past_limit).width);
    Canvas canvas(40, 20);
    // Drawing has a cache of its own, so it has to turn down the long text separately from
    // measuring.
    service.Draw(canvas.View(), FontSpec{}, past_limit, 0, 0, 0, -1);
    EXPECT_EQ(service.CachedExtents(), 0u);
    EXPECT_EQ(service.CachedLayouts(), 0u);
    EXPECT_GT(service.Measure(FontSpec{}, past_limit).width,
              service.Measure(FontSpec{}, at_limit).width);
    // The one entry is at_limit, measured just above; past_limit has by now been measured twice
    // and still has none.
    EXPECT_EQ(service.CachedExtents(), 1u);
}

} // namespace cache

} // namespace
} // namespace vellumo::gtk

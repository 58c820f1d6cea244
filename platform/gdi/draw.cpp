// Edges, focus rectangles, state text and the built-in fixed-metric text service.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_internal.h"

namespace vellumo::gdi {

using namespace detail;

namespace {

// ---- Built-in text service --------------------------------------------------------------

// Logical coordinates: at the view's scale each one is a block of device pixels.
void FillView(BitmapView& view, std::int64_t left, std::int64_t top, std::int64_t right,
              std::int64_t bottom, std::uint32_t value) {
    // A scale below 1 counts as 1. At scale 2 the logical columns 3 to 5 become device columns 6
    // to 10, and a view 8 device pixels wide then cuts them to 6 to 8.
    const std::int64_t scale = std::max(view.scale, 1);
    left *= scale;
    top *= scale;
    right *= scale;
    bottom *= scale;
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right, view.width);
    bottom = std::min<std::int64_t>(bottom, view.height);
    if (left >= right || top >= bottom)
        return;
    const auto stride = static_cast<std::size_t>(view.width);
    for (std::int64_t y = top; y < bottom; ++y)
        std::fill_n(view.pixels.begin() +
                        static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * stride +
                                                    static_cast<std::size_t>(left)),
                    right - left, value);
}

// Characters that get no glyph block. They still take up a cell in Draw, and underline and
// strikethrough still run through them.
bool IsBlank(char32_t c) {
    return c <= 0x20 || c == 0xA0 || c == 0x3000 || c == 0x7F;
}

class FixedTextService final : public TextService {
public:
    // One fixed cell per decoded character, whatever the font. A line break is just another cell,
    // so the height stays that of a single line.
    Extent Measure(const FontSpec&, std::string_view utf8) override {
        const auto chars = DecodeUtf8(utf8);
        return {kFixedCharWidth * static_cast<int>(chars.size()), kFixedLineHeight};
    }

    void Draw(BitmapView target, const FontSpec& font, std::string_view utf8, int x, int y,
              COLORREF colour, int underline_char) override {
        // FillView clips to width and height but does not look at the size of the span, so a view
        // with too few pixels is refused here before anything is written.
        if (target.pixels.size() < static_cast<std::size_t>(std::max(target.width, 0)) *
                                       static_cast<std::size_t>(std::max(target.height, 0)))
            return;
        const std::uint32_t pixel = ToPixel(colour & 0x00FFFFFF);
        const std::uint32_t value = target.monochrome ? MonoBit(pixel) : pixel;
        const auto chars = DecodeUtf8(utf8);
        // Cells are placed in logical pixels while the view's width is in device pixels: 200
        // device pixels at scale 2 end at logical column 100.
        const std::int64_t logical_width = target.width / std::max(target.scale, 1);
        for (std::size_t k = 0; k < chars.size(); ++k) {
            // 64-bit so that far-off positions cannot overflow; such cells are skipped.
            const std::int64_t cell =
                std::int64_t{x} + std::int64_t{kFixedCharWidth} * static_cast<std::int64_t>(k);
            // Cells only move rightwards, so once one starts past the edge the rest do too. A cell
            // off the left edge is merely skipped, because later ones may still be visible.
            if (cell >= logical_width)
                break;
            if (cell + kFixedCharWidth <= 0)
                continue;
            const std::int64_t top = y;
            if (!IsBlank(chars[k]))
                FillView(target, cell + kFixedGlyphLeft, top + kFixedGlyphTop,
                         cell + kFixedGlyphRight, top + kFixedGlyphBottom, value);
            // underline_char indexes the characters of this call's text, skipped cells included. A
            // value of -1 matches no cell, leaving just the font's own underline.
            if (font.underline || static_cast<std::int64_t>(k) == underline_char)
                FillView(target, cell, top + kFixedUnderlineRow, cell + kFixedCharWidth,
                         top + kFixedUnderlineRow + 1, value);
            if (font.strikethrough)
                FillView(target, cell, top + kFixedStrikeRow, cell + kFixedCharWidth,
                         top + kFixedStrikeRow + 1, value);
        }
    }
};

FixedTextService& BuiltInService() {
    static FixedTextService service;
    return service;
}

// Not owned, and read and written under the lock. Null selects the built-in service.
TextService* g_service = nullptr;

// ---- DrawEdge ---------------------------------------------------------------------------

struct BorderColours {
    int top_left = 0; // system colour indexes
    int bottom_right = 0;
};

// Sides are one logical pixel thick. For a rect from (0,0) to (10,10) with all four sides, the top
// is row 0 and the bottom row 9; pixels (9,0) and (0,9) are written twice and end in the
// bottom-right colour.
void DrawBorder(Bitmap& bitmap, const RECT& r, UINT sides, BorderColours colours) {
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    const std::uint32_t tl = StoredValue(bitmap, GetSysColor(colours.top_left));
    const std::uint32_t br = StoredValue(bitmap, GetSysColor(colours.bottom_right));
    // Top and left first; bottom and right then own the two far corners.
    if (sides & BF_TOP)
        FillLogical(bitmap, r.left, r.top, r.right, std::int64_t{r.top} + 1, tl);
    if (sides & BF_LEFT)
        FillLogical(bitmap, r.left, r.top, std::int64_t{r.left} + 1, r.bottom, tl);
    if (sides & BF_BOTTOM)
        FillLogical(bitmap, r.left, std::int64_t{r.bottom} - 1, r.right, r.bottom, br);
    if (sides & BF_RIGHT)
        FillLogical(bitmap, std::int64_t{r.right} - 1, r.top, r.right, r.bottom, br);
}

// One pixel in from each side drawn; saturating, since callers may pass any rect.
void Inset(RECT& r, UINT sides) {
    if ((sides & BF_LEFT) && r.left < INT32_MAX)
        ++r.left;
    if ((sides & BF_TOP) && r.top < INT32_MAX)
        ++r.top;
    if ((sides & BF_RIGHT) && r.right > INT32_MIN)
        --r.right;
    if ((sides & BF_BOTTOM) && r.bottom > INT32_MIN)
        --r.bottom;
}

} // namespace

// Stores the bare pointer, so the service must outlive its use here. Passing null brings back the
// built-in one.
void SetTextService(TextService* service) {
    auto lock = Lock();
    g_service = service;
}

// The lock covers the choice of service, not what the caller later does with the reference.
// DrawStateA already holds the lock when it calls this, which works because the mutex is
// recursive.
TextService& GetTextService() {
    auto lock = Lock();
    return g_service ? *g_service : BuiltInService();
}

// Draws up to two nested one-pixel borders, outer then inner, each shrinking the working rect on
// the sides drawn. With both borders and all sides, (0,0)-(10,10) leaves (2,2)-(8,8) for the
// middle fill and for BF_ADJUST.
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags) {
    auto lock = Lock();
    Target target = FindTarget(dc);
    if (!target || !rect)
        return 0;
    const UINT sides = flags & BF_RECT;
    const UINT outer = edge & BDR_OUTER;
    const UINT inner = edge & BDR_INNER;

    BorderColours outer_colours;
    BorderColours inner_colours;
    int middle = COLOR_3DFACE;
    // BF_MONO wins when BF_FLAT is set as well. Both give each border a single colour, so the
    // raised and sunken bits then only decide whether a border is drawn.
    if (flags & BF_MONO) {
        outer_colours = {COLOR_WINDOWFRAME, COLOR_WINDOWFRAME};
        inner_colours = {COLOR_WINDOW, COLOR_WINDOW};
        middle = COLOR_WINDOW;
    } else if (flags & BF_FLAT) {
        outer_colours = {COLOR_3DSHADOW, COLOR_3DSHADOW};
        inner_colours = {COLOR_3DFACE, COLOR_3DFACE};
    } else {
        // A border asked to be both raised and sunken is drawn raised.
        outer_colours = (outer & BDR_RAISEDOUTER)
                            ? BorderColours{COLOR_3DLIGHT, COLOR_3DDKSHADOW}
                            : BorderColours{COLOR_3DSHADOW, COLOR_3DHIGHLIGHT};
        inner_colours = (inner & BDR_RAISEDINNER) ? BorderColours{COLOR_3DHIGHLIGHT, COLOR_3DSHADOW}
                                                  : BorderColours{COLOR_3DDKSHADOW, COLOR_3DLIGHT};
        // Soft edges put the brighter (or darker) of the two top-left colours outside.
        if ((flags & BF_SOFT) && outer && inner)
            std::swap(outer_colours.top_left, inner_colours.top_left);
    }

    // Work on a copy: the caller's rect changes only under BF_ADJUST.
    RECT r = *rect;
    if (outer) {
        DrawBorder(*target.bitmap, r, sides, outer_colours);
        Inset(r, sides);
    }
    // Without an outer border r has not been inset yet, so the inner one lands on the rim of the
    // rect itself.
    if (inner) {
        DrawBorder(*target.bitmap, r, sides, inner_colours);
        Inset(r, sides);
    }
    if (flags & BF_MIDDLE)
        FillLogical(*target.bitmap, r.left, r.top, r.right, r.bottom,
                    StoredValue(*target.bitmap, GetSysColor(middle)));
    if (flags & BF_ADJUST)
        *rect = r;
    return 1;
}

// Inverts every other pixel of the outline by XOR, so the same call repeated restores the bitmap.
// An empty rect counts as success and draws nothing.
BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    auto lock = Lock();
    Target target = FindTarget(dc);
    if (!target || !rect)
        return 0;
    Bitmap& bitmap = *target.bitmap;
    const RECT& r = *rect;
    if (r.left >= r.right || r.top >= r.bottom)
        return 1;
    // The masks flip just the bits a stored pixel uses: one in monochrome, the low 24 in colour,
    // which keeps the top byte unchanged.
    const std::uint32_t invert = bitmap.monochrome ? 1u : 0x00FFFFFFu;
    const int scale = bitmap.scale;
    // Every outline pixel exactly once, so that a second call undoes the first; a logical
    // pixel is its whole block.
    auto flip = [&](std::int64_t x, std::int64_t y) {
        // The dot pattern follows bitmap coordinates, not the rect's corner: (0,0) and (2,0) flip,
        // (1,0) does not. The bounds test is needed because an edge itself may lie outside the
        // bitmap.
        if (((x + y) & 1) != 0 || !bitmap.ContainsLogical(x, y))
            return;
        for (int j = 0; j < scale; ++j)
            for (int i = 0; i < scale; ++i)
                bitmap.At(static_cast<int>(x) * scale + i, static_cast<int>(y) * scale + j) ^=
                    invert;
    };
    // The rect's right and bottom are exclusive; these are the last column and row inside it.
    // Widening before the subtraction avoids overflow at the lowest value.
    const std::int64_t left = r.left, top = r.top, right = r.right - std::int64_t{1},
                       bottom = r.bottom - std::int64_t{1};
    const std::int64_t x_from = std::max<std::int64_t>(left, 0);
    const std::int64_t x_to = std::min<std::int64_t>(right, bitmap.LogicalWidth() - 1);
    // The horizontal runs already cover the corners, so the columns start one row below the top
    // and stop one above the bottom. A corner flipped twice would be back to its old value.
    const std::int64_t y_from = std::max<std::int64_t>(top + 1, 0);
    const std::int64_t y_to = std::min<std::int64_t>(bottom - 1, bitmap.LogicalHeight() - 1);
    for (std::int64_t x = x_from; x <= x_to; ++x) {
        flip(x, top);
        // In a rect one row high, top and bottom are the same row, and a second flip would cancel
        // the first. The test on right and left below does this for a single column.
        if (bottom != top)
            flip(x, bottom);
    }
    for (std::int64_t y = y_from; y <= y_to; ++y) {
        flip(left, y);
        if (right != left)
            flip(right, y);
    }
    return 1;
}

// Draws text clipped to a box, optionally with "&" markers, right alignment or the disabled look.
// The steps are: cut to length, strip markers, measure, split into segments with one underline at
// most, then render. The lock is held to the end, as target points into the shared handle table.
BOOL DrawStateA(HDC dc, std::nullptr_t, std::nullptr_t, std::string_view text, int length, int x,
                int y, int cx, int cy, UINT flags) {
    auto lock = Lock();
    Target target = FindTarget(dc);
    if (!target)
        return 0;
    const UINT type = flags & 0x000F;
    if (type != DST_TEXT && type != DST_PREFIXTEXT)
        return 0;

    // Decoding comes before the cut, so length counts characters rather than bytes. Markers count
    // too: "&File" with length 3 becomes "&Fi" and shows "Fi".
    std::u32string chars = DecodeUtf8(text);
    // As on Windows, a length of 0 (or any negative one) means the whole text.
    if (length > 0 && static_cast<std::size_t>(length) < chars.size())
        chars.resize(static_cast<std::size_t>(length));

    std::u32string shown;
    std::vector<std::size_t> underlined; // indexes into shown, ascending
    // For example, "&Save && E&xit" gives shown "Save & Exit" and underlined {0, 8}.
    if (type == DST_PREFIXTEXT) {
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (chars[i] != U'&') {
                shown.push_back(chars[i]);
                continue;
            }
            if (i + 1 >= chars.size())
                break; // a lone "&" at the end shows nothing
            if (chars[i + 1] == U'&') {
                shown.push_back(U'&');
                // Steps over the second "&" of the pair, which would otherwise be read as a marker
                // for the character after it.
                ++i;
            } else {
                // The marker is not copied, so the current size of shown is the index the next
                // character will get.
                underlined.push_back(shown.size());
            }
        }
    } else {
        shown = chars;
    }

    TextService& service = GetTextService();
    const FontSpec font = target.dc->font.value_or(FontSpec{});
    const std::string whole = EncodeUtf8(shown);
    const TextService::Extent extent = service.Measure(font, whole);
    // A zero or negative cx or cy means the text's own measured size, taken after the markers were
    // removed.
    const int box_w = cx > 0 ? cx : extent.width;
    const int box_h = cy > 0 ? cy : extent.height;
    // Right alignment within the box; a box of the text's own width leaves it in place.
    const std::int64_t text_dx =
        (flags & DSS_RIGHT) ? std::int64_t{box_w} - std::int64_t{extent.width} : 0;

    // Segments, each starting at an underlined character after the first one, since the
    // text service underlines one character per call.
    struct Segment {
        std::string utf8;
        // Offset from the start of the whole text, in logical pixels.
        int dx = 0;
        // Character index within this segment, or -1 for no underline.
        int underline = -1;
    };
    std::vector<Segment> segments;
    {
        // The first segment always starts at 0 and takes the first underlined character wherever
        // it falls. With underlined {0, 8}, "Save & Exit" splits into "Save & E" and "xit", both
        // underlined at their index 0.
        std::vector<std::size_t> starts{0};
        for (std::size_t k = 1; k < underlined.size(); ++k)
            if (underlined[k] != 0)
                starts.push_back(underlined[k]);
        for (std::size_t s = 0; s < starts.size(); ++s) {
            const std::size_t begin = starts[s];
            const std::size_t end = s + 1 < starts.size() ? starts[s + 1] : shown.size();
            Segment segment;
            segment.utf8 = EncodeUtf8(std::u32string_view(shown).substr(begin, end - begin));
            // The whole prefix is measured in one go, so a segment sits where the service puts the
            // end of the text before it, not at a sum of separate segment widths.
            segment.dx =
                begin == 0
                    ? 0
                    : service.Measure(font, EncodeUtf8(std::u32string_view(shown).substr(0, begin)))
                          .width;
            if (s == 0) {
                if (!underlined.empty() && underlined[0] < end)
                    segment.underline = static_cast<int>(underlined[0]);
            } else {
                segment.underline = 0;
            }
            segments.push_back(std::move(segment));
        }
    }

    Bitmap& bitmap = *target.bitmap;
    // Draws the text through a scratch copy of the box, which clips it to the box as
    // Windows does and lets a monochrome bitmap take text as well.
    // The box is clipped in logical pixels; its scratch holds their device pixels.
    const int scale = bitmap.scale;
    // bx and by are the box's top-left corner in logical pixels. Each call reads the bitmap
    // afresh, so on a colour bitmap a second pass blends over the first.
    auto render = [&](std::int64_t bx, std::int64_t by, COLORREF colour) {
        if (box_w <= 0 || box_h <= 0)
            return;
        const std::int64_t x0 = std::max<std::int64_t>(bx, 0);
        const std::int64_t y0 = std::max<std::int64_t>(by, 0);
        const std::int64_t x1 = std::min<std::int64_t>(bx + box_w, bitmap.LogicalWidth());
        const std::int64_t y1 = std::min<std::int64_t>(by + box_h, bitmap.LogicalHeight());
        if (x0 >= x1 || y0 >= y1)
            return;
        const int w = static_cast<int>(x1 - x0) * scale;
        const int h = static_cast<int>(y1 - y0) * scale;
        const auto cols = static_cast<std::size_t>(w);
        const auto stride = static_cast<std::size_t>(bitmap.width);
        // First device pixel of the clipped box. With scale 2, x0 = 3, y0 = 1 and a bitmap 40
        // device pixels wide, the offset is 2 * 40 + 6 = 86. Rows here are a bitmap width apart,
        // those of the scratch only cols apart.
        std::uint32_t* const box = bitmap.pixels.data() +
                                   static_cast<std::size_t>(y0 * scale) * stride +
                                   static_cast<std::size_t>(x0 * scale);
        // Colour: the box as it is, for the text to blend onto; monochrome: blank, to find
        // the ink afterwards.
        std::vector<std::uint32_t> scratch;
        if (bitmap.monochrome) {
            scratch.assign(cols * static_cast<std::size_t>(h), 0);
        } else {
            scratch.resize(cols * static_cast<std::size_t>(h));
            for (int j = 0; j < h; ++j)
                std::copy_n(box + static_cast<std::size_t>(j) * stride, cols,
                            scratch.data() + static_cast<std::size_t>(j) * cols);
        }
        // The view is marked as colour even for a monochrome bitmap: the text is then drawn white
        // on black and thresholded below.
        BitmapView view{w, h, false, std::span(scratch), scale};
        const COLORREF draw_colour = bitmap.monochrome ? 0x00FFFFFF : colour;
        // Text start relative to the scratch, whose origin is the clipped corner. A box at bx = -5
        // is clipped to x0 = 0, so left-aligned text starts at -5 and loses its first five
        // columns.
        const std::int64_t origin_x = bx + text_dx - x0;
        const std::int64_t origin_y = by - y0;
        for (const Segment& segment : segments) {
            const std::int64_t sx = origin_x + segment.dx;
            // Skips segments past the right edge and keeps both casts to int below in range.
            // origin_y needs no upper test, since y0 is at least by.
            if (sx > w / scale || sx < -(std::int64_t{1} << 30) ||
                origin_y < -(std::int64_t{1} << 30))
                continue;
            service.Draw(view, font, segment.utf8, static_cast<int>(sx), static_cast<int>(origin_y),
                         draw_colour, segment.underline);
        }
        // The requested colour reduced to one bit. The disabled shadow, grey 160, sums to 480,
        // which reaches the threshold of 383 and gives 1; black gives 0.
        const std::uint32_t ink = bitmap.monochrome ? MonoBit(ToPixel(colour)) : 0;
        for (int j = 0; j < h; ++j) {
            const std::uint32_t* from = scratch.data() + static_cast<std::size_t>(j) * cols;
            std::uint32_t* to = box + static_cast<std::size_t>(j) * stride;
            if (!bitmap.monochrome) {
                // Drops whatever the service left in the top byte, which stored colour pixels keep
                // at zero.
                for (std::size_t i = 0; i < cols; ++i)
                    to[i] = from[i] & 0x00FFFFFF;
            } else {
                // Only inked pixels are written, so the background survives. An antialiased grey
                // of 128 sums to 384 and counts as ink; 127 sums to 381 and does not.
                for (std::size_t i = 0; i < cols; ++i)
                    if (MonoBit(from[i]))
                        to[i] = ink;
            }
        }
    };

    // The highlight goes first, one pixel down and right, so that the shadow text lies on top and
    // gives the engraved look. Widening x and y keeps the + 1 from overflowing.
    if (flags & DSS_DISABLED) {
        render(std::int64_t{x} + 1, std::int64_t{y} + 1, GetSysColor(COLOR_3DHIGHLIGHT));
        render(x, y, GetSysColor(COLOR_3DSHADOW));
    } else {
        // The context may hold a system colour reference instead of an RGB value; it is resolved
        // here, at drawing time.
        render(x, y, ResolveColour(target.dc->text));
    }
    return 1;
}

} // namespace vellumo::gdi

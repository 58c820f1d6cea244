#pragma once
// Software drawing services over in-memory bitmaps, with the names and behaviour of the
// Windows functions the button control is written against. Handles live in one
// process-wide table (as on Windows), which also counts the live contexts and bitmaps.
//
// Pixel format of colour bitmaps: 32-bit 0x00RRGGBB words (cairo's RGB24), row-major.
// Colour values crossing these functions are COLORREF 0x00BBGGRR, as on Windows.
//
// Resolution. Every coordinate and size is in logical pixels, the pixels a caller's
// drawing rules are written in. A bitmap stores scale x scale device pixels for each of
// them (scale 1 unless asked for), so that a host can keep an image at its screen's
// density: fills, lines, edges, focus dots and copies cover whole logical pixels, each
// drawn as its block of device pixels, and only text and pictures (which the text service
// and the caller draw at the device resolution) show finer detail. A context has a scale
// too, the one bitmaps made compatible with it get; a blank bitmap made without a context
// takes the scale of the first context it is selected into. At scale 1 everything is
// pixel for pixel as on Windows.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/units.h"
#include "platform/font.h"

namespace vellumo::gdi {

using COLORREF = std::uint32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using BOOL = int;

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>(r & 0xFF) | (static_cast<COLORREF>(g & 0xFF) << 8) |
           (static_cast<COLORREF>(b & 0xFF) << 16);
}

struct HDC {
    std::uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(HDC, HDC) = default;
};
// Bitmaps are the only objects a context selects here.
struct HBITMAP {
    std::uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(HBITMAP, HBITMAP) = default;
};
using HGDIOBJ = HBITMAP;

struct RECT {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};

// Raster operations.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD PATCOPY = 0x00F00021; // the pattern is the default white brush

// DrawEdge.
inline constexpr UINT BDR_RAISEDOUTER = 0x1;
inline constexpr UINT BDR_SUNKENOUTER = 0x2;
inline constexpr UINT BDR_RAISEDINNER = 0x4;
inline constexpr UINT BDR_SUNKENINNER = 0x8;
inline constexpr UINT BDR_OUTER = 0x3;
inline constexpr UINT BDR_INNER = 0xC;
inline constexpr UINT EDGE_RAISED = 0x5;
inline constexpr UINT EDGE_SUNKEN = 0xA;
inline constexpr UINT EDGE_ETCHED = 0x6;
inline constexpr UINT EDGE_BUMP = 0x9;
inline constexpr UINT BF_LEFT = 0x1;
inline constexpr UINT BF_TOP = 0x2;
inline constexpr UINT BF_RIGHT = 0x4;
inline constexpr UINT BF_BOTTOM = 0x8;
inline constexpr UINT BF_RECT = 0xF;
inline constexpr UINT BF_MIDDLE = 0x0800;
inline constexpr UINT BF_SOFT = 0x1000;
inline constexpr UINT BF_ADJUST = 0x2000;
inline constexpr UINT BF_FLAT = 0x4000;
inline constexpr UINT BF_MONO = 0x8000;

// DrawStateA.
inline constexpr UINT DST_TEXT = 0x0001;
inline constexpr UINT DST_PREFIXTEXT = 0x0002;
inline constexpr UINT DSS_DISABLED = 0x0020;
inline constexpr UINT DSS_RIGHT = 0x8000;

// System colour indexes used by the button control and its host.
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_3DFACE = 15; // button face
inline constexpr int COLOR_3DSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_3DHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;

// The system colour table (the Windows 10 default scheme); an index outside 0..30 gives 0.
// As RGB(r, g, b):
//   0 scroll bar 200,200,200        1 desktop 0,0,0                 2 active caption 153,180,209
//   3 inactive caption 191,205,219  4 menu 240,240,240              5 window 255,255,255
//   6 window frame 100,100,100      7 menu text 0,0,0               8 window text 0,0,0
//   9 caption text 0,0,0            10 active border 180,180,180    11 inactive border 244,247,252
//   12 app workspace 171,171,171    13 highlight 0,120,215          14 highlight text 255,255,255
//   15 3-D face 240,240,240         16 3-D shadow 160,160,160       17 grey text 109,109,109
//   18 button text 0,0,0            19 inactive caption text 0,0,0  20 3-D highlight 255,255,255
//   21 3-D dark shadow 105,105,105  22 3-D light 227,227,227        23 tooltip text 0,0,0
//   24 tooltip back 255,255,225     25 (unassigned) 0,0,0           26 hot-tracked 0,102,204
//   27 active caption gradient 185,209,234   28 inactive caption gradient 215,228,242
//   29 menu highlight 0,120,215     30 menu bar 240,240,240
COLORREF GetSysColor(int index);
// OLE colour to COLORREF: 0x800000nn gives GetSysColor(nn) (0 for an index outside the
// table); any other value keeps its low 24 bits (so 0x00BBGGRR passes through, and
// palette-relative values lose their flag byte).
COLORREF TranslateOleColor(std::uint32_t ole);

// Bad or stale handles make every function fail (0, null handle or CLR_INVALID) without
// touching anything; ids are not reused, so a stale handle never reaches a newer object.
// Context colours are COLORREFs; an OLE system colour (0x800000nn) given to SetBkColor or
// SetTextColor is looked up when drawing, other high bytes are ignored.

// Memory contexts start with a 1 x 1 monochrome stock bitmap selected, black text, white
// background, no font (text drawing then uses FontSpec{}) and the reference context's
// scale (1 without one). The reference context may be null; a stale one makes the call
// fail. DeleteDC leaves the selected bitmap alive (and no longer selected).
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
// Only 1 plane is supported; bpp 1 makes a monochrome bitmap, 32 a colour one. bits
// may be null (the bitmap starts zeroed: black / all 0, and takes the scale of the first
// context it is selected into); otherwise monochrome rows are packed bits, most
// significant bit first, each row padded to a multiple of 16 bits, and colour rows are
// width 32-bit 0x00RRGGBB words, at scale 1. A zero width or height gives the 1 x 1
// monochrome stock bitmap (as on Windows; deleting it is harmless), a negative one or a
// size over 32767 per side or 2^26 pixels (device pixels at a scale) fails.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
// Colour when the context's selected bitmap is colour (or the context is null: the
// screen), monochrome otherwise, as on Windows; at the context's scale (1 for the
// screen). Sizes as for CreateBitmap; starts zeroed.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Not Windows names: a zeroed colour bitmap of width x height logical pixels at scale
// (1 to kMaxDeviceScale, else it fails); a context's scale (SetDeviceScale fails, 0, for
// a scale out of that range or a bad context; GetDeviceScale gives 0 for a bad one).
HBITMAP CreateScaledBitmap(int width, int height, int scale);
BOOL SetDeviceScale(HDC dc, int scale);
int GetDeviceScale(HDC dc);
// Returns the previously selected object; null when either handle is bad or the bitmap
// is selected in another context (a bitmap lives in one context at a time; the stock
// bitmap in any number).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Fails for a bitmap still selected; the stock bitmap is never deleted (returns 1).
BOOL DeleteObject(HGDIOBJ object);

COLORREF SetBkColor(HDC dc, COLORREF colour); // returns the previous one
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF colour); // returns the previous one
COLORREF GetTextColor(HDC dc);
// The context's font for DrawStateA; held by value.
void SetDCFont(HDC dc, const FontSpec& font);

// Monochrome pixels read as black (0) or white (0x00FFFFFF). A colour drawn onto a
// monochrome bitmap (SetPixel, FillSolid, DrawLine, DrawEdge, text) becomes the nearer of
// black and white: white when r + g + b >= 383. SetPixel returns the colour set.
COLORREF GetPixel(HDC dc, int x, int y); // CLR_INVALID outside the bitmap
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);

// Any ternary raster operation, bitwise on the 24-bit colour values (or on the 1-bit
// values of a monochrome destination). The pattern is the default white brush (all
// ones). Colour source to monochrome destination: 1 where the source pixel equals the
// source context's background colour, else 0; monochrome source to colour destination:
// 1 gives the destination's background colour, 0 its text colour. The area is clipped to
// both bitmaps; a source and destination in one bitmap may overlap. A rop that does not
// read the source (BLACKNESS, WHITENESS, DSTINVERT, PATCOPY) accepts a null source. A
// zero or negative width or height draws nothing and succeeds. 0 for bad handles. A source
// of another scale than the destination is taken at the destination's, each device pixel
// from the source pixel under its top-left corner.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);

// Outer border, then inner border, one pixel each, on the sides named in flags; each
// border's top and left lines are drawn first, its bottom (row bottom - 1) and right
// (column right - 1) lines after them, so those own the top-right and bottom-left corners.
// The inner border lies inside the outer one on the sides drawn. Colours:
//   raised outer: 3-D light top-left, 3-D dark shadow bottom-right
//   raised inner: 3-D highlight top-left, 3-D shadow bottom-right
//   sunken outer: 3-D shadow top-left, 3-D highlight bottom-right
//   sunken inner: 3-D dark shadow top-left, 3-D light bottom-right
//   (a border given both raised and sunken bits is drawn raised)
//   BF_MONO: outer all window frame, inner all window (BF_MONO wins over BF_FLAT)
//   BF_FLAT: outer all 3-D shadow, inner all 3-D face
//   BF_SOFT (with both borders): the two top-left colours swap places
// BF_MIDDLE fills what lies inside with 3-D face (window for BF_MONO). BF_ADJUST shrinks
// *rect by one pixel per border drawn on each side drawn. Fails for a null rect.
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);
// Inverts (XOR white; XOR 1 on monochrome) every outline pixel whose x + y is even, each
// pixel once, so a second call restores the bitmap. Ignores the context's colours.
BOOL DrawFocusRect(HDC dc, const RECT* rect);
// text is UTF-8, decoded as platform/base/utf8.h does (each invalid byte shows as one
// U+FFFD); length counts characters as Utf8CharCount does; 0 or any negative value (-1)
// means the whole text, as on Windows. brush and callback are unused and must be null.
// Only DST_TEXT and DST_PREFIXTEXT are drawn (other types fail). The text is drawn
// through the text service at (x, y) top-left, in the context's text colour and font,
// with no background, clipped to the box (x, y, cx, cy); cx or cy of 0 takes the text's
// own width or height. DST_PREFIXTEXT: "&" underlines the next character and is not
// shown, "&&" shows one "&", a lone "&" at the end shows nothing. DSS_RIGHT right-aligns
// within cx, so with cx = 0 it has no visible effect. DSS_DISABLED embosses: the text in
// 3-D highlight at (x + 1, y + 1), then in 3-D shadow at (x, y).
BOOL DrawStateA(HDC dc, std::nullptr_t brush, std::nullptr_t callback, std::string_view text,
                int length, int x, int y, int cx, int cy, UINT flags);

// Helpers the control host builds its surface operations on (not Windows names).
// Fills [left, right) x [top, bottom), clipped to the bitmap.
void FillSolid(HDC dc, const RECT& rect, COLORREF colour);
// A one-pixel line including both end points.
void DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour);

// A view of a bitmap's pixels (colour: 0x00RRGGBB words; monochrome: one word per pixel,
// 0 or 1), valid until the bitmap is deleted or resized. width and height count device
// pixels, scale of them to a logical pixel each way.
struct BitmapView {
    int width = 0;
    int height = 0;
    bool monochrome = false;
    std::span<std::uint32_t> pixels;
    int scale = 1;
};
BitmapView GetBitmapPixels(HBITMAP bitmap);
HBITMAP GetSelectedBitmap(HDC dc);

// Text measuring and drawing, backed by Pango in the real build and by a fixed-metric
// font in tests. Coordinates are the top-left of the text's extent.
class TextService {
public:
    virtual ~TextService() = default;
    struct Extent {
        int width = 0;
        int height = 0;
    };
    // In logical pixels, whatever the scale text is later drawn at.
    virtual Extent Measure(const FontSpec& font, std::string_view utf8) = 0;
    // Draws utf8 in colour at (x, y) onto a colour bitmap, without background; the
    // character at underline_char (in characters, -1 none) is underlined. x, y and the
    // font's size are logical: a view of scale s takes the text at s times the size, at
    // (s x, s y) of its device pixels.
    virtual void Draw(BitmapView target, const FontSpec& font, std::string_view utf8, int x, int y,
                      COLORREF colour, int underline_char) = 0;
};
// The service used by DrawStateA and by hosts measuring text; null restores the built-in
// fixed-metric font. The service is not owned and must outlive its use.
void SetTextService(TextService* service);

// Metrics of the built-in fixed-metric font, whatever the FontSpec (in logical pixels: at
// a scale, each of its pixels is a block of device pixels): every character
// (code point) is kFixedCharWidth pixels wide and every text kFixedLineHeight high (so
// "Back" measures 24 x 13, and "" 0 x 13). A character other than a blank fills the
// rectangle [cell + kFixedGlyphLeft, cell + kFixedGlyphRight) x [y + kFixedGlyphTop,
// y + kFixedGlyphBottom) of its cell; an underline (the underlined character, or every
// character of an underlined font) is row y + kFixedUnderlineRow across the whole cell;
// strikethrough is row y + kFixedStrikeRow. It draws onto monochrome views too.
inline constexpr int kFixedCharWidth = 6;
inline constexpr int kFixedLineHeight = 13;
inline constexpr int kFixedGlyphLeft = 1;
inline constexpr int kFixedGlyphRight = 5;
inline constexpr int kFixedGlyphTop = 2;
inline constexpr int kFixedGlyphBottom = 10;
inline constexpr int kFixedUnderlineRow = 11;
inline constexpr int kFixedStrikeRow = 6;
TextService& GetTextService();

struct LiveCounts {
    int contexts = 0;
    int bitmaps = 0;
};
LiveCounts GetLiveCounts();

} // namespace vellumo::gdi

#pragma once
// Software drawing services over in-memory bitmaps, with the names and behaviour of the
// Windows functions the button control is written against. Handles live in one
// process-wide table (as on Windows), which also counts the live contexts and bitmaps.
//
// Pixel format of colour bitmaps: 32-bit 0x00RRGGBB words (cairo's RGB24), row-major.
// Colour values crossing these functions are COLORREF 0x00BBGGRR, as on Windows.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/font.h"

namespace vellumo::gdi {

using COLORREF = std::uint32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using BOOL = int;

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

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
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_3DFACE = 15;  // button face
inline constexpr int COLOR_3DSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_3DHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;

// The system colour table (the Windows default scheme); index outside the table gives 0.
COLORREF GetSysColor(int index);
// OLE colour (0x00BBGGRR or 0x800000nn) to COLORREF.
COLORREF TranslateOleColor(std::uint32_t ole);

// Memory contexts start with a 1 x 1 monochrome bitmap selected, black text, white
// background, and no font (text drawing then uses the text service's default).
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
// Only 1 plane is supported; bpp 1 makes a monochrome bitmap, 32 a colour one. bits
// may be null (the bitmap starts zeroed: black / all 0).
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
// Colour when the context's selected bitmap is colour (or the context is null: the
// screen), monochrome otherwise, as on Windows.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // returns the previously selected object
BOOL DeleteObject(HGDIOBJ object);              // fails for a bitmap still selected

COLORREF SetBkColor(HDC dc, COLORREF colour);    // returns the previous one
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF colour);  // returns the previous one
COLORREF GetTextColor(HDC dc);
// The context's font for DrawStateA; held by value.
void SetDCFont(HDC dc, const FontSpec& font);

COLORREF GetPixel(HDC dc, int x, int y);  // CLR_INVALID outside the bitmap
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);

// Any ternary raster operation; colour<->monochrome conversions as on Windows.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);

BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);
BOOL DrawFocusRect(HDC dc, const RECT* rect);
// text is UTF-8; length counts characters (-1: the whole text). brush and callback are
// unused and must be null. cx = cy = 0 lets the text take its own extent.
BOOL DrawStateA(HDC dc, std::nullptr_t brush, std::nullptr_t callback, std::string_view text,
                int length, int x, int y, int cx, int cy, UINT flags);

// Helpers the control host builds its surface operations on (not Windows names).
void FillSolid(HDC dc, const RECT& rect, COLORREF colour);
// A one-pixel line including both end points.
void DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour);

// A view of a bitmap's pixels (colour: 0x00RRGGBB words; monochrome: one word per pixel,
// 0 or 1), valid until the bitmap is deleted or resized.
struct BitmapView {
    int width = 0;
    int height = 0;
    bool monochrome = false;
    std::span<std::uint32_t> pixels;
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
    virtual Extent Measure(const FontSpec& font, std::string_view utf8) = 0;
    // Draws utf8 in colour at (x, y) onto a colour bitmap, without background; the
    // character at underline_char (in characters, -1 none) is underlined.
    virtual void Draw(BitmapView target, const FontSpec& font, std::string_view utf8, int x, int y,
                      COLORREF colour, int underline_char) = 0;
};
// The service used by DrawStateA and by hosts measuring text; null restores the built-in
// fixed-metric font.
void SetTextService(TextService* service);
TextService& GetTextService();

struct LiveCounts {
    int contexts = 0;
    int bitmaps = 0;
};
LiveCounts GetLiveCounts();

} // namespace vellumo::gdi

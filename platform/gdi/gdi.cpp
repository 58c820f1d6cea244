// Handle table, bitmaps, contexts, raster operations and the simple pixel services.
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/gdi/gdi_internal.h"

namespace vellumo::gdi {
namespace detail {

namespace {

// Bitmaps larger than this are refused rather than risking an enormous allocation.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;
constexpr std::int32_t kMaxSide = 32767;

struct Table {
    std::recursive_mutex mutex;
    std::unordered_map<std::uint32_t, Dc> contexts;
    std::unordered_map<std::uint32_t, Bitmap> bitmaps;
    std::uint32_t next_id = 2; // 1 is the stock bitmap
    std::uint32_t stock_id = 1;
    std::vector<std::uint32_t> row; // BitBlt's row buffer, reused under the lock

    Table() {
        // Drawing makes and drops a few objects per redraw; room for them up front keeps
        // the tables from growing during the first ones.
        contexts.reserve(64);
        bitmaps.reserve(64);
        Bitmap stock;
        stock.width = 1;
        stock.height = 1;
        stock.monochrome = true;
        stock.stock = true;
        stock.pixels.assign(1, 0);
        bitmaps.emplace(stock_id, std::move(stock));
    }

    // Ids only grow, so a stale handle never names a newer object. After a wrap (four
    // billion objects) ids in use are skipped.
    std::uint32_t NewId() {
        for (;;) {
            std::uint32_t id = next_id++;
            if (next_id == 0)
                next_id = 2;
            if (id >= 2 && !contexts.contains(id) && !bitmaps.contains(id))
                return id;
        }
    }
};

// Never destroyed: contexts held by other static objects may be released during exit,
// after a function-local static would already be gone.
Table& TheTable() {
    alignas(Table) static unsigned char storage[sizeof(Table)];
    static Table* table = std::construct_at(reinterpret_cast<Table*>(storage));
    return *table;
}

} // namespace

std::unique_lock<std::recursive_mutex> Lock() {
    return std::unique_lock<std::recursive_mutex>(TheTable().mutex);
}

Dc* FindDc(HDC dc) {
    auto& contexts = TheTable().contexts;
    auto it = contexts.find(dc.id);
    return it == contexts.end() ? nullptr : &it->second;
}

Bitmap* FindBitmap(HBITMAP bitmap) {
    auto& bitmaps = TheTable().bitmaps;
    auto it = bitmaps.find(bitmap.id);
    return it == bitmaps.end() ? nullptr : &it->second;
}

std::vector<std::uint32_t>& RowBuffer() {
    return TheTable().row;
}

Bitmap* SelectedBitmap(const Dc& dc) {
    return FindBitmap(HBITMAP{dc.bitmap});
}

Target FindTarget(HDC dc) {
    Dc* context = FindDc(dc);
    if (!context)
        return {};
    Bitmap* bitmap = SelectedBitmap(*context);
    if (!bitmap)
        return {};
    return {context, bitmap};
}

std::uint32_t ResolveColour(COLORREF colour) {
    if ((colour >> 24) == 0x80)
        return TranslateOleColor(colour);
    return colour & 0x00FFFFFF;
}

std::uint32_t MonoBit(std::uint32_t pixel) {
    std::uint32_t sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
    return sum >= 383 ? 1 : 0;
}

std::uint32_t StoredValue(const Bitmap& bitmap, COLORREF colour) {
    std::uint32_t pixel = ToPixel(ResolveColour(colour));
    return bitmap.monochrome ? MonoBit(pixel) : pixel;
}

void FillClipped(Bitmap& bitmap, std::int64_t left, std::int64_t top, std::int64_t right,
                 std::int64_t bottom, std::uint32_t value) {
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right, bitmap.width);
    bottom = std::min<std::int64_t>(bottom, bitmap.height);
    if (left >= right || top >= bottom)
        return;
    const auto stride = static_cast<std::size_t>(bitmap.width);
    const auto count = static_cast<std::size_t>(right - left);
    std::uint32_t* row = bitmap.pixels.data() + static_cast<std::size_t>(top) * stride +
                         static_cast<std::size_t>(left);
    for (std::int64_t y = top; y < bottom; ++y, row += stride)
        std::fill_n(row, count, value);
}

void FillLogical(Bitmap& bitmap, std::int64_t left, std::int64_t top, std::int64_t right,
                 std::int64_t bottom, std::uint32_t value) {
    // Far-off coordinates clip away whole; bounded first so that scaling cannot overflow.
    const auto device = [&bitmap](std::int64_t v) {
        constexpr std::int64_t kFar = std::int64_t{1} << 40;
        return std::clamp(v, -kFar, kFar) * bitmap.scale;
    };
    FillClipped(bitmap, device(left), device(top), device(right), device(bottom), value);
}

} // namespace detail

using namespace detail;

namespace {

bool RopUsesSource(std::uint32_t code) {
    return (((code >> 2) ^ code) & 0x33) != 0;
}

// Result of a ternary raster operation, bit by bit: bit k of the code is the result
// for pattern, source and destination bits (k >> 2, k >> 1, k) & 1.
std::uint32_t Rop3(std::uint32_t code, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    switch (code) {
    case 0x00:
        return 0;
    case 0xFF:
        return ~0u;
    case 0xCC:
        return s;
    case 0x33:
        return ~s;
    case 0x88:
        return s & d;
    case 0x66:
        return s ^ d;
    case 0xEE:
        return s | d;
    case 0x55:
        return ~d;
    case 0xAA:
        return d;
    case 0xF0:
        return p;
    default:
        break;
    }
    std::uint32_t result = 0;
    for (std::uint32_t k = 0; k < 8; ++k) {
        if (!((code >> k) & 1))
            continue;
        std::uint32_t term = (k & 4) ? p : ~p;
        term &= (k & 2) ? s : ~s;
        term &= (k & 1) ? d : ~d;
        result |= term;
    }
    return result;
}

// The zeroed pixels of a logical width x height at scale; false when too many.
bool AllocatePixels(Bitmap& bitmap, int width, int height, int scale) {
    const std::int64_t w = std::int64_t{width} * scale;
    const std::int64_t h = std::int64_t{height} * scale;
    if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels)
        return false;
    try {
        bitmap.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    bitmap.width = static_cast<int>(w);
    bitmap.height = static_cast<int>(h);
    bitmap.scale = scale;
    return true;
}

HBITMAP NewBitmap(int width, int height, bool monochrome, int scale = 1, bool unplaced = false) {
    auto& table = TheTable();
    if (width < 0 || height < 0)
        return {};
    // Windows hands out its 1 x 1 monochrome stock bitmap for an empty size; deleting
    // it later is harmless.
    if (width == 0 || height == 0)
        return HBITMAP{table.stock_id};
    if (width > kMaxSide || height > kMaxSide ||
        std::int64_t{width} * std::int64_t{height} > kMaxPixels)
        return {};
    Bitmap bitmap;
    bitmap.monochrome = monochrome;
    bitmap.unplaced = unplaced;
    if (!AllocatePixels(bitmap, width, height, scale))
        return {};
    std::uint32_t id = table.NewId();
    table.bitmaps.emplace(id, std::move(bitmap));
    return HBITMAP{id};
}

} // namespace

COLORREF GetSysColor(int index) {
    // The Windows 10 default scheme.
    static constexpr COLORREF kColours[] = {
        RGB(200, 200, 200), // 0 scroll bar
        RGB(0, 0, 0),       // 1 desktop
        RGB(153, 180, 209), // 2 active caption
        RGB(191, 205, 219), // 3 inactive caption
        RGB(240, 240, 240), // 4 menu
        RGB(255, 255, 255), // 5 window
        RGB(100, 100, 100), // 6 window frame
        RGB(0, 0, 0),       // 7 menu text
        RGB(0, 0, 0),       // 8 window text
        RGB(0, 0, 0),       // 9 caption text
        RGB(180, 180, 180), // 10 active border
        RGB(244, 247, 252), // 11 inactive border
        RGB(171, 171, 171), // 12 application workspace
        RGB(0, 120, 215),   // 13 highlight
        RGB(255, 255, 255), // 14 highlight text
        RGB(240, 240, 240), // 15 3-D face
        RGB(160, 160, 160), // 16 3-D shadow
        RGB(109, 109, 109), // 17 grey text
        RGB(0, 0, 0),       // 18 button text
        RGB(0, 0, 0),       // 19 inactive caption text
        RGB(255, 255, 255), // 20 3-D highlight
        RGB(105, 105, 105), // 21 3-D dark shadow
        RGB(227, 227, 227), // 22 3-D light
        RGB(0, 0, 0),       // 23 tooltip text
        RGB(255, 255, 225), // 24 tooltip background
        RGB(0, 0, 0),       // 25 (no colour has this index)
        RGB(0, 102, 204),   // 26 hot-tracked item
        RGB(185, 209, 234), // 27 active caption gradient
        RGB(215, 228, 242), // 28 inactive caption gradient
        RGB(0, 120, 215),   // 29 menu highlight
        RGB(240, 240, 240), // 30 menu bar
    };
    if (index < 0 || index >= static_cast<int>(std::size(kColours)))
        return 0;
    return kColours[index];
}

COLORREF TranslateOleColor(std::uint32_t ole) {
    if ((ole >> 24) == 0x80)
        return GetSysColor(static_cast<int>(ole & 0x00FFFFFF));
    return ole & 0x00FFFFFF;
}

HDC CreateCompatibleDC(HDC reference) {
    auto lock = Lock();
    auto& table = TheTable();
    if (reference && !FindDc(reference))
        return {};
    Dc dc;
    dc.bitmap = table.stock_id;
    if (reference)
        dc.scale = FindDc(reference)->scale;
    std::uint32_t id = table.NewId();
    table.contexts.emplace(id, std::move(dc));
    return HDC{id};
}

BOOL DeleteDC(HDC dc) {
    auto lock = Lock();
    Dc* context = FindDc(dc);
    if (!context)
        return 0;
    if (Bitmap* bitmap = SelectedBitmap(*context); bitmap && !bitmap->stock)
        bitmap->selected_in = 0;
    TheTable().contexts.erase(dc.id);
    return 1;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
    auto lock = Lock();
    if (planes != 1 || (bits_per_pixel != 1 && bits_per_pixel != 32))
        return {};
    HBITMAP handle = NewBitmap(width, height, bits_per_pixel == 1, 1, bits == nullptr);
    Bitmap* bitmap = FindBitmap(handle);
    if (!bitmap || bitmap->stock || !bits)
        return handle;
    const auto* bytes = static_cast<const unsigned char*>(bits);
    if (bitmap->monochrome) {
        // Rows of packed bits, most significant first, each row padded to 16 bits.
        std::size_t stride = (static_cast<std::size_t>(width) + 15) / 16 * 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned char byte = bytes[static_cast<std::size_t>(y) * stride + x / 8];
                bitmap->At(x, y) = (byte >> (7 - x % 8)) & 1;
            }
    } else {
        std::memcpy(bitmap->pixels.data(), bytes, bitmap->pixels.size() * 4);
        for (auto& pixel : bitmap->pixels)
            pixel &= 0x00FFFFFF;
    }
    return handle;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    auto lock = Lock();
    bool monochrome = false;
    int scale = 1;
    if (dc) {
        Dc* context = FindDc(dc);
        if (!context)
            return {};
        Bitmap* selected = SelectedBitmap(*context);
        monochrome = !selected || selected->monochrome;
        scale = context->scale;
    }
    return NewBitmap(width, height, monochrome, scale);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    auto lock = Lock();
    Dc* context = FindDc(dc);
    Bitmap* bitmap = FindBitmap(object);
    if (!context || !bitmap)
        return {};
    if (context->bitmap == object.id)
        return object;
    if (!bitmap->stock && bitmap->selected_in != 0)
        return {}; // a bitmap lives in one context at a time
    if (bitmap->unplaced && !bitmap->stock) {
        // Still blank: it takes the context's resolution (keeping its own when the finer
        // one would be too large).
        if (bitmap->scale != context->scale) {
            Bitmap placed;
            if (AllocatePixels(placed, bitmap->LogicalWidth(), bitmap->LogicalHeight(),
                               context->scale)) {
                bitmap->pixels = std::move(placed.pixels);
                bitmap->width = placed.width;
                bitmap->height = placed.height;
                bitmap->scale = placed.scale;
            }
        }
        bitmap->unplaced = false;
    }
    HBITMAP previous{context->bitmap};
    if (Bitmap* old = FindBitmap(previous); old && !old->stock)
        old->selected_in = 0;
    context->bitmap = object.id;
    if (!bitmap->stock)
        bitmap->selected_in = dc.id;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    auto lock = Lock();
    Bitmap* bitmap = FindBitmap(object);
    if (!bitmap)
        return 0;
    if (bitmap->stock)
        return 1; // stock objects are never deleted; asking is harmless
    if (bitmap->selected_in != 0)
        return 0;
    TheTable().bitmaps.erase(object.id);
    return 1;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
    auto lock = Lock();
    Dc* context = FindDc(dc);
    if (!context)
        return CLR_INVALID;
    return std::exchange(context->background, colour);
}

COLORREF GetBkColor(HDC dc) {
    auto lock = Lock();
    Dc* context = FindDc(dc);
    return context ? context->background : CLR_INVALID;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    auto lock = Lock();
    Dc* context = FindDc(dc);
    if (!context)
        return CLR_INVALID;
    return std::exchange(context->text, colour);
}

COLORREF GetTextColor(HDC dc) {
    auto lock = Lock();
    Dc* context = FindDc(dc);
    return context ? context->text : CLR_INVALID;
}

void SetDCFont(HDC dc, const FontSpec& font) {
    auto lock = Lock();
    if (Dc* context = FindDc(dc))
        context->font = font;
}

BOOL SetDeviceScale(HDC dc, int scale) {
    auto lock = Lock();
    Dc* context = FindDc(dc);
    if (!context || scale < 1 || scale > kMaxDeviceScale)
        return 0;
    context->scale = scale;
    return 1;
}

int GetDeviceScale(HDC dc) {
    auto lock = Lock();
    Dc* context = FindDc(dc);
    return context ? context->scale : 0;
}

HBITMAP CreateScaledBitmap(int width, int height, int scale) {
    auto lock = Lock();
    if (scale < 1 || scale > kMaxDeviceScale)
        return {};
    return NewBitmap(width, height, false, scale);
}

COLORREF GetPixel(HDC dc, int x, int y) {
    auto lock = Lock();
    Target target = FindTarget(dc);
    if (!target || !target.bitmap->ContainsLogical(x, y))
        return CLR_INVALID;
    // The top-left device pixel of the logical one.
    const int s = target.bitmap->scale;
    std::uint32_t value = target.bitmap->At(x * s, y * s);
    if (target.bitmap->monochrome)
        return value ? 0x00FFFFFF : 0;
    return ToColorref(value);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    auto lock = Lock();
    Target target = FindTarget(dc);
    if (!target || !target.bitmap->ContainsLogical(x, y))
        return CLR_INVALID;
    std::uint32_t value = StoredValue(*target.bitmap, colour);
    FillLogical(*target.bitmap, x, y, std::int64_t{x} + 1, std::int64_t{y} + 1, value);
    if (target.bitmap->monochrome)
        return value ? 0x00FFFFFF : 0;
    return ToColorref(value);
}

namespace {

// The part of a blit both bitmaps cover, in offsets from the blit's origin.
struct BlitArea {
    int i0 = 0, j0 = 0, cols = 0, rows = 0;
    bool empty() const { return cols <= 0 || rows <= 0; }
};

// In logical pixels.
BlitArea ClipBlit(const Bitmap& d, const Bitmap* s, int x, int y, int width, int height, int sx,
                  int sy) {
    std::int64_t i0 = std::max<std::int64_t>(0, -std::int64_t{x});
    std::int64_t j0 = std::max<std::int64_t>(0, -std::int64_t{y});
    std::int64_t i1 = std::min<std::int64_t>(width, std::int64_t{d.LogicalWidth()} - x);
    std::int64_t j1 = std::min<std::int64_t>(height, std::int64_t{d.LogicalHeight()} - y);
    if (s) {
        i0 = std::max<std::int64_t>(i0, -std::int64_t{sx});
        j0 = std::max<std::int64_t>(j0, -std::int64_t{sy});
        i1 = std::min<std::int64_t>(i1, std::int64_t{s->LogicalWidth()} - sx);
        j1 = std::min<std::int64_t>(j1, std::int64_t{s->LogicalHeight()} - sy);
    }
    if (i0 >= i1 || j0 >= j1)
        return {};
    return {static_cast<int>(i0), static_cast<int>(j0), static_cast<int>(i1 - i0),
            static_cast<int>(j1 - j0)};
}

// Any rop, pixel by pixel through the truth table; the reference the row paths match.
void BlitTruthTable(const Target& to, const Target& from, const BlitArea& a, int x, int y, int sx,
                    int sy, std::uint32_t code) {
    Bitmap& d = *to.bitmap;
    const std::uint32_t mask = d.monochrome ? 1u : 0x00FFFFFFu;
    // The default brush of a context is white.
    const std::uint32_t pattern = mask;
    // Source values in the destination's format, taken before writing so that a copy
    // within one bitmap sees the original pixels.
    std::vector<std::uint32_t> values;
    if (from.bitmap) {
        const Bitmap& s = *from.bitmap;
        values.resize(static_cast<std::size_t>(a.cols) * static_cast<std::size_t>(a.rows));
        const std::uint32_t source_bk = ToPixel(ResolveColour(from.dc->background));
        const std::uint32_t dest_bk = ToPixel(ResolveColour(to.dc->background));
        const std::uint32_t dest_text = ToPixel(ResolveColour(to.dc->text));
        std::size_t n = 0;
        for (int j = 0; j < a.rows; ++j) {
            const int syy = sy + a.j0 + j;
            for (int i = 0; i < a.cols; ++i) {
                std::uint32_t v = s.At(sx + a.i0 + i, syy);
                if (s.monochrome && !d.monochrome)
                    v = v ? dest_bk : dest_text;
                else if (!s.monochrome && d.monochrome)
                    v = v == source_bk ? 1 : 0;
                values[n++] = v;
            }
        }
    }
    std::size_t n = 0;
    for (int j = 0; j < a.rows; ++j) {
        const int dy = y + a.j0 + j;
        for (int i = 0; i < a.cols; ++i) {
            std::uint32_t& pixel = d.At(x + a.i0 + i, dy);
            const std::uint32_t s = from.bitmap ? values[n++] : 0;
            pixel = Rop3(code, pattern, s, pixel) & mask;
        }
    }
}

bool HasRowPath(std::uint32_t code) {
    switch (code) {
    case 0xCC: // SRCCOPY
    case 0x33: // NOTSRCCOPY
    case 0x88: // SRCAND
    case 0x66: // SRCINVERT
    case 0xEE: // SRCPAINT
    case 0x00: // BLACKNESS
    case 0xFF: // WHITENESS
    case 0x55: // DSTINVERT
    case 0xF0: // PATCOPY
        return true;
    default:
        return false;
    }
}

template <class Op>
void ApplyRow(std::uint32_t* __restrict d, const std::uint32_t* __restrict s, int n,
              std::uint32_t mask, Op op) {
    for (int i = 0; i < n; ++i)
        d[i] = op(s[i], d[i]) & mask;
}

void ApplyRowRop(std::uint32_t code, std::uint32_t* d, const std::uint32_t* s, int n,
                 std::uint32_t mask) {
    switch (code) {
    case 0xCC:
        ApplyRow(d, s, n, mask, [](std::uint32_t v, std::uint32_t) { return v; });
        break;
    case 0x33:
        ApplyRow(d, s, n, mask, [](std::uint32_t v, std::uint32_t) { return ~v; });
        break;
    case 0x88:
        ApplyRow(d, s, n, mask, [](std::uint32_t v, std::uint32_t w) { return v & w; });
        break;
    case 0x66:
        ApplyRow(d, s, n, mask, [](std::uint32_t v, std::uint32_t w) { return v ^ w; });
        break;
    case 0xEE:
        ApplyRow(d, s, n, mask, [](std::uint32_t v, std::uint32_t w) { return v | w; });
        break;
    case 0x00:
        std::fill_n(d, n, 0u);
        break;
    case 0xFF:
    case 0xF0: // the white pattern
        std::fill_n(d, n, mask);
        break;
    case 0x55:
        for (int i = 0; i < n; ++i)
            d[i] = ~d[i] & mask;
        break;
    default:
        break;
    }
}

// The common rops a row at a time on contiguous memory; the same results as the truth
// table, including for a source and destination that overlap in one bitmap.
void BlitRows(const Target& to, const Target& from, const BlitArea& a, int x, int y, int sx, int sy,
              std::uint32_t code) {
    Bitmap& d = *to.bitmap;
    const std::uint32_t mask = d.monochrome ? 1u : 0x00FFFFFFu;
    const auto width_of = [](const Bitmap& b) { return static_cast<std::size_t>(b.width); };
    std::uint32_t* const d0 = d.pixels.data() + static_cast<std::size_t>(y + a.j0) * width_of(d) +
                              static_cast<std::size_t>(x + a.i0);
    if (!from.bitmap) {
        for (int j = 0; j < a.rows; ++j)
            ApplyRowRop(code, d0 + static_cast<std::size_t>(j) * width_of(d), nullptr, a.cols,
                        mask);
        return;
    }
    const Bitmap& s = *from.bitmap;
    const std::uint32_t* const s0 = s.pixels.data() +
                                    static_cast<std::size_t>(sy + a.j0) * width_of(s) +
                                    static_cast<std::size_t>(sx + a.i0);
    enum class Convert { None, MonoToColour, ColourToMono };
    const Convert convert = s.monochrome == d.monochrome ? Convert::None
                            : s.monochrome               ? Convert::MonoToColour
                                                         : Convert::ColourToMono;
    const bool same = &s == &d;
    // Rows of one bitmap are visited away from the side being written, and each source row
    // goes through the buffer first, so no row is read after it has been overwritten.
    const bool upward = same && y > sy;
    std::vector<std::uint32_t>& row = RowBuffer();
    if (convert != Convert::None || same)
        row.resize(static_cast<std::size_t>(a.cols));
    const std::uint32_t source_bk = ToPixel(ResolveColour(from.dc->background));
    const std::uint32_t dest_bk = ToPixel(ResolveColour(to.dc->background));
    const std::uint32_t dest_text = ToPixel(ResolveColour(to.dc->text));
    for (int k = 0; k < a.rows; ++k) {
        const int j = upward ? a.rows - 1 - k : k;
        const std::uint32_t* src = s0 + static_cast<std::size_t>(j) * width_of(s);
        std::uint32_t* dst = d0 + static_cast<std::size_t>(j) * width_of(d);
        switch (convert) {
        case Convert::None:
            if (same) {
                std::copy_n(src, a.cols, row.data());
                src = row.data();
            }
            break;
        case Convert::MonoToColour:
            for (int i = 0; i < a.cols; ++i)
                row[static_cast<std::size_t>(i)] = src[i] ? dest_bk : dest_text;
            src = row.data();
            break;
        case Convert::ColourToMono:
            for (int i = 0; i < a.cols; ++i)
                row[static_cast<std::size_t>(i)] = src[i] == source_bk ? 1u : 0u;
            src = row.data();
            break;
        }
        ApplyRowRop(code, dst, src, a.cols, mask);
    }
}

enum class BlitPath { Rows, TruthTable };

BOOL Blit(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop,
          BlitPath path) {
    Target to = FindTarget(dest);
    if (!to)
        return 0;
    const std::uint32_t code = (rop >> 16) & 0xFF;
    Target from;
    if (RopUsesSource(code)) {
        from = FindTarget(source);
        if (!from)
            return 0;
    }
    if (width <= 0 || height <= 0)
        return 1;
    const BlitArea logical = ClipBlit(*to.bitmap, from.bitmap, x, y, width, height, sx, sy);
    if (logical.empty())
        return 1;
    // The same area in the destination's device pixels, from its first pixel on.
    const int ds = to.bitmap->scale;
    const BlitArea area{0, 0, logical.cols * ds, logical.rows * ds};
    const int dx = (x + logical.i0) * ds;
    const int dy = (y + logical.j0) * ds;
    Target drawn_from = from;
    int fx = 0;
    int fy = 0;
    Bitmap resampled;
    if (from.bitmap) {
        const Bitmap& s = *from.bitmap;
        const int ss = s.scale;
        fx = (sx + logical.i0) * ss;
        fy = (sy + logical.j0) * ss;
        if (ss != ds) {
            // A source of another resolution: its pixels at the destination's, nearest
            // first, each device pixel taking the source pixel under its top-left corner.
            resampled.width = area.cols;
            resampled.height = area.rows;
            resampled.scale = ds;
            resampled.monochrome = s.monochrome;
            resampled.pixels.resize(static_cast<std::size_t>(area.cols) *
                                    static_cast<std::size_t>(area.rows));
            for (int j = 0; j < area.rows; ++j) {
                const int from_y = fy + static_cast<int>(std::int64_t{j} * ss / ds);
                for (int i = 0; i < area.cols; ++i)
                    resampled.At(i, j) =
                        s.At(fx + static_cast<int>(std::int64_t{i} * ss / ds), from_y);
            }
            drawn_from.bitmap = &resampled;
            fx = 0;
            fy = 0;
        }
    }
    if (path == BlitPath::Rows && HasRowPath(code))
        BlitRows(to, drawn_from, area, dx, dy, fx, fy, code);
    else
        BlitTruthTable(to, drawn_from, area, dx, dy, fx, fy, code);
    return 1;
}

} // namespace

namespace detail {

BOOL BitBltTruthTable(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                      DWORD rop) {
    auto lock = Lock();
    return Blit(dest, x, y, width, height, source, sx, sy, rop, BlitPath::TruthTable);
}

} // namespace detail

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    auto lock = Lock();
    return Blit(dest, x, y, width, height, source, sx, sy, rop, BlitPath::Rows);
}

void FillSolid(HDC dc, const RECT& rect, COLORREF colour) {
    auto lock = Lock();
    Target target = FindTarget(dc);
    if (!target)
        return;
    FillLogical(*target.bitmap, rect.left, rect.top, rect.right, rect.bottom,
                StoredValue(*target.bitmap, colour));
}

void DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
    auto lock = Lock();
    Target target = FindTarget(dc);
    if (!target)
        return;
    Bitmap& bitmap = *target.bitmap;
    const std::uint32_t value = StoredValue(bitmap, colour);
    const std::int64_t dx = std::int64_t{x2} - x1;
    const std::int64_t dy = std::int64_t{y2} - y1;
    const std::int64_t steps = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    // Each pixel of the line is a logical one.
    const auto plot = [&bitmap, value](std::int64_t px, std::int64_t py) {
        FillLogical(bitmap, px, py, px + 1, py + 1, value);
    };
    if (steps == 0) {
        if (bitmap.ContainsLogical(x1, y1))
            plot(x1, y1);
        return;
    }
    // Walk the major axis only over the part inside the bitmap, so that huge
    // coordinates cost nothing.
    const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const std::int64_t start = x_major ? x1 : y1;
    const std::int64_t delta = x_major ? dx : dy;
    const std::int64_t limit = x_major ? bitmap.LogicalWidth() : bitmap.LogicalHeight();
    const std::int64_t sign = delta < 0 ? -1 : 1;
    // t runs over [0, steps]; major = start + sign * t must lie in [0, limit).
    std::int64_t t_lo = 0, t_hi = steps;
    if (sign > 0) {
        t_lo = std::max<std::int64_t>(t_lo, -start);
        t_hi = std::min<std::int64_t>(t_hi, limit - 1 - start);
    } else {
        t_lo = std::max<std::int64_t>(t_lo, start - (limit - 1));
        t_hi = std::min<std::int64_t>(t_hi, start);
    }
    const std::int64_t minor_start = x_major ? y1 : x1;
    const std::int64_t minor_delta = x_major ? dy : dx;
    for (std::int64_t t = t_lo; t <= t_hi; ++t) {
        const std::int64_t major = start + sign * t;
        // Nearest minor coordinate, halves away from the start.
        const std::int64_t num = 2 * t * minor_delta;
        const std::int64_t offset =
            num >= 0 ? (num + steps) / (2 * steps) : -((-num + steps) / (2 * steps));
        const std::int64_t minor = minor_start + offset;
        const std::int64_t px = x_major ? major : minor;
        const std::int64_t py = x_major ? minor : major;
        if (bitmap.ContainsLogical(px, py))
            plot(px, py);
    }
}

BitmapView GetBitmapPixels(HBITMAP bitmap) {
    auto lock = Lock();
    Bitmap* found = FindBitmap(bitmap);
    if (!found)
        return {};
    return {found->width, found->height, found->monochrome, std::span(found->pixels), found->scale};
}

HBITMAP GetSelectedBitmap(HDC dc) {
    auto lock = Lock();
    Dc* context = FindDc(dc);
    return context ? HBITMAP{context->bitmap} : HBITMAP{};
}

LiveCounts GetLiveCounts() {
    auto lock = Lock();
    auto& table = TheTable();
    LiveCounts counts;
    counts.contexts = static_cast<int>(table.contexts.size());
    counts.bitmaps = static_cast<int>(std::count_if(table.bitmaps.begin(), table.bitmaps.end(),
                                                    [](const auto& e) { return !e.second.stock; }));
    return counts;
}

} // namespace vellumo::gdi

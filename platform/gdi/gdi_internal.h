#pragma once
// Objects behind the handles, shared by the files of the drawing services only.

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/gdi/gdi.h"

namespace vellumo::gdi::detail {

// width and height count the stored (device) pixels: scale of them to each logical pixel
// in each direction. Every function takes logical coordinates.
struct Bitmap {
    int width = 0;
    int height = 0;
    int scale = 1;
    bool monochrome = false;
    bool stock = false; // the shared 1 x 1 bitmap of fresh contexts
    // Made without content and not selected yet: takes the scale of the first context it
    // is selected into.
    bool unplaced = false;
    std::uint32_t selected_in = 0;     // context id, 0 when not selected (unused for stock)
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, or 0/1 when monochrome

    int LogicalWidth() const { return width / scale; }
    int LogicalHeight() const { return height / scale; }
    bool Contains(std::int64_t x, std::int64_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
    bool ContainsLogical(std::int64_t x, std::int64_t y) const {
        return x >= 0 && y >= 0 && x < LogicalWidth() && y < LogicalHeight();
    }
    std::uint32_t& At(int x, int y) {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

struct Dc {
    std::uint32_t bitmap = 0;
    int scale = 1; // of the bitmaps made compatible with it
    COLORREF text = 0x000000;
    COLORREF background = 0xFFFFFF;
    std::optional<FontSpec> font;
};

struct Target {
    Dc* dc = nullptr;
    Bitmap* bitmap = nullptr;
    explicit operator bool() const { return dc && bitmap; }
};

// Every public function holds this for its whole run.
std::unique_lock<std::recursive_mutex> Lock();
Dc* FindDc(HDC dc);
Bitmap* FindBitmap(HBITMAP bitmap);
Bitmap* SelectedBitmap(const Dc& dc);
Target FindTarget(HDC dc);
// Scratch row for BitBlt; only used with the lock held.
std::vector<std::uint32_t>& RowBuffer();

// COLORREF 0x00BBGGRR <-> pixel 0x00RRGGBB (the same swap both ways).
constexpr std::uint32_t ToPixel(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr COLORREF ToColorref(std::uint32_t pixel) {
    return ToPixel(pixel);
}

// A context colour as drawn: OLE system colours are looked up, other high bytes dropped.
std::uint32_t ResolveColour(COLORREF colour);
// The nearer of black (0) and white (1) for a pixel value.
std::uint32_t MonoBit(std::uint32_t pixel);
// The value a colour takes in this bitmap's storage.
std::uint32_t StoredValue(const Bitmap& bitmap, COLORREF colour);
// Fills device pixels [left, right) x [top, bottom), clipped to the bitmap.
void FillClipped(Bitmap& bitmap, std::int64_t left, std::int64_t top, std::int64_t right,
                 std::int64_t bottom, std::uint32_t value);
// The same in logical pixels: each one its scale x scale block.
void FillLogical(Bitmap& bitmap, std::int64_t left, std::int64_t top, std::int64_t right,
                 std::int64_t bottom, std::uint32_t value);

// BitBlt through the per-pixel truth table for every rop, without the row paths; the
// reference those paths are checked against.
BOOL BitBltTruthTable(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                      DWORD rop);

} // namespace vellumo::gdi::detail

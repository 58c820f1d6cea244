/*
 * Gives the tests a throwaway drawing target. Surface creates a memory context, selects a new
 * bitmap into it, and undoes both in its destructor; filling and reading back go through that same
 * context. It owns its handles, so it cannot be copied.
 */
#pragma once
// Small helpers shared by the drawing-service tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

namespace vellumo::gdi::test {

// A memory context holding a new bitmap, released in the destructor.
class Surface {
public:
    Surface(int width, int height, bool monochrome = false) : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(HDC{});
        // The colour bitmap is made from a null context because dc_ still holds its monochrome
        // stock bitmap and would yield another monochrome one.
        bitmap_ = monochrome ? CreateBitmap(width, height, 1, 1, nullptr)
                             : CreateCompatibleBitmap(HDC{}, width, height);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Surface() {
        // Must come first: DeleteObject refuses a bitmap that is still selected.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    int width() const { return width_; }
    int height() const { return height_; }

    void Fill(COLORREF colour) { FillSolid(dc_, RECT{0, 0, width_, height_}, colour); }
    COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
    // All pixels, row-major, as COLORREFs.
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> out;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                out.push_back(GetPixel(dc_, x, y));
        return out;
    }

private:
    int width_;
    int height_;
    HDC dc_;
    HBITMAP bitmap_;
    HBITMAP old_;
};

inline constexpr COLORREF kWhite = 0x00FFFFFF;
inline constexpr COLORREF kBlack = 0;

} // namespace vellumo::gdi::test

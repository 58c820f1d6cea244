#include "platform/gdi/retained_surface.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace vellumo {

std::uint32_t RgbFromColorRef(gdi::COLORREF c) {
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

void DrawPictureOnto(const gdi::BitmapView& target, const Picture& picture) {
    if (target.monochrome || picture.Handle() == 0) {
        return;
    }
    const int w = std::min(target.width, picture.pixel_width());
    const int h = std::min(target.height, picture.pixel_height());
    const auto src = picture.argb();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t s = src[static_cast<std::size_t>(y) * picture.pixel_width() +
                                        static_cast<std::size_t>(x)];
            std::uint32_t& d = target.pixels[static_cast<std::size_t>(y) * target.width +
                                             static_cast<std::size_t>(x)];
            const std::uint32_t a = s >> 24;
            if (a == 255) {
                d = s & 0xFFFFFFu;
            } else if (a != 0) {
                std::uint32_t out = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const std::uint32_t sc = (s >> shift) & 0xFFu;
                    const std::uint32_t dc = (d >> shift) & 0xFFu;
                    out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
                }
                d = out;
            }
        }
    }
}

void BuildShapeMask(const Picture& mask, std::uint32_t mask_colour_ref, int width, int height,
                    int stride, std::uint8_t* alpha) {
    const std::uint32_t key = RgbFromColorRef(mask_colour_ref);
    const int mw = mask.Handle() != 0 ? mask.pixel_width() : 0;
    const int mh = mask.Handle() != 0 ? mask.pixel_height() : 0;
    const auto argb = mask.argb();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = alpha + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint8_t a = 0; // beyond the mask picture nothing shows
            if (x < mw && y < mh) {
                const std::uint32_t p = argb[static_cast<std::size_t>(y) * mw + x];
                a = (p & 0xFFFFFFu) == key ? 0 : static_cast<std::uint8_t>(p >> 24);
            }
            row[x] = a;
        }
    }
}

RetainedImage::RetainedImage(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
    dc_ = gdi::CreateCompatibleDC(gdi::HDC{});
    bitmap_ = gdi::CreateBitmap(std::max(width_, 1), std::max(height_, 1), 1, 32, nullptr);
    if (!dc_ || !bitmap_) {
        Release();
        throw Error(ErrorCode::Failed, "cannot create the control's image");
    }
    original_ = gdi::SelectObject(dc_, bitmap_);
}

RetainedImage::~RetainedImage() {
    Release();
}

void RetainedImage::Resize(int width, int height, gdi::COLORREF fill) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) {
        return;
    }
    const gdi::HBITMAP next =
        gdi::CreateBitmap(std::max(width, 1), std::max(height, 1), 1, 32, nullptr);
    const gdi::HDC scratch = gdi::CreateCompatibleDC(gdi::HDC{});
    if (!next || !scratch) {
        if (next) {
            gdi::DeleteObject(next);
        }
        if (scratch) {
            gdi::DeleteDC(scratch);
        }
        throw Error(ErrorCode::Failed, "cannot resize the control's image");
    }
    const gdi::HGDIOBJ scratch_old = gdi::SelectObject(scratch, next);
    gdi::FillSolid(scratch, gdi::RECT{0, 0, std::max(width, 1), std::max(height, 1)}, fill);
    gdi::BitBlt(scratch, 0, 0, std::min(width, width_), std::min(height, height_), dc_, 0, 0,
                gdi::SRCCOPY);
    gdi::SelectObject(scratch, scratch_old);
    gdi::DeleteDC(scratch);
    const gdi::HGDIOBJ previous = gdi::SelectObject(dc_, next);
    gdi::DeleteObject(previous);
    bitmap_ = next;
    width_ = width;
    height_ = height;
}

void RetainedImage::Release() {
    if (dc_ && original_) {
        gdi::SelectObject(dc_, original_);
    }
    if (bitmap_) {
        gdi::DeleteObject(bitmap_);
    }
    if (dc_) {
        gdi::DeleteDC(dc_);
    }
    dc_ = {};
    bitmap_ = {};
    original_ = {};
}

} // namespace vellumo

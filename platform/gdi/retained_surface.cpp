/*
 * Composites ARGB pictures onto colour bitmaps, turns a mask picture into alpha bytes, and keeps
 * the bitmap a control draws on. The memory context is made once and lives as long as the image
 * object; Resize and SetScale go through Replace, which builds a new bitmap, copies the old
 * content in and swaps it under the same context, so a context handle given out earlier stays
 * usable. Image sizes are logical pixels, while the blending and mask loops walk device pixels.
 */
#include "platform/gdi/retained_surface.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace vellumo {

std::uint32_t RgbFromColorRef(gdi::COLORREF c) {
    // Red and blue trade places and the high byte is dropped, not looked up as a system colour:
    // 0x00112233 becomes 0x00332211.
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

void DrawPictureOnto(const gdi::BitmapView& target, const Picture& picture) {
    if (target.monochrome || picture.Handle() == 0) {
        return;
    }
    const int scale = std::max(target.scale, 1);
    const Picture::Image image = picture.ImageFor(scale);
    // Clipped to the target: a picture 100 wide at scale 2 covers 200 device columns, or 150 on a
    // target of 150. The 64-bit product cannot overflow before the minimum is taken.
    const int w = static_cast<int>(
        std::min<std::int64_t>(target.width, std::int64_t{picture.pixel_width()} * scale));
    const int h = static_cast<int>(
        std::min<std::int64_t>(target.height, std::int64_t{picture.pixel_height()} * scale));
    const auto src = image.argb;
    const auto blend = [](std::uint32_t s, std::uint32_t& d) {
        const std::uint32_t a = s >> 24;
        if (a == 255) {
            d = s & 0xFFFFFFu;
        } else if (a != 0) {
            std::uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const std::uint32_t sc = (s >> shift) & 0xFFu;
                const std::uint32_t dc = (d >> shift) & 0xFFu;
                // The 127 rounds the division to nearest: 200 over 100 at alpha 128 gives (25600 +
                // 12700 + 127) / 255 = 150. A channel cannot exceed 255, so nothing carries into
                // its neighbour.
                out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
            }
            d = out;
        }
    };
    // The image's columns for the target's, worked out once: the same for every row.
    std::vector<std::size_t> columns;
    if (image.scale != scale) {
        columns.resize(static_cast<std::size_t>(w));
        for (int x = 0; x < w; ++x) {
            // With an image of scale 1 on a target of scale 2, columns 0, 1, 2, 3 read 0, 0, 1, 1.
            columns[static_cast<std::size_t>(x)] =
                static_cast<std::size_t>(x * image.scale / scale);
        }
    }
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* from = src.data() + static_cast<std::size_t>(y * image.scale / scale) *
                                                     static_cast<std::size_t>(image.width);
        std::uint32_t* to = target.pixels.data() +
                            static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width);
        if (columns.empty()) {
            for (int x = 0; x < w; ++x) {
                blend(from[x], to[x]);
            }
        } else {
            for (int x = 0; x < w; ++x) {
                blend(from[columns[static_cast<std::size_t>(x)]], to[x]);
            }
        }
    }
}

void BuildShapeMask(const Picture& mask, std::uint32_t mask_colour_ref, int width, int height,
                    int stride, std::uint8_t* alpha, int scale) {
    const std::uint32_t key = RgbFromColorRef(mask_colour_ref);
    scale = std::max(scale, 1);
    const Picture::Image image = mask.ImageFor(scale);
    // The mask's extent in device pixels.
    const std::int64_t mw = mask.Handle() != 0 ? std::int64_t{mask.pixel_width()} * scale : 0;
    const std::int64_t mh = mask.Handle() != 0 ? std::int64_t{mask.pixel_height()} * scale : 0;
    const auto argb = image.argb;
    for (int y = 0; y < height; ++y) {
        // Bytes between width and stride are left as they were.
        std::uint8_t* row = alpha + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint8_t a = 0; // beyond the mask picture nothing shows
            // An empty mask has extents of 0, so argb is never indexed and each alpha is 0.
            if (x < mw && y < mh) {
                const std::uint32_t p = argb[static_cast<std::size_t>(y * image.scale / scale) *
                                                 static_cast<std::size_t>(image.width) +
                                             static_cast<std::size_t>(x * image.scale / scale)];
                // The key is compared by colour alone, so an opaque pixel of that colour is cut
                // out too.
                a = (p & 0xFFFFFFu) == key ? 0 : static_cast<std::uint8_t>(p >> 24);
            }
            row[x] = a;
        }
    }
}

RetainedImage::RetainedImage(int width, int height, int scale)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      scale_(std::clamp(scale, 1, kMaxDeviceScale)) {
    dc_ = gdi::CreateCompatibleDC(gdi::HDC{});
    bitmap_ = gdi::CreateScaledBitmap(std::max(width_, 1), std::max(height_, 1), scale_);
    if (dc_) {
        gdi::SetDeviceScale(dc_, scale_);
    }
    if (!dc_ || !bitmap_) {
        // The destructor does not run when a constructor throws, so whichever handle was made is
        // freed here.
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
    // Going from 100 x 50 to 80 x 60 copies 80 x 50 and leaves the ten rows below in fill.
    Replace(width, height, scale_, fill, std::min(width, width_), std::min(height, height_));
}

void RetainedImage::SetScale(int scale) {
    scale = std::clamp(scale, 1, kMaxDeviceScale);
    if (scale == scale_) {
        return;
    }
    // Every pixel of the new bitmap comes from the old one (the one pixel kept for a size
    // of 0 too), so the fill shows nowhere.
    Replace(width_, height_, scale, 0, std::max(width_, 1), std::max(height_, 1));
    // Comes after Replace, which may throw: the context then still has the density of its old
    // bitmap.
    gdi::SetDeviceScale(dc_, scale);
}

void RetainedImage::Replace(int width, int height, int scale, gdi::COLORREF fill, int copy_w,
                            int copy_h) {
    const gdi::HBITMAP next =
        gdi::CreateScaledBitmap(std::max(width, 1), std::max(height, 1), scale);
    const gdi::HDC scratch = gdi::CreateCompatibleDC(gdi::HDC{});
    // Nothing of the object has changed yet, so a failure only has to free the half that
    // succeeded.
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
    gdi::BitBlt(scratch, 0, 0, copy_w, copy_h, dc_, 0, 0, gdi::SRCCOPY);
    // A bitmap can be selected into one context at a time, so next has to leave scratch before dc_
    // takes it.
    gdi::SelectObject(scratch, scratch_old);
    gdi::DeleteDC(scratch);
    // The bitmap handed back is no longer selected and can be deleted; original_ still names the
    // context's first one.
    const gdi::HGDIOBJ previous = gdi::SelectObject(dc_, next);
    gdi::DeleteObject(previous);
    bitmap_ = next;
    width_ = width;
    height_ = height;
    scale_ = scale;
}

// Also copes with a half-built object, and clears the handles so that a second call does nothing.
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

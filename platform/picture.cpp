/*
 * Builds pictures in which handle and pixels agree: a non-zero handle exists only beside an image
 * whose pixel count matches its size, and other input becomes the empty picture. The longer
 * constructors delegate first, then test the handle to see whether there is an image to add to.
 */
#include "platform/picture.h"

#include <algorithm>
#include <atomic>

#include "platform/base/units.h"

namespace vellumo {

namespace {
std::uint32_t NextPictureHandle() {
    // Starts at 1 because 0 marks an empty picture; atomic, so two threads cannot draw the same
    // number.
    static std::atomic<std::uint32_t> next{1};
    return next++;
}
} // namespace

Picture::Picture(PictureKind kind, int width, int height, std::vector<std::uint32_t> argb)
    : kind_(kind), width_(width), height_(height), argb_(std::move(argb)) {
    // The signs are tested before the casts, which would turn a negative size into a huge one. A 2
    // x 3 picture needs exactly 6 words.
    if (kind_ != PictureKind::None && width_ > 0 && height_ > 0 &&
        argb_.size() == static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {
        handle_ = NextPictureHandle();
    } else {
        kind_ = PictureKind::None;
        width_ = height_ = 0;
        argb_.clear();
    }
}

Picture::Picture(PictureKind kind, int width, int height, std::vector<std::uint32_t> argb,
                 std::int32_t himetric_width, std::int32_t himetric_height)
    : Picture(kind, width, height, std::move(argb)) {
    // The stated size is taken as a pair: one negative value leaves both to be computed from the
    // pixels.
    if (handle_ != 0 && himetric_width >= 0 && himetric_height >= 0) {
        himetric_width_ = himetric_width;
        himetric_height_ = himetric_height;
    }
}

Picture::Picture(const Picture& base, PictureRendition sharper) : Picture(base) {
    if (handle_ == 0) {
        return;
    }
    // Replaces the handle copied from base, even when the rendition is then left out.
    handle_ = NextPictureHandle();
    // A 16 x 16 picture at scale 2 needs 16 * 16 * 2 * 2 = 1024 words.
    const bool fits = sharper.scale >= 2 && sharper.scale <= 64 &&
                      sharper.argb.size() == static_cast<std::size_t>(width_) * height_ *
                                                 static_cast<std::size_t>(sharper.scale) *
                                                 static_cast<std::size_t>(sharper.scale);
    const bool known =
        std::any_of(renditions_.begin(), renditions_.end(),
                    [&](const PictureRendition& r) { return r.scale == sharper.scale; });
    if (!fits || known) {
        return;
    }
    renditions_.push_back(std::move(sharper));
    std::sort(
        renditions_.begin(), renditions_.end(),
        [](const PictureRendition& a, const PictureRendition& b) { return a.scale < b.scale; });
}

Picture::Image Picture::ImageFor(int device_scale) const {
    // The span points into this picture's own storage, so the picture must outlive the image. With
    // renditions 2 and 4, a device_scale of 3 picks 2: ascending order lets the loop stop at 4.
    Image image{1, width_, height_, argb_};
    for (const PictureRendition& r : renditions_) {
        if (r.scale > device_scale) {
            break;
        }
        image = Image{r.scale, width_ * r.scale, height_ * r.scale, r.argb};
    }
    return image;
}

std::int32_t Picture::WidthHimetric() const {
    return himetric_width_ >= 0 ? himetric_width_ : PixelsToHimetric(width_);
}
std::int32_t Picture::HeightHimetric() const {
    return himetric_height_ >= 0 ? himetric_height_ : PixelsToHimetric(height_);
}

} // namespace vellumo

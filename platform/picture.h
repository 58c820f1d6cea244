#pragma once
// Picture objects: shared, reference-counted images. A picture may be empty (no image,
// Handle 0), which is not the same as no picture at all (a null PictureRef).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vellumo {

enum class PictureKind { None, Bitmap, Icon };

// A sharper image of a picture, for screens with more device pixels to the pixel: scale
// times the picture's size each way, in the same form as the picture's own pixels.
struct PictureRendition {
    int scale = 2;
    std::vector<std::uint32_t> argb;
};

class Picture {
public:
    // An empty picture: no image, Handle 0.
    Picture() = default;
    // width x height pixels, 0xAARRGGBB words (not premultiplied), row-major. Icons keep
    // their see-through pixels as alpha 0; bitmaps are opaque.
    Picture(PictureKind kind, int width, int height, std::vector<std::uint32_t> argb);
    // The same, for an image that states its own physical size (a file written at another
    // resolution): WidthHimetric() and HeightHimetric() then report that size.
    Picture(PictureKind kind, int width, int height, std::vector<std::uint32_t> argb,
            std::int32_t himetric_width, std::int32_t himetric_height);
    // base with one more rendition (a new picture, with a handle of its own). Its size,
    // in pixels and HIMETRIC, stays base's; a rendition of a scale below 2, of another
    // size than scale times base's, or of a scale base already has, is left out.
    Picture(const Picture& base, PictureRendition sharper);

    // Non-zero, unique per image, while the picture holds one.
    std::uint32_t Handle() const { return handle_; }
    PictureKind kind() const { return kind_; }
    int pixel_width() const { return width_; }
    int pixel_height() const { return height_; }
    // Size in HIMETRIC (0.01 mm): the stated size, else PixelsToHimetric of the pixels
    // (platform/base/units.h: 96 pixels per inch, to the nearest unit). An empty picture
    // measures 0.
    std::int32_t WidthHimetric() const;
    std::int32_t HeightHimetric() const;
    std::span<const std::uint32_t> argb() const { return argb_; }

    // The image to draw at device_scale device pixels per pixel: the rendition of the
    // largest scale not above it, else the picture's own (scale 1). Empty for an empty
    // picture.
    struct Image {
        int scale = 1;
        int width = 0; // pixels of this image: scale times the picture's
        int height = 0;
        std::span<const std::uint32_t> argb;
    };
    Image ImageFor(int device_scale) const;
    const std::vector<PictureRendition>& renditions() const { return renditions_; }

private:
    PictureKind kind_ = PictureKind::None;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> argb_;
    std::vector<PictureRendition> renditions_; // ascending scales
    std::uint32_t handle_ = 0;
    std::int32_t himetric_width_ = -1; // -1: computed from the pixels
    std::int32_t himetric_height_ = -1;
};

using PictureRef = std::shared_ptr<const Picture>;
inline PictureRef MakeEmptyPicture() {
    return std::make_shared<const Picture>();
}

} // namespace vellumo

/*
 * Computes the gallery's fixed table of buttons and paints the pictures they wear, without any
 * toolkit calls. GalleryLayout builds the table afresh from the constants below on each call, so
 * the text that LayoutListing makes of it agrees with a window built from another call. GemPicture
 * and SkinPicture colour each pixel by its distance from a centre or centre line and leave
 * kSeeThrough outside the shape. Nothing here keeps state between calls.
 */
#include "app/gallery/gallery_layout.h"

#include <cmath>
#include <sstream>

namespace vellumo::gallery {

namespace {
constexpr int kCellWidth = 108;
constexpr int kCellHeight = 44;
constexpr int kGridLeft = 110;
constexpr int kGridTop = 36;
// With cells 108 wide this leaves gaps of 12 pixels, and the last framed cell ends at 110 + 4 *
// 120 + 108 = 698, inside the 720 pixel window. Run repeats 110, 120, 36 and 56 as plain numbers
// for its labels, so both places must change together.
constexpr int kColumnStep = 120;
constexpr int kRowStep = 56;
constexpr int kSpecialsTop = 232;
constexpr int kSpecialsHeight = 53;
constexpr int kDragTop = 300;
} // namespace

std::vector<Placement> GalleryLayout() {
    std::vector<Placement> layout;
    for (int appearance = 0; appearance <= 2; ++appearance) {
        for (int border = 0; border <= 4; ++border) {
            Placement p;
            p.name = "a" + std::to_string(appearance) + "b" + std::to_string(border);
            p.kind = Kind::Framed;
            p.caption = "A" + std::to_string(appearance) + " B" + std::to_string(border);
            p.appearance = appearance;
            p.border_style = border;
            p.x = kGridLeft + border * kColumnStep;
            p.y = kGridTop + appearance * kRowStep;
            p.width = kCellWidth;
            p.height = kCellHeight;
            layout.push_back(p);
        }
    }
    struct Special {
        const char* name;
        Kind kind;
        const char* caption;
        std::int32_t appearance;
    };
    const Special specials[] = {
        {"toggle", Kind::Toggle, "&Toggle", 1},
        {"disabled", Kind::Disabled, "Disabled", 1},
        {"skinned", Kind::Skinned, "Skin", 2},
        {"highlight", Kind::Highlight, "&Highlight", 0},
        {"rtl", Kind::RightToLeft, "Right to left", 1},
        {"picture", Kind::Picture, "&Picture", 1},
    };
    int x = 10;
    for (const Special& s : specials) {
        Placement p;
        p.name = s.name;
        p.kind = s.kind;
        p.caption = s.caption;
        p.appearance = s.appearance;
        p.border_style = 1;
        p.x = x;
        p.y = kSpecialsTop;
        p.width = kCellWidth;
        p.height = kSpecialsHeight;
        if (s.kind == Kind::Skinned) {
            // The skin gives the control its size: 100 x 40.
            p.width = 100;
            p.height = 40;
        }
        layout.push_back(p);
        // A step of 118 puts the six buttons at 10, 128, 246, 364, 482 and 600, so the last one
        // ends at 708.
        x += kColumnStep - 2;
    }
    // Drag and drop: text from the source onto the target.
    Placement source;
    source.name = "dragsource";
    source.kind = Kind::DragSource;
    source.caption = "Drag me";
    source.x = 10;
    source.y = kDragTop;
    source.width = kCellWidth;
    source.height = kCellHeight;
    layout.push_back(source);
    // The copy keeps the target in the source's row and at its size; x becomes 250.
    Placement target = source;
    target.name = "droptarget";
    target.kind = Kind::DropTarget;
    target.caption = "Drop here";
    target.x = 10 + 2 * kColumnStep;
    layout.push_back(target);
    return layout;
}

std::string LayoutListing(const std::vector<Placement>& layout) {
    std::ostringstream out;
    out << "window " << kWindowWidth << ' ' << kWindowHeight << '\n';
    for (const Placement& p : layout) {
        out << p.name << ' ' << p.x << ' ' << p.y << ' ' << p.width << ' ' << p.height << '\n';
    }
    return out.str();
}

std::vector<std::uint32_t> GemPicture(int size) {
    // The cast comes before the multiplication, so the product is formed in size_t and not in int.
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(size) * size, kSeeThrough);
    // The centre lies between pixels when size is even: for 32 it is 15.5, which makes the limits
    // below 5.425, 12.4 and 14.725. Pixel (15, 15) has d = 1 and is yellow, while a corner has d =
    // 31 and stays see-through.
    const double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double d = std::abs(x - c) + std::abs(y - c); // a diamond
            std::uint32_t colour = kSeeThrough;
            if (d <= c * 0.35) {
                colour = 0xFFFFE040; // yellow heart
            } else if (d <= c * 0.8) {
                colour = y < c ? 0xFFF04020 : 0xFFB01810; // lit top, shaded bottom
            } else if (d <= c * 0.95) {
                colour = 0xFF401008; // dark rim
            }
            argb[static_cast<std::size_t>(y) * size + x] = colour;
        }
    }
    return argb;
}

std::vector<std::uint32_t> SkinPicture(int width, int height, std::uint32_t fill,
                                       std::uint32_t rim) {
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) * height, kSeeThrough);
    const double r = height / 2.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Distance to the pill's centre line, from pixel centres.
            const double px = x + 0.5;
            const double py = y + 0.5;
            // Clamping px to the centre line gives straight edges in the middle and round ends.
            // For 100 x 40, r is 20 and the line runs from 20 to 80: pixel (50, 0) has d = 19.5
            // and is rim, (50, 3) has 16.5 and is fill, (0, 0) has about 27.6 and is see-through.
            // The shape needs width to be at least height.
            const double cx = std::min(std::max(px, r), width - r);
            const double d = std::hypot(px - cx, py - r);
            std::uint32_t colour = kSeeThrough;
            if (d <= r - 3) {
                colour = fill;
            } else if (d <= r - 0.5) {
                colour = rim;
            }
            argb[static_cast<std::size_t>(y) * width + x] = colour;
        }
    }
    return argb;
}

} // namespace vellumo::gallery

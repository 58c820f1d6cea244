/*
 * Checks pictures made from ARGB pixels: their handle, their size in HIMETRIC units and the
 * sharper renditions they can hold. Adding a rendition makes a new picture from an existing one
 * and leaves the first as it was. The tests mark each pixel set by its first value, so they can
 * tell which image was handed out for a device scale.
 */
#include "platform/picture.h"

#include <gtest/gtest.h>

namespace vellumo {
namespace {

TEST(Picture, EmptyHasNoHandleAndNoSize) {
    Picture empty;
    EXPECT_EQ(empty.Handle(), 0u);
    EXPECT_EQ(empty.WidthHimetric(), 0);
    EXPECT_EQ(empty.HeightHimetric(), 0);
}

// An inch is 2540 HIMETRIC units, so 53 px at 96 dpi is 53 x 2540 / 96 = 1402.29 and rounds down,
// while the two widths round up.
TEST(Picture, SizeInHimetricRoundsToNearestUnit) {
    // 32 px at 96 dpi = 846.67 HIMETRIC; 154 px = 4074.58.
    Picture icon(PictureKind::Icon, 32, 32, std::vector<std::uint32_t>(32 * 32));
    Picture logo(PictureKind::Bitmap, 154, 53, std::vector<std::uint32_t>(154 * 53));
    EXPECT_NE(icon.Handle(), 0u);
    EXPECT_NE(icon.Handle(), logo.Handle());
    EXPECT_EQ(icon.WidthHimetric(), 847);
    EXPECT_EQ(logo.WidthHimetric(), 4075);
    EXPECT_EQ(logo.HeightHimetric(), 1402);
}

// A 4 x 4 picture needs 16 pixels and gets 15. The result equals an empty picture, with handle 0
// and width 0, and keeps nothing of the size asked for.
TEST(Picture, PixelCountThatDoesNotMatchTheSizeGivesAnEmptyPicture) {
    Picture bad(PictureKind::Bitmap, 4, 4, std::vector<std::uint32_t>(15));
    EXPECT_EQ(bad.Handle(), 0u);
    EXPECT_EQ(bad.pixel_width(), 0);
}

// Gives consecutive values starting at first, so the first pixel identifies the set.
std::vector<std::uint32_t> Pixels(int count, std::uint32_t first) {
    std::vector<std::uint32_t> argb;
    for (int i = 0; i < count; ++i)
        argb.push_back(first + static_cast<std::uint32_t>(i));
    return argb;
}

TEST(Picture, RenditionsAreChosenForTheDensityAndKeepThePicturesSize) {
    // The size 100 x 50 is given explicitly. Three pixels at 96 dpi would come to 79, so the width
    // of 100 checked below must be the given one.
    const Picture base(PictureKind::Icon, 3, 2, Pixels(6, 0xFF000000), 100, 50);
    const Picture two(base, PictureRendition{2, Pixels(24, 0xFF100000)});
    const Picture both(two, PictureRendition{4, Pixels(96, 0xFF400000)});
    EXPECT_NE(two.Handle(), base.Handle()) << "a picture of its own";
    EXPECT_NE(both.Handle(), two.Handle());
    // The picture's size is its own, whatever renditions it holds.
    EXPECT_EQ(both.pixel_width(), 3);
    EXPECT_EQ(both.pixel_height(), 2);
    EXPECT_EQ(both.WidthHimetric(), 100);
    EXPECT_EQ(both.kind(), PictureKind::Icon);
    struct Case {
        int device_scale;
        int scale; // of the image handed out
        std::uint32_t first;
    };
    // The choice is the largest scale not above the device's: 3 gets scale 2, and 8 gets 4, the
    // sharpest there is. Scale 0 falls back to the picture's own pixels.
    const Case cases[] = {
        {0, 1, 0xFF000000}, {1, 1, 0xFF000000}, {2, 2, 0xFF100000},
        {3, 2, 0xFF100000}, {4, 4, 0xFF400000}, {8, 4, 0xFF400000},
    };
    for (const Case& c : cases) {
        const Picture::Image image = both.ImageFor(c.device_scale);
        EXPECT_EQ(image.scale, c.scale) << "at " << c.device_scale;
        EXPECT_EQ(image.width, 3 * c.scale);
        EXPECT_EQ(image.height, 2 * c.scale);
        ASSERT_EQ(image.argb.size(), static_cast<std::size_t>(6 * c.scale * c.scale));
        EXPECT_EQ(image.argb[0], c.first);
    }
    EXPECT_EQ(base.ImageFor(2).scale, 1) << "none sharper";
}

TEST(Picture, RenditionsThatDoNotFitAreLeftOut) {
    const Picture base(PictureKind::Bitmap, 3, 2, Pixels(6, 0xFF000000));
    // The scale of -2 has a matching pixel count, since 3 x -2 times 2 x -2 is 24, so the sign
    // must be checked as well as the count.
    const PictureRendition wrong[] = {
        {2, Pixels(23, 0xFF000000)}, // a pixel short of 6 x 2 x 2
        {1, Pixels(6, 0xFF000000)},  // no sharper than the picture
        {0, {}},
        {-2, Pixels(24, 0xFF000000)},
    };
    for (const PictureRendition& r : wrong) {
        const Picture p(base, r);
        EXPECT_TRUE(p.renditions().empty()) << "scale " << r.scale;
        EXPECT_NE(p.Handle(), 0u);
    }
    // A second rendition of a scale it has keeps the first.
    const Picture two(base, PictureRendition{2, Pixels(24, 0xFF100000)});
    const Picture again(two, PictureRendition{2, Pixels(24, 0xFF200000)});
    ASSERT_EQ(again.renditions().size(), 1u);
    EXPECT_EQ(again.ImageFor(2).argb[0], 0xFF100000u);
    // An empty picture takes none and stays empty.
    const Picture empty(Picture{}, PictureRendition{2, {}});
    // An empty pixel list is just what a 0 x 0 picture needs at scale 2, so the count alone would
    // not turn this rendition away.
    EXPECT_EQ(empty.Handle(), 0u);
    EXPECT_TRUE(empty.ImageFor(2).argb.empty());
}

} // namespace
} // namespace vellumo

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

TEST(Picture, PixelCountThatDoesNotMatchTheSizeGivesAnEmptyPicture) {
    Picture bad(PictureKind::Bitmap, 4, 4, std::vector<std::uint32_t>(15));
    EXPECT_EQ(bad.Handle(), 0u);
    EXPECT_EQ(bad.pixel_width(), 0);
}

} // namespace
} // namespace vellumo

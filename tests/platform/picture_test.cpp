#include "platform/picture.h"

#include <gtest/gtest.h>

namespace vellumo {
namespace {

TEST(Picture, EmptyHasNoHandleAndNoSize) {
    Picture empty;
    EXPECT_EQ(empty.Handle(), 0u);
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.Height(), 0);
}

TEST(Picture, SizeInHimetricRoundsToNearestUnit) {
    // 32 px at 96 dpi = 846.67 HIMETRIC; 154 px = 4074.58.
    Picture icon(PictureKind::Icon, 32, 32, std::vector<std::uint32_t>(32 * 32));
    Picture logo(PictureKind::Bitmap, 154, 53, std::vector<std::uint32_t>(154 * 53));
    EXPECT_NE(icon.Handle(), 0u);
    EXPECT_NE(icon.Handle(), logo.Handle());
    EXPECT_EQ(icon.Width(), 847);
    EXPECT_EQ(logo.Width(), 4075);
    EXPECT_EQ(logo.Height(), 1402);
}

TEST(Picture, PixelCountThatDoesNotMatchTheSizeGivesAnEmptyPicture) {
    Picture bad(PictureKind::Bitmap, 4, 4, std::vector<std::uint32_t>(15));
    EXPECT_EQ(bad.Handle(), 0u);
    EXPECT_EQ(bad.pixel_width(), 0);
}

} // namespace
} // namespace vellumo

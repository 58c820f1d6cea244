// The state picture on the in-memory host: choice, placement, key colour, silhouette.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/buttonex/fixture.h"

namespace vellumo {
namespace {

using fakes::ColorrefFromRgb;
using testing::PictureFromRows;
using testing::Rig;

// 0x00RRGGBB.
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kYellow = 0xFFFF00;
constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kCyan = 0x00FFFF;
constexpr std::uint32_t kOrange = 0xFF8000;
// The button's background in these tests, as OLE (0x00BBGGRR) and as RGB.
constexpr std::uint32_t kBackOle = 0x00404040;
constexpr std::uint32_t kBack = 0x404040;

struct PlacementCase {
    std::string name;
    std::int32_t appearance;
    int button_w, button_h;
    int picture_w, picture_h;
    std::int32_t offset_x, offset_y;
    std::int32_t state;
    int left, top;
};

class PicturePlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PicturePlacement, TopLeftCornerLandsWhereExpected) {
    const PlacementCase& c = GetParam();
    Rig rig(c.button_w, c.button_h);
    rig.button.SetCaption("");
    rig.ClearStatePictures();
    rig.button.SetBackColor(kBackOle);
    rig.button.SetAppearance(c.appearance);
    rig.button.SetPictureOffsetX(c.offset_x);
    rig.button.SetPictureOffsetY(c.offset_y);
    rig.button.SetPicture(fakes::MakeSolidPicture(c.picture_w, c.picture_h, kOrange));
    rig.Redraw(c.state);

    EXPECT_EQ(rig.img().LeftPixels(), static_cast<float>(c.left));
    EXPECT_EQ(rig.img().TopPixels(), static_cast<float>(c.top));
    const auto on_surface = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < c.button_w && y < c.button_h;
    };
    const int right = c.left + c.picture_w - 1;
    const int bottom = c.top + c.picture_h - 1;
    struct Probe {
        int x, y;
        bool picture;
    };
    const Probe probes[] = {{c.left, c.top, true},      {c.left - 1, c.top, false},
                            {c.left, c.top - 1, false}, {right, bottom, true},
                            {right + 1, bottom, false}, {right, bottom + 1, false}};
    for (const Probe& p : probes) {
        if (!on_surface(p.x, p.y)) {
            continue;
        }
        if (p.picture) {
            EXPECT_EQ(rig.Pixel(p.x, p.y), ColorrefFromRgb(kOrange)) << p.x << ", " << p.y;
        } else {
            EXPECT_NE(rig.Pixel(p.x, p.y), ColorrefFromRgb(kOrange)) << p.x << ", " << p.y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Placement, PicturePlacement,
    ::testing::Values(
        // 53 \ 2 - 32 \ 2 = 10; left 9 + 6, top -6 + 10.
        PlacementCase{"OffsetsUp", 0, 61, 53, 32, 32, 9, -6, ButtonState::Up, 15, 4},
        PlacementCase{"OffsetsPressed", 0, 61, 53, 32, 32, 9, -6, ButtonState::Down, 16, 5},
        PlacementCase{"OffsetsOver", 0, 61, 53, 32, 32, 9, -6, ButtonState::Over, 15, 4},
        // 26 - 35 is above the margin of 6: the picture starts at the margin.
        PlacementCase{"TallPictureKeepsTheMargin", 1, 61, 53, 20, 70, 0, 0, ButtonState::Up, 6, 6},
        PlacementCase{"TallPicturePressed", 1, 61, 53, 20, 70, 0, 0, ButtonState::Down, 7, 7},
        PlacementCase{"TallPictureStartsAtMarginPlusOffset", 1, 61, 53, 20, 70, 2, 3,
                      ButtonState::Up, 8, 9},
        PlacementCase{"SkinnedAppearanceHasNoMargin", 2, 61, 53, 20, 70, 0, 0, ButtonState::Up, 0,
                      0},
        PlacementCase{"SkinnedAppearancePressed", 2, 61, 53, 20, 70, 0, 0, ButtonState::Down, 1, 1},
        // 54 \ 2 - 31 \ 2 = 27 - 15.
        PlacementCase{"OddSizesTruncate", 1, 61, 54, 32, 31, 0, 0, ButtonState::Up, 6, 12},
        PlacementCase{"NegativeOffsetsMoveItOffTheSurface", 1, 61, 53, 32, 32, -10, -20,
                      ButtonState::Up, -4, -10}),
    [](const auto& info) { return info.param.name; });

TEST(PicturePlacementLog, LeftAndTopAreAssignedOnlyWhenTheyChange) {
    Rig rig(61, 53);
    rig.ClearStatePictures();
    rig.button.SetPicture(fakes::MakeSolidPicture(32, 32, kOrange));
    rig.Redraw(ButtonState::Up);
    rig.host.ClearLog();
    rig.Redraw(ButtonState::Over);
    EXPECT_TRUE(rig.host.LogStartingWith("imgPicture.SetLeft").empty());
    EXPECT_TRUE(rig.host.LogStartingWith("imgPicture.SetTop").empty());
    rig.Redraw(ButtonState::Down);
    EXPECT_EQ(rig.host.LogStartingWith("imgPicture.SetLeft").size(), 1u);
    EXPECT_EQ(rig.host.LogStartingWith("imgPicture.SetTop").size(), 1u);
}

// Picture at (6, 24) on the 61 x 53 button: 53 \ 2 - 4 \ 2 = 24.
const std::vector<std::vector<std::uint32_t>> kKeyRows = {
    {kRed, kWhite, kBlue, kWhite},
    {kWhite, kGreen, kBlue, kBlue},
    {kBlue, kWhite, kGreen, kRed},
    {kWhite, kBlue, kWhite, kGreen},
};

struct KeyCase {
    std::string name;
    std::uint32_t transparent_colour; // OLE
    std::uint32_t see_through;        // RGB of the picture colour that is not drawn
};

class PictureKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PictureKey, KeyColouredPixelsLeaveTheBackground) {
    const KeyCase& c = GetParam();
    Rig rig(61, 53);
    rig.button.SetCaption("");
    rig.button.SetBackColor(kBackOle);
    rig.button.SetPicture(PictureFromRows(kKeyRows));
    rig.button.SetTransparentColor(c.transparent_colour);
    rig.Redraw(ButtonState::Up);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const std::uint32_t src = kKeyRows[y][x];
            EXPECT_EQ(rig.Pixel(6 + x, 24 + y), ColorrefFromRgb(src == c.see_through ? kBack : src))
                << "picture pixel (" << x << ", " << y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, PictureKey,
                         ::testing::Values(KeyCase{"DefaultPureBlue", 0x00FF0000, kBlue},
                                           // -1: the picture's pixel (1, 1), not (0, 0).
                                           KeyCase{"FromPixelOneOne", 0xFFFFFFFF, kGreen},
                                           KeyCase{"ExplicitRed", 0x000000FF, kRed}),
                         [](const auto& info) { return info.param.name; });

// (0, 0) is white: the silhouette covers every pixel that is not white.
const std::vector<std::vector<std::uint32_t>> kSilhouetteRows = {
    {kWhite, kRed, kGreen, kWhite},
    {kYellow, kWhite, kCyan, kWhite},
    {kWhite, kMagenta, kWhite, kOrange},
};

struct SilhouetteCase {
    std::string name;
    std::int16_t highlight_picture;
    std::int32_t state;
    bool enabled;
    bool silhouette;
};

class PictureSilhouette : public ::testing::TestWithParam<SilhouetteCase> {};

TEST_P(PictureSilhouette, OnlyExactlyTrueHighlightsOverAndDown) {
    const SilhouetteCase& c = GetParam();
    Rig rig(61, 53);
    rig.button.SetCaption("");
    rig.button.SetBackColor(kBackOle);
    rig.ClearStatePictures();
    rig.button.SetHighlightColor(0x000000FF); // red
    rig.button.SetPicture(PictureFromRows(kSilhouetteRows));
    rig.button.SetHighlightPicture(Boolean{c.highlight_picture});
    rig.button.SetEnabled(c.enabled ? kTrue : kFalse);
    rig.Redraw(c.state);
    const int left = c.state == ButtonState::Down && c.enabled ? 7 : 6;
    const int top = c.state == ButtonState::Down && c.enabled ? 26 : 25; // 26 - 3 \ 2
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const std::uint32_t src = kSilhouetteRows[y][x];
            std::uint32_t expected = src;
            if (c.silhouette) {
                expected = src == kWhite ? kBack : kRed;
            }
            EXPECT_EQ(rig.Pixel(left + x, top + y), ColorrefFromRgb(expected))
                << "picture pixel (" << x << ", " << y << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Highlight, PictureSilhouette,
    ::testing::Values(SilhouetteCase{"TrueOver", -1, ButtonState::Over, true, true},
                      SilhouetteCase{"TrueDown", -1, ButtonState::Down, true, true},
                      SilhouetteCase{"TrueUp", -1, ButtonState::Up, true, false},
                      SilhouetteCase{"TrueFocus", -1, ButtonState::Focus, true, false},
                      SilhouetteCase{"TrueButDisabled", -1, ButtonState::Over, false, false},
                      SilhouetteCase{"OneOver", 1, ButtonState::Over, true, false},
                      SilhouetteCase{"OneDown", 1, ButtonState::Down, true, false},
                      SilhouetteCase{"FalseOver", 0, ButtonState::Over, true, false}),
    [](const auto& info) { return info.param.name; });

// The scratch boxes of the silhouette are 81 x 33 pixels. A larger picture is highlighted
// where they reach and shown as it is (key colour see-through) beyond, never black.
TEST(PictureSilhouette, BeyondTheScratchBoxesThePictureShowsAsItIs) {
    constexpr int kW = 90;
    constexpr int kH = 45;
    std::vector<std::vector<std::uint32_t>> rows(kH, std::vector<std::uint32_t>(kW, kOrange));
    rows[0][0] = kWhite;  // the silhouette's key
    rows[40][85] = kBlue; // TransparentColor beyond both edges
    rows[40][10] = kBlue; // below the boxes only
    rows[5][85] = kBlue;  // right of the boxes only
    rows[5][10] = kWhite; // inside: keyed out of the silhouette
    Rig rig(110, 60);
    rig.button.SetCaption("");
    rig.button.SetBackColor(kBackOle);
    rig.button.SetAppearance(0);
    rig.ClearStatePictures();
    rig.button.SetHighlightColor(0x000000FF); // red
    rig.button.SetPicture(PictureFromRows(rows));
    rig.button.SetHighlightPicture(kTrue);
    rig.Redraw(ButtonState::Over);
    const int left = 6;
    const int top = 60 / 2 - kH / 2; // 8
    ASSERT_EQ(rig.img().TopPixels(), static_cast<float>(top));
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const std::uint32_t src = rows[y][x];
            std::uint32_t expected = 0;
            if (x < 81 && y < 33) {
                expected = src == kWhite ? kBack : kRed;
            } else {
                expected = src == kBlue ? kBack : src;
            }
            ASSERT_EQ(rig.Pixel(left + x, top + y), ColorrefFromRgb(expected))
                << "picture pixel (" << x << ", " << y << ")";
        }
    }
}

enum class Slot { Picture, Down, Over, Disabled, Focus };
enum class Holds { Nothing, Empty };

struct ChoiceCase {
    std::string name;
    std::int32_t state;
    bool enabled;
    std::vector<std::pair<Slot, Holds>> changes; // applied after every slot got its colour
    std::uint32_t expected;                      // RGB, kBack for no picture
};

class PictureChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PictureChoice, StateSelectsItsPictureWithPictureStandingInForAbsentOnes) {
    const ChoiceCase& c = GetParam();
    Rig rig(61, 53);
    rig.button.SetCaption("");
    rig.button.SetBackColor(kBackOle);
    auto set = [&](Slot slot, PictureRef p) {
        switch (slot) {
        case Slot::Picture:
            rig.button.SetPicture(std::move(p));
            break;
        case Slot::Down:
            rig.button.SetPictureDown(std::move(p));
            break;
        case Slot::Over:
            rig.button.SetPictureOver(std::move(p));
            break;
        case Slot::Disabled:
            rig.button.SetPictureDisabled(std::move(p));
            break;
        case Slot::Focus:
            rig.button.SetPictureFocus(std::move(p));
            break;
        }
    };
    set(Slot::Picture, fakes::MakeSolidPicture(8, 8, kRed));
    set(Slot::Down, fakes::MakeSolidPicture(8, 8, kGreen));
    set(Slot::Over, fakes::MakeSolidPicture(8, 8, kYellow));
    set(Slot::Disabled, fakes::MakeSolidPicture(8, 8, kMagenta));
    set(Slot::Focus, fakes::MakeSolidPicture(8, 8, kCyan));
    for (const auto& [slot, holds] : c.changes) {
        set(slot, holds == Holds::Nothing ? nullptr : MakeEmptyPicture());
    }
    rig.button.SetEnabled(c.enabled ? kTrue : kFalse);
    rig.Redraw(c.state);
    // Inside the 8 x 8 picture at (6, 22), pressed or not.
    EXPECT_EQ(rig.Pixel(10, 26), ColorrefFromRgb(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Choice, PictureChoice,
    ::testing::Values(
        ChoiceCase{"Up", ButtonState::Up, true, {}, kRed},
        ChoiceCase{"Down", ButtonState::Down, true, {}, kGreen},
        ChoiceCase{"Over", ButtonState::Over, true, {}, kYellow},
        ChoiceCase{"DisabledCode", ButtonState::Disabled, true, {}, kMagenta},
        ChoiceCase{"Focus", ButtonState::Focus, true, {}, kCyan},
        ChoiceCase{"UnknownCodeKeepsPicture", 7, true, {}, kRed},
        ChoiceCase{"DisabledPropertyWinsOverState", ButtonState::Over, false, {}, kMagenta},
        ChoiceCase{"NoDownObjectShowsPicture",
                   ButtonState::Down,
                   true,
                   {{Slot::Down, Holds::Nothing}},
                   kRed},
        ChoiceCase{"NoOverObjectShowsPicture",
                   ButtonState::Over,
                   true,
                   {{Slot::Over, Holds::Nothing}},
                   kRed},
        ChoiceCase{
            "EmptyDownShowsNothing", ButtonState::Down, true, {{Slot::Down, Holds::Empty}}, kBack},
        ChoiceCase{"DisabledWithoutObjectShowsPicture",
                   ButtonState::Up,
                   false,
                   {{Slot::Disabled, Holds::Nothing}},
                   kRed},
        ChoiceCase{"EmptyPictureStillGivesDown",
                   ButtonState::Down,
                   true,
                   {{Slot::Picture, Holds::Empty}},
                   kGreen},
        ChoiceCase{"EmptyPictureUpShowsNothing",
                   ButtonState::Up,
                   true,
                   {{Slot::Picture, Holds::Empty}},
                   kBack},
        ChoiceCase{"NoPictureAtAllShowsNothing",
                   ButtonState::Up,
                   true,
                   {{Slot::Picture, Holds::Nothing}},
                   kBack}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace vellumo

namespace vellumo {
namespace {

// Offsets at the 32-bit limits put the picture and caption far off the surface; the
// redraw still completes and draws nothing of them.
TEST(ExtremeOffsets, RedrawCompletesWithPictureAndCaptionOffTheSurface) {
    const std::int32_t limits[] = {std::numeric_limits<std::int32_t>::max(),
                                   std::numeric_limits<std::int32_t>::min()};
    for (const std::int32_t offset : limits) {
        Rig rig(61, 53);
        rig.button.SetBackColor(kBackOle);
        rig.ClearStatePictures();
        rig.button.SetPicture(fakes::MakeSolidPicture(32, 32, kOrange));
        rig.button.SetCaption("Back");
        rig.button.SetForeColor(0x000000FF);
        EXPECT_NO_THROW(rig.button.SetPictureOffsetX(offset));
        EXPECT_NO_THROW(rig.button.SetPictureOffsetY(offset));
        EXPECT_NO_THROW(rig.button.SetCaptionOffsetX(offset));
        EXPECT_NO_THROW(rig.button.SetCaptionOffsetY(offset));
        EXPECT_NO_THROW(rig.Redraw(ButtonState::Down));
        for (int y = 2; y < 51; ++y) {
            for (int x = 2; x < 59; ++x) {
                ASSERT_EQ(rig.Pixel(x, y), ColorrefFromRgb(kBack)) << x << ", " << y;
            }
        }
    }
}

} // namespace
} // namespace vellumo

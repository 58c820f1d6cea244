/*
 * Checks the conversions between twips, pixels and himetric units, and the scales derived from a
 * screen's resolution. Most cases sit on or beside a rounding boundary, because the conversions do
 * not share one rule: twips to pixels rounds halves to even, pixels to himetric rounds them away
 * from zero, and image density goes up to a whole number. Input that is not finite or does not fit
 * has a defined result in each table that includes it.
 */
#include "platform/base/units.h"

#include <gtest/gtest.h>

#include <limits>

namespace vellumo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

TEST(Units, TwipsToPixelsRoundsHalvesToEvenOnBothSidesOfZero) {
    struct Case {
        double twips;
        double twips_per_pixel;
        int pixels; // a position
        int size;   // the same as a size: never negative
    };
    // Halves go to the even neighbour, so 22.5 / 15 = 1.5 and 37.5 / 15 = 2.5 both give 2. Values
    // beyond int are clamped to its limits, while NaN, infinities and a zero scale give 0. A size
    // follows the position but stops at 0, so -22.5 twips is position -2 and size 0.
    const Case cases[] = {
        {0, 15, 0, 0},
        {7.5, 15, 0, 0},    // 0.5
        {22.5, 15, 2, 2},   // 1.5
        {37.5, 15, 2, 2},   // 2.5
        {52.5, 15, 4, 4},   // 3.5
        {7.4, 15, 0, 0},    // just below a half
        {7.6, 15, 1, 1},    // just above
        {-7.5, 15, 0, 0},   // -0.5
        {-22.5, 15, -2, 0}, // -1.5
        {-37.5, 15, -2, 0}, // -2.5
        {-8, 15, -1, 0},
        {915, 15, 61, 61},
        {18, 12, 2, 2}, // a container with its own scale: 1.5
        {30, 12, 2, 2}, // 2.5
        {kNaN, 15, 0, 0},
        {kInf, 15, 0, 0},
        {-kInf, 15, 0, 0},
        {15, 0, 0, 0}, // no twips per pixel
        {1e30, 15, kIntMax, kIntMax},
        {-1e30, 15, kIntMin, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TwipsToPixels(c.twips, c.twips_per_pixel), c.pixels)
            << c.twips << " twips at " << c.twips_per_pixel;
        EXPECT_EQ(PixelsFromTwips(c.twips, c.twips_per_pixel), c.size)
            << c.twips << " twips at " << c.twips_per_pixel;
    }
    // The screen's scale is the default.
    EXPECT_EQ(TwipsToPixels(37.5), 2);
    // 15 twips a pixel times 96 pixels an inch is 1440 twips an inch; changing one constant alone
    // breaks this.
    EXPECT_EQ(kTwipsPerPixel * kPixelsPerInch, kTwipsPerInch);
}

TEST(Units, TwipsPerPixelFollowTheScreensResolution) {
    struct Case {
        double dpi;
        double twips_per_pixel;
        double control_scale; // screen pixels to one of the control's 96-dpi pixels
    };
    // Twips per pixel is 1440 / dpi and the control scale is dpi / 96, so 144 dpi gives 10 and
    // 1.5. The resolution is first held between 48 and 480: 20 counts as 48 and gives 30, 10000
    // counts as 480 and gives 3. Zero, negative and non-finite settings count as 96.
    const Case cases[] = {
        {96, 15, 1},    {192, 7.5, 2}, {144, 10, 1.5}, {120, 12, 1.25}, {288, 5, 3},
        {72, 20, 0.75}, {48, 30, 0.5}, {480, 3, 5},    {20, 30, 0.5}, // below the lowest taken: the
                                                                      // lowest
        {10000, 3, 5}, // above the highest: the highest
        {0, 15, 1},    // no setting
        {-1, 15, 1},   // "unset", as GTK reports it
        {kNaN, 15, 1},  {kInf, 15, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TwipsPerPixelForDpi(c.dpi), c.twips_per_pixel) << c.dpi << " dpi";
        EXPECT_EQ(ControlPixelScale(c.dpi), c.control_scale) << c.dpi << " dpi";
    }
    // At 96 dpi exactly the classic 15, so that every layout stays as it was.
    EXPECT_EQ(TwipsPerPixelForDpi(96), kTwipsPerPixel);
}

TEST(Units, LayoutAtTheScreensResolutionRoundsAsAt96) {
    struct Case {
        double twips;
        double dpi;
        int pixels;
    };
    // At 192 dpi a pixel is 7.5 twips, so 11.25 and 18.75 are the halves 1.5 and 2.5, and both
    // give 2. At 144 dpi it is 10 twips: 915 gives 91.5 and goes up to 92, 885 gives 88.5 and goes
    // down to 88.
    const Case cases[] = {
        {915, 96, 61},   {915, 192, 122},    {900, 192, 120},
        {795, 192, 106}, {10980, 192, 1464}, {3.75, 192, 0}, // 0.5
        {11.25, 192, 2},                                     // 1.5
        {18.75, 192, 2},                                     // 2.5
        {915, 144, 92},                                      // 91.5
        {885, 144, 88},                                      // 88.5
        {-45, 192, -6},  {-45, 96, -3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TwipsToPixels(c.twips, TwipsPerPixelForDpi(c.dpi)), c.pixels)
            << c.twips << " twips at " << c.dpi << " dpi";
    }
    // Twips read back from pixels at the same resolution land where they were laid out.
    for (int px : {0, 1, 61, 122, 1464})
        EXPECT_EQ(
            TwipsToPixels(PixelsToTwips(px, TwipsPerPixelForDpi(192)), TwipsPerPixelForDpi(192)),
            px);
}

TEST(Units, ImagesAreKeptAtTheNextWholeDensityUp) {
    struct Case {
        double density;
        int scale;
    };
    // Densities below 1 and non-finite ones give 1, so infinity does not reach the cap although
    // 1e9 does. A tiny excess over a whole number is ignored, but 2.01 already needs 3.
    const Case cases[] = {
        {1, 1},
        {0.5, 1},
        {0, 1},
        {-3, 1},
        {kNaN, 1},
        {kInf, 1},
        {1.25, 2},
        {1.5, 2},
        {2, 2},
        {2.0000001, 2}, // a product's rounding is not a pixel more
        {2.01, 3},
        {4, 4},
        {7.9, 8},
        {8, 8},
        {9, kMaxDeviceScale},
        {1e9, kMaxDeviceScale},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceScaleFor(c.density), c.scale) << c.density;
    // The screen's resolution times the window's scale factor.
    EXPECT_EQ(DeviceScaleFor(ControlPixelScale(192) * 2), 4);
    // 144 / 96 is 1.5, which goes up to 2.
    EXPECT_EQ(DeviceScaleFor(ControlPixelScale(144) * 1), 2);
    EXPECT_EQ(DeviceScaleFor(ControlPixelScale(96) * 2), 2);
}

TEST(Units, PixelsToTwipsMultipliesExactly) {
    EXPECT_EQ(PixelsToTwips(61), 915.0f);
    EXPECT_EQ(PixelsToTwips(-3), -45.0f);
    EXPECT_EQ(PixelsToTwips(0.5), 7.5f);
    EXPECT_EQ(PixelsToTwips(2.5, 12), 30.0f);
    // Whole pixels must survive the trip to twips and back, negative ones included, or a position
    // would drift each time it is read and set again.
    for (int px : {-1000, -1, 0, 1, 7, 61, 1000}) {
        EXPECT_EQ(TwipsToPixels(PixelsToTwips(px)), px) << px;
    }
}

TEST(Units, TwipsAndHimetric) {
    struct Case {
        double twips;
        std::optional<std::int32_t> himetric;
    };
    // An inch is 1440 twips or 2540 himetric, so the factor is 2540 / 1440. Unlike the pixel
    // conversion, a result past 32 bits is nullopt, not a clamped value: 1.2e9 twips gives
    // 2116666667, which still fits, while 1.3e9 gives about 2.29e9, which does not.
    const Case cases[] = {
        {0, 0},
        {1440, 2540},
        {915, 1614}, // 1613.99
        {-915, -1614},
        {0.28, 0}, // 0.49
        {0.29, 1}, // 0.51
        {-0.29, -1},
        {1.3e9, std::nullopt}, // past 32 bits
        {-1.3e9, std::nullopt},
        {1.2e9, 2116666667},
        {kNaN, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TwipsToHimetric(c.twips), c.himetric) << c.twips << " twips";
    }
    EXPECT_EQ(HimetricToTwips(2540), 1440.0f);
    EXPECT_EQ(HimetricToTwips(-2540), -1440.0f);
    // 1614 came from rounding 915 twips, so the way back gives slightly more than 915: a himetric
    // round trip is not exact.
    EXPECT_FLOAT_EQ(HimetricToTwips(1614), 915.0236f);
    EXPECT_EQ(HimetricToTwips(0), 0.0f);
}

TEST(Units, PictureSizeFromPixelsRoundsHalvesAwayFromZero) {
    struct Case {
        int pixels;
        std::int32_t himetric;
    };
    // The factor is 2540 / 96. The 36-pixel case separates the rules, since 952.5 would go to 952
    // if halves went to even, and -36 shows that a negative half moves away from zero, to -953 and
    // not -952.
    const Case cases[] = {
        {0, 0},      {96, 2540}, {32, 847}, // 846.67
        {154, 4075},                        // 4074.58
        {12, 318},                          // 317.5
        {36, 953},                          // 952.5: up, not to even
        {-36, -953},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PixelsToHimetric(c.pixels), c.himetric) << c.pixels << " px";
    }
}

} // namespace
} // namespace vellumo

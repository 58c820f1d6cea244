#pragma once
// Screen units. Geometry crosses the program in twips (1/1440 inch); the screen is taken
// at 96 dots per inch, so one pixel is 15 twips. Stored sizes (a control's extent, a
// picture's physical size) are in HIMETRIC (1/100 mm, 2540 per inch).
//
// One rounding rule for every conversion to a whole number: to the nearest, halves to
// even (1.5 -> 2, 2.5 -> 2, -0.5 -> 0). The one exception is a picture's size from its
// pixels, see PixelsToHimetric.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace vellumo {

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kTwipsPerInch = 1440;
inline constexpr int kPixelsPerInch = kTwipsPerInch / kTwipsPerPixel;
inline constexpr int kHimetricPerInch = 2540;

// To the nearest whole number, halves to even; values past the int range saturate and
// an infinity or NaN gives 0, so no input is undefined behaviour.
inline int RoundHalfEven(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // nearbyint follows the rounding mode; the program only ever uses the default one,
    // round-to-nearest-even.
    const double r = std::nearbyint(value);
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (r <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(r);
}

// A position in pixels. twips_per_pixel is the container's scale where it has its own
// (a host may report another); everywhere else the screen's.
inline int TwipsToPixels(double twips, double twips_per_pixel = kTwipsPerPixel) {
    return RoundHalfEven(twips / twips_per_pixel);
}
// A size in pixels: as TwipsToPixels, never below 0; a quotient that is not finite (an
// endless extent, or no twips per pixel) gives 0.
inline int PixelsFromTwips(double twips, double twips_per_pixel = kTwipsPerPixel) {
    const int pixels = TwipsToPixels(twips, twips_per_pixel);
    return pixels < 0 ? 0 : pixels;
}
// Multiplied in double and kept as single precision (twips are floats).
inline float PixelsToTwips(double pixels, double twips_per_pixel = kTwipsPerPixel) {
    return static_cast<float>(pixels * twips_per_pixel);
}

// An extent in whole HIMETRIC units; nullopt when it does not fit 32 bits (or is NaN).
inline std::optional<std::int32_t> TwipsToHimetric(double twips) {
    const double h = std::nearbyint(twips * kHimetricPerInch / kTwipsPerInch);
    if (!(h >= std::numeric_limits<std::int32_t>::min() &&
          h <= std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(h);
}
inline float HimetricToTwips(std::int32_t himetric) {
    return static_cast<float>(himetric * static_cast<double>(kTwipsPerInch) / kHimetricPerInch);
}

// The size of a picture that states none, from its pixels at 96 dots per inch. Halves go
// away from zero here (a 36-pixel picture measures 953, not 952), as picture objects
// have always reported it.
inline std::int32_t PixelsToHimetric(int pixels) {
    return static_cast<std::int32_t>(
        std::lround(pixels * static_cast<double>(kHimetricPerInch) / kPixelsPerInch));
}

} // namespace vellumo

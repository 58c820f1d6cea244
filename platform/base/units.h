#pragma once
// Screen units. Geometry crosses the program in twips (1/1440 inch). A screen of 96 dots
// per inch has 15 twips to the pixel; a screen's own resolution gives its own (1440 / dpi,
// 7.5 at 192 dpi), and the windows are laid out at it. The button control's pixels are
// always those of 96 dots per inch: its drawing rules are written in them, and its host
// shows each at the screen's density. Stored sizes (a control's extent, a picture's
// physical size) are in HIMETRIC (1/100 mm, 2540 per inch).
//
// One rounding rule for every conversion to a whole number: to the nearest, halves to
// even (1.5 -> 2, 2.5 -> 2, -0.5 -> 0). The one exception is a picture's size from its
// pixels, see PixelsToHimetric.

#include <algorithm>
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

// The resolutions the windows are laid out at: what a screen reports outside these is
// taken as the nearest of them (a broken setting must not make every control vanish or
// fill the screen).
inline constexpr double kMinScreenDpi = 48;
inline constexpr double kMaxScreenDpi = 480;
// The finest drawing a control's image takes, in device pixels per control pixel.
inline constexpr int kMaxDeviceScale = 8;

// The screen's dpi as the windows use it: within the bounds above; not finite or not
// positive (no setting) is 96.
inline double ScreenDpiFrom(double dpi) {
    if (!std::isfinite(dpi) || dpi <= 0) {
        return kPixelsPerInch;
    }
    return std::clamp(dpi, kMinScreenDpi, kMaxScreenDpi);
}
// Twips per screen pixel at a resolution: 1440 / dpi (15 at 96, 7.5 at 192).
inline double TwipsPerPixelForDpi(double dpi) {
    return kTwipsPerInch / ScreenDpiFrom(dpi);
}
// How many screen pixels one of the control's pixels spans at a resolution (1 at 96 dpi,
// 2 at 192, 1.5 at 144).
inline double ControlPixelScale(double dpi) {
    return ScreenDpiFrom(dpi) / kPixelsPerInch;
}
// The whole number of device pixels per control pixel that a control's image is drawn
// at, for a density of `density` device pixels per control pixel (the control scale
// times the window's scale factor): the next whole number up, so that the image is never
// enlarged, only reduced (1.5 draws at 2 and is shown at three quarters). 1 for anything
// not above 1 or not finite, at most kMaxDeviceScale. A hair above a whole number, as
// floating point leaves a product, counts as that number.
inline int DeviceScaleFor(double density) {
    if (!std::isfinite(density) || density <= 1) {
        return 1;
    }
    const double up = std::ceil(density - 1e-6);
    return up >= kMaxDeviceScale ? kMaxDeviceScale : static_cast<int>(up);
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

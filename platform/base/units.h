#pragma once
// Screen units. Geometry crosses the program in twips (1/1440 inch); the screen is taken
// at 96 dots per inch, so one pixel is 15 twips. Pixel positions are whole numbers,
// reached by rounding to the nearest with halves to even, everywhere alike.

#include <cmath>

namespace vellumo {

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kTwipsPerInch = 1440;
inline constexpr int kPixelsPerInch = kTwipsPerInch / kTwipsPerPixel;

// nearbyint follows the rounding mode; the program only ever uses the default one,
// round-to-nearest-even.
inline int TwipsToPixels(float twips) {
    return static_cast<int>(std::nearbyint(twips / static_cast<float>(kTwipsPerPixel)));
}
inline float PixelsToTwips(int pixels) {
    return static_cast<float>(pixels) * static_cast<float>(kTwipsPerPixel);
}

} // namespace vellumo

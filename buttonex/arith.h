#pragma once
// The two conversions every layout and drawing step of the button uses: a real becomes
// an integer by rounding to the nearest, halves to even, and the layout's integer
// division truncates toward zero. Use these rather than casts, so that every call site
// rounds the same way.

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/error.h"

namespace vellumo {

// Nearest 32-bit integer, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). A value that
// does not fit (or NaN) throws Error(Overflow), as an out-of-range conversion does.
inline std::int32_t ToInt32(double value) {
    // nearbyint honours the rounding mode; the default mode (and the only one this
    // program uses) is round-to-nearest-even.
    const double rounded = std::nearbyint(value);
    if (!(rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
        throw Error(ErrorCode::Overflow, "value does not fit a 32-bit integer");
    }
    return static_cast<std::int32_t>(rounded);
}

// A drawing position as a 32-bit pixel coordinate. Offsets may be any 32-bit value, so a
// sum can leave the 32-bit range; what lies there is far off the surface either way, and
// saturating keeps the redraw from failing over it.
inline std::int32_t PixelCoordinate(double value) {
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return ToInt32(value < lo ? lo : value > hi ? hi : value);
}

// A 32-bit value narrowed to 16 bits; outside -32768..32767 throws Error(Overflow).
inline std::int16_t ToInt16(std::int64_t value) {
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        throw Error(ErrorCode::Overflow, "value does not fit a 16-bit integer");
    }
    return static_cast<std::int16_t>(value);
}

// Integer division truncating toward zero (-7 \ 2 = -3). Division by zero throws
// Error(InvalidValue) instead of being undefined.
inline std::int32_t IntDiv(std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0) {
        throw Error(ErrorCode::InvalidValue, "division by zero");
    }
    // The one quotient that does not fit: INT32_MIN / -1.
    if (numerator == std::numeric_limits<std::int32_t>::min() && denominator == -1) {
        throw Error(ErrorCode::Overflow, "quotient does not fit a 32-bit integer");
    }
    return numerator / denominator; // C++ division already truncates toward zero
}

} // namespace vellumo

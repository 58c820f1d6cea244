/*
 * Resamples an RGBA image in two passes, across the rows and then down the columns. A weight table
 * built once per axis says which source pixels feed each output pixel and by how much. Colours
 * stay multiplied by alpha, as doubles, through both passes; only at the end are they divided by
 * alpha and rounded to bytes, so rounding errors do not build up between passes.
 */
#include "book/icon_scale.h"

#include <algorithm>
#include <cmath>

namespace vellumo {
namespace {

// The filter's weight at distance x: 8/9 at 0, 1/18 at 1 and nothing from 2 on. It dips below zero
// between 1 and 2, which keeps edges crisp but lets sums overshoot the 0..1 range.
double Mitchell(double x) {
    constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
    x = std::fabs(x);
    if (x < 1) {
        return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) /
               6;
    }
    if (x < 2) {
        return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x +
                (8 * B + 24 * C)) /
               6;
    }
    return 0;
}

// weights[k] belongs to source pixel from + k.
struct Tap {
    std::uint32_t from = 0;
    std::vector<double> weights;
};

// For each of `to` output positions, the source positions it draws on and their weights
// (summing to 1), edges clamped.
std::vector<Tap> Taps(std::uint32_t from, std::uint32_t to) {
    const double scale = static_cast<double>(from) / to;
    // Shrinking 256 to 64 gives a scale of 4 and a support of 8, so output 0, centred at 1.5,
    // draws on positions -6 to 9. Enlarging keeps the filter at its own width.
    const double widen = std::max(1.0, scale);
    const double support = 2 * widen;
    std::vector<Tap> taps(to);
    for (std::uint32_t o = 0; o < to; ++o) {
        // Pixels are matched by their centres, hence the halves; without them the result would
        // shift towards one corner.
        const double centre = (o + 0.5) * scale - 0.5;
        const auto first = static_cast<std::int64_t>(std::ceil(centre - support));
        const auto last = static_cast<std::int64_t>(std::floor(centre + support));
        std::vector<double> w(static_cast<std::size_t>(last - first + 1), 0.0);
        double sum = 0;
        for (std::int64_t i = first; i <= last; ++i) {
            const double k = Mitchell((static_cast<double>(i) - centre) / widen);
            w[static_cast<std::size_t>(i - first)] = k;
            sum += k;
        }
        // Fold the taps beyond the edges onto the edge pixels.
        Tap& t = taps[o];
        const auto lo = static_cast<std::uint32_t>(std::clamp<std::int64_t>(first, 0, from - 1));
        const auto hi = static_cast<std::uint32_t>(std::clamp<std::int64_t>(last, 0, from - 1));
        t.from = lo;
        t.weights.assign(hi - lo + 1, 0.0);
        for (std::int64_t i = first; i <= last; ++i) {
            const auto at = static_cast<std::uint32_t>(std::clamp<std::int64_t>(i, 0, from - 1));
            // Several positions can clamp to one edge pixel, so weights are added up. Dividing by
            // the sum keeps a flat colour unchanged.
            t.weights[at - lo] += w[static_cast<std::size_t>(i - first)] / sum;
        }
    }
    return taps;
}

} // namespace

RgbaImage ScaleRgba(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
    RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    // Zero sizes or too few pixels yield a fully transparent image of the requested size. This
    // must precede Taps, which divides by the output size and uses from - 1.
    if (image.width == 0 || image.height == 0 || width == 0 || height == 0 ||
        image.pixels.size() < std::size_t{image.width} * image.height * 4) {
        return out;
    }
    // Premultiplied, in 0..1.
    const std::size_t in_w = image.width, in_h = image.height;
    std::vector<double> src(in_w * in_h * 4);
    for (std::size_t i = 0; i < in_w * in_h; ++i) {
        const double a = image.pixels[4 * i + 3] / 255.0;
        for (std::size_t c = 0; c < 3; ++c) {
            src[4 * i + c] = image.pixels[4 * i + c] / 255.0 * a;
        }
        src[4 * i + 3] = a;
    }
    const std::vector<Tap> across = Taps(image.width, width);
    const std::vector<Tap> down = Taps(image.height, height);
    std::vector<double> rows(std::size_t{width} * in_h * 4, 0.0); // scaled across
    for (std::size_t y = 0; y < in_h; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const Tap& t = across[x];
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const double* p = &src[(y * in_w + t.from + k) * 4];
                double* q = &rows[(y * width + x) * 4];
                for (std::size_t c = 0; c < 4; ++c) {
                    q[c] += t.weights[k] * p[c];
                }
            }
        }
    }
    for (std::size_t y = 0; y < height; ++y) {
        const Tap& t = down[y];
        for (std::size_t x = 0; x < width; ++x) {
            double v[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                // The intermediate image already has the output width but still the source height,
                // so its rows are width pixels apart.
                const double* p = &rows[((t.from + k) * width + x) * 4];
                for (std::size_t c = 0; c < 4; ++c) {
                    v[c] += t.weights[k] * p[c];
                }
            }
            const double a = std::clamp(v[3], 0.0, 1.0);
            std::uint8_t* q = &out.pixels[(y * width + x) * 4];
            for (std::size_t c = 0; c < 3; ++c) {
                // Clamping absorbs the filter's overshoot, and a fully transparent pixel becomes
                // black instead of dividing by zero.
                const double straight = a > 0 ? std::clamp(v[c] / a, 0.0, 1.0) : 0.0;
                q[c] = static_cast<std::uint8_t>(std::lround(straight * 255));
            }
            q[3] = static_cast<std::uint8_t>(std::lround(a * 255));
        }
    }
    return out;
}

} // namespace vellumo

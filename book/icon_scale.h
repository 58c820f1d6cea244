#pragma once
// Scaling icon artwork to the sizes desktops ask for, in plain C++ so that bookpack (which
// links no toolkit) and the reader's --install make the same files: docks draw a 48- or
// 64-pixel icon, and one stretched from 32 pixels by the desktop looks blurred and late.

#include <cstdint>
#include <vector>

namespace vellumo {

struct RgbaImage {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // R, G, B, A (straight alpha), rows top to bottom
};

// The image resampled to width x height with a Mitchell-Netravali filter (B = C = 1/3),
// widened to the source's pixels when shrinking so that every source pixel counts, on
// premultiplied alpha so that transparent pixels lend no colour to their neighbours.
RgbaImage ScaleRgba(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

} // namespace vellumo

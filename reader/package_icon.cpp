#include "reader/package_icon.h"

#include <array>
#include <cstring>

namespace vellumo {

namespace {

std::uint32_t Read32(Bytes b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint32_t ReadBig32(Bytes b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// An icon directory entry keeps sizes in one byte, 0 standing for 256.
std::uint8_t DirectorySize(std::uint32_t pixels) {
    return pixels >= 256 ? 0 : static_cast<std::uint8_t>(pixels);
}

} // namespace

std::vector<std::uint8_t> IconFileFromImage(Bytes image) {
    constexpr std::array<std::uint8_t, 8> png_signature = {0x89, 'P',  'N',  'G',
                                                           0x0D, 0x0A, 0x1A, 0x0A};
    std::uint32_t width = 0, height = 0, bit_count = 0;
    if (image.size() >= 24 && std::memcmp(image.data(), png_signature.data(), 8) == 0) {
        // IHDR is the first chunk: length, "IHDR", width, height (big-endian).
        width = ReadBig32(image, 16);
        height = ReadBig32(image, 20);
        bit_count = 32;
    } else if (image.size() >= 40 && Read32(image, 0) >= 40) {
        // BITMAPINFOHEADER: the height counts the XOR and AND masks together.
        width = Read32(image, 4);
        height = Read32(image, 8) / 2;
        bit_count = static_cast<std::uint32_t>(image[14]) | static_cast<std::uint32_t>(image[15])
                                                                << 8;
        if (Read32(image, 0) > image.size())
            return {};
    } else {
        return {};
    }
    if (width == 0 || height == 0 || width > 0x10000 || height > 0x10000)
        return {};

    std::vector<std::uint8_t> out;
    out.reserve(22 + image.size());
    Put16(out, 0); // reserved
    Put16(out, 1); // icon
    Put16(out, 1); // one image
    out.push_back(DirectorySize(width));
    out.push_back(DirectorySize(height));
    out.push_back(0); // palette size: taken from the image
    out.push_back(0); // reserved
    Put16(out, 1);    // planes
    Put16(out, bit_count);
    Put32(out, static_cast<std::uint32_t>(image.size()));
    Put32(out, 22); // the image follows the one entry
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

} // namespace vellumo

#include "book/package_icon.h"

#include <array>
#include <cstring>

#include "platform/base/bytes.h"

namespace vellumo {

namespace {

// An icon directory entry keeps sizes in one byte, 0 standing for 256.
std::uint8_t DirectorySize(std::uint32_t pixels) {
    return pixels >= 256 ? 0 : static_cast<std::uint8_t>(pixels);
}

} // namespace

std::vector<std::uint8_t> IconFileFromImage(Bytes image) {
    constexpr std::array<std::uint8_t, 8> png_signature = {0x89, 'P',  'N',  'G',
                                                           0x0D, 0x0A, 0x1A, 0x0A};
    const LeReader in(image);
    std::uint32_t width = 0, height = 0, bit_count = 0;
    if (image.size() >= 24 && std::memcmp(image.data(), png_signature.data(), 8) == 0) {
        // IHDR is the first chunk: length, "IHDR", width, height (big-endian).
        width = *in.be32(16);
        height = *in.be32(20);
        bit_count = 32;
    } else if (image.size() >= 40 && *in.u32(0) >= 40) {
        // BITMAPINFOHEADER: the height counts the XOR and AND masks together.
        width = *in.u32(4);
        height = *in.u32(8) / 2;
        bit_count = *in.u16(14);
        if (*in.u32(0) > image.size())
            return {};
    } else {
        return {};
    }
    if (width == 0 || height == 0 || width > 0x10000 || height > 0x10000)
        return {};

    std::vector<std::uint8_t> out;
    out.reserve(22 + image.size());
    LeWriter w(out);
    w.u16(0); // reserved
    w.u16(1); // icon
    w.u16(1); // one image
    w.u8(DirectorySize(width));
    w.u8(DirectorySize(height));
    w.u8(0);  // palette size: taken from the image
    w.u8(0);  // reserved
    w.u16(1); // planes
    w.u16(static_cast<std::uint16_t>(bit_count));
    w.u32(static_cast<std::uint32_t>(image.size()));
    w.u32(22); // the image follows the one entry
    w.bytes(image);
    return out;
}

} // namespace vellumo

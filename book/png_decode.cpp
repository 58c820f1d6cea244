#include "book/png_decode.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <zlib.h>

namespace vellumo {
namespace {

constexpr std::uint32_t kMaxSide = 1024;
constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The image data, inflated by zlib into exactly `expected` bytes: a stream that would give
// more, or less, or fails its checksum, is refused, so a small icon never grows large.
bool Inflate(Bytes stream, std::vector<std::uint8_t>& out, std::size_t expected) {
    if (stream.size() > std::numeric_limits<uInt>::max() ||
        expected > std::numeric_limits<uInt>::max()) {
        return false;
    }
    out.assign(expected, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return false;
    }
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(expected);
    const int status = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return status == Z_STREAM_END && z.avail_out == 0;
}

std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

} // namespace

std::optional<RgbaImage> DecodePng(Bytes png) {
    if (png.size() < 8 || std::memcmp(png.data(), kSignature.data(), 8) != 0) {
        return std::nullopt;
    }
    std::uint32_t width = 0, height = 0;
    std::uint8_t depth = 0, colour = 0;
    std::vector<std::uint8_t> idat, palette, trns;
    bool header = false;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t size = Be32(png.data() + at);
        if (size > png.size() - at - 12) {
            return std::nullopt;
        }
        const std::uint8_t* type = png.data() + at + 4;
        const std::uint8_t* data = png.data() + at + 8;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (size != 13 || data[10] != 0 || data[11] != 0 || data[12] != 0) {
                return std::nullopt; // other compression or filter methods, or interlaced
            }
            width = Be32(data);
            height = Be32(data + 4);
            depth = data[8];
            colour = data[9];
            header = true;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            palette.assign(data, data + size);
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            trns.assign(data, data + size);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            idat.insert(idat.end(), data, data + size);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + size;
    }
    if (!header || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        return std::nullopt;
    }
    std::size_t channels = 0;
    switch (colour) {
    case 0:
        channels = 1;
        break;
    case 2:
        channels = 3;
        break;
    case 3:
        channels = 1;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return std::nullopt;
    }
    const bool ok_depth =
        colour == 3 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8) : depth == 8;
    if (!ok_depth || (colour == 3 && (palette.empty() || palette.size() % 3 != 0))) {
        return std::nullopt;
    }
    const std::size_t stride = (std::size_t{width} * channels * depth + 7) / 8;
    const std::size_t expected = (stride + 1) * height;
    std::vector<std::uint8_t> raw;
    if (!Inflate(Bytes(idat), raw, expected)) {
        return std::nullopt;
    }
    // Undo the row filters in place; bpp is the filter's byte distance (1 below 8 bits).
    const std::size_t bpp = std::max<std::size_t>(1, channels * depth / 8);
    std::vector<std::uint8_t> previous(stride, 0);
    std::vector<std::uint8_t> rows(stride * height);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t* in = &raw[y * (stride + 1) + 1];
        std::uint8_t* row = &rows[y * stride];
        for (std::size_t x = 0; x < stride; ++x) {
            const int a = x >= bpp ? row[x - bpp] : 0;
            const int b = previous[x];
            const int c = x >= bpp ? previous[x - bpp] : 0;
            int v = in[x];
            switch (filter) {
            case 0:
                break;
            case 1:
                v += a;
                break;
            case 2:
                v += b;
                break;
            case 3:
                v += (a + b) / 2;
                break;
            case 4:
                v += Paeth(a, b, c);
                break;
            default:
                return std::nullopt;
            }
            row[x] = static_cast<std::uint8_t>(v);
        }
        std::memcpy(previous.data(), row, stride);
    }
    RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = &rows[y * stride];
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t* px = &out.pixels[(y * width + x) * 4];
            if (colour == 3) {
                const std::size_t bit = x * depth;
                const std::size_t index =
                    (row[bit / 8] >> (8 - depth - bit % 8)) & ((1U << depth) - 1);
                if (3 * index + 2 >= palette.size()) {
                    return std::nullopt;
                }
                px[0] = palette[3 * index];
                px[1] = palette[3 * index + 1];
                px[2] = palette[3 * index + 2];
                px[3] = index < trns.size() ? trns[index] : 255;
            } else {
                const std::uint8_t* p = row + x * channels;
                const bool grey = channels <= 2;
                px[0] = p[0];
                px[1] = grey ? p[0] : p[1];
                px[2] = grey ? p[0] : p[2];
                px[3] = channels == 2 ? p[1] : channels == 4 ? p[3] : 255;
            }
        }
    }
    return out;
}

} // namespace vellumo

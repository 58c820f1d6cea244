#include "book/png_decode.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vellumo {
namespace {

constexpr std::uint32_t kMaxSide = 1024;
constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// ---- inflate (RFC 1951), after the canonical-code decoding of zlib's puff ---------------

class Bits {
public:
    explicit Bits(Bytes in) : in_(in) {}
    // `need` bits (up to 16), least significant first; sets failed() past the end.
    std::uint32_t take(int need) {
        while (count_ < need) {
            if (at_ >= in_.size()) {
                failed_ = true;
                return 0;
            }
            buffer_ |= std::uint32_t{in_[at_++]} << count_;
            count_ += 8;
        }
        const std::uint32_t v = buffer_ & ((1U << need) - 1);
        buffer_ >>= need;
        count_ -= need;
        return v;
    }
    void align() {
        buffer_ = 0;
        count_ = 0;
    }
    std::optional<std::uint8_t> byte() {
        if (at_ >= in_.size()) {
            failed_ = true;
            return std::nullopt;
        }
        return in_[at_++];
    }
    bool failed() const { return failed_; }

private:
    Bytes in_;
    std::size_t at_ = 0;
    std::uint32_t buffer_ = 0;
    int count_ = 0;
    bool failed_ = false;
};

struct Huffman {
    std::array<std::uint16_t, 16> count{};
    std::array<std::uint16_t, 320> symbol{};
};

// False for an over-subscribed set of lengths (an incomplete one is allowed, as for a
// single distance code).
bool Build(Huffman& h, const std::uint8_t* lengths, int n) {
    h.count.fill(0);
    for (int i = 0; i < n; ++i) {
        ++h.count[lengths[i]];
    }
    if (h.count[0] == n) {
        return true;
    }
    int left = 1;
    for (int len = 1; len < 16; ++len) {
        left = (left << 1) - h.count[static_cast<std::size_t>(len)];
        if (left < 0) {
            return false;
        }
    }
    std::array<std::uint16_t, 16> offsets{};
    for (std::size_t len = 1; len < 15; ++len) {
        offsets[len + 1] = static_cast<std::uint16_t>(offsets[len] + h.count[len]);
    }
    for (int i = 0; i < n; ++i) {
        if (lengths[i] != 0) {
            h.symbol[offsets[lengths[i]]++] = static_cast<std::uint16_t>(i);
        }
    }
    return true;
}

int Decode(Bits& in, const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (std::size_t len = 1; len < 16; ++len) {
        code |= static_cast<int>(in.take(1));
        if (in.failed()) {
            return -1;
        }
        const int count = h.count[len];
        if (code - count < first) {
            return h.symbol[static_cast<std::size_t>(index + (code - first))];
        }
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    return -1;
}

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                     4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                     9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool Codes(Bits& in, std::vector<std::uint8_t>& out, std::size_t limit, const Huffman& lengths,
           const Huffman& distances) {
    for (;;) {
        int symbol = Decode(in, lengths);
        if (symbol < 0) {
            return false;
        }
        if (symbol < 256) {
            if (out.size() >= limit) {
                return false;
            }
            out.push_back(static_cast<std::uint8_t>(symbol));
        } else if (symbol == 256) {
            return true;
        } else {
            symbol -= 257;
            if (symbol >= 29) {
                return false;
            }
            const std::size_t length = kLengthBase[static_cast<std::size_t>(symbol)] +
                                       in.take(kLengthExtra[static_cast<std::size_t>(symbol)]);
            const int d = Decode(in, distances);
            if (d < 0 || d >= 30) {
                return false;
            }
            const std::size_t distance = kDistBase[static_cast<std::size_t>(d)] +
                                         in.take(kDistExtra[static_cast<std::size_t>(d)]);
            if (in.failed() || distance > out.size() || out.size() + length > limit) {
                return false;
            }
            const std::size_t from = out.size() - distance;
            for (std::size_t i = 0; i < length; ++i) {
                out.push_back(out[from + i]);
            }
        }
    }
}

bool Inflate(Bytes in_bytes, std::vector<std::uint8_t>& out, std::size_t limit) {
    Bits in(in_bytes);
    for (bool last = false; !last;) {
        last = in.take(1) != 0;
        const std::uint32_t type = in.take(2);
        if (in.failed()) {
            return false;
        }
        if (type == 0) {
            in.align();
            std::uint32_t len = 0, nlen = 0;
            for (int i = 0; i < 2; ++i) {
                len |= std::uint32_t{in.byte().value_or(0)} << (8 * i);
            }
            for (int i = 0; i < 2; ++i) {
                nlen |= std::uint32_t{in.byte().value_or(0)} << (8 * i);
            }
            if (in.failed() || len != (~nlen & 0xFFFF) || out.size() + len > limit) {
                return false;
            }
            for (std::uint32_t i = 0; i < len; ++i) {
                const auto b = in.byte();
                if (!b) {
                    return false;
                }
                out.push_back(*b);
            }
        } else if (type == 1) {
            static const auto fixed = [] {
                std::array<std::uint8_t, 320> l{};
                for (int i = 0; i < 288; ++i) {
                    l[static_cast<std::size_t>(i)] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
                }
                std::pair<Huffman, Huffman> h;
                Build(h.first, l.data(), 288);
                for (std::size_t i = 0; i < 30; ++i) {
                    l[i] = 5;
                }
                Build(h.second, l.data(), 30);
                return h;
            }();
            if (!Codes(in, out, limit, fixed.first, fixed.second)) {
                return false;
            }
        } else if (type == 2) {
            const int nlen = static_cast<int>(in.take(5)) + 257;
            const int ndist = static_cast<int>(in.take(5)) + 1;
            const int ncode = static_cast<int>(in.take(4)) + 4;
            if (in.failed() || nlen > 286 || ndist > 30) {
                return false;
            }
            static constexpr std::array<std::uint8_t, 19> kOrder = {
                16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
            std::array<std::uint8_t, 320> l{};
            for (int i = 0; i < ncode; ++i) {
                l[kOrder[static_cast<std::size_t>(i)]] = static_cast<std::uint8_t>(in.take(3));
            }
            Huffman code_lengths;
            if (in.failed() || !Build(code_lengths, l.data(), 19)) {
                return false;
            }
            l.fill(0);
            for (int i = 0; i < nlen + ndist;) {
                const int symbol = Decode(in, code_lengths);
                if (symbol < 0) {
                    return false;
                }
                if (symbol < 16) {
                    l[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(symbol);
                    continue;
                }
                std::uint8_t value = 0;
                int repeat = 0;
                if (symbol == 16) {
                    if (i == 0) {
                        return false;
                    }
                    value = l[static_cast<std::size_t>(i - 1)];
                    repeat = 3 + static_cast<int>(in.take(2));
                } else if (symbol == 17) {
                    repeat = 3 + static_cast<int>(in.take(3));
                } else {
                    repeat = 11 + static_cast<int>(in.take(7));
                }
                if (in.failed() || i + repeat > nlen + ndist) {
                    return false;
                }
                while (repeat-- > 0) {
                    l[static_cast<std::size_t>(i++)] = value;
                }
            }
            Huffman lengths, distances;
            if (l[256] == 0 || !Build(lengths, l.data(), nlen) ||
                !Build(distances, l.data() + nlen, ndist) ||
                !Codes(in, out, limit, lengths, distances)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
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
    // The zlib stream: a two-byte header (deflate, no preset dictionary), the data, and a
    // checksum that the row filters below would catch the damage of anyway.
    if (idat.size() < 2 || (idat[0] & 0x0F) != 8 || (idat[1] & 0x20) != 0 ||
        ((idat[0] << 8) | idat[1]) % 31 != 0) {
        return std::nullopt;
    }
    const std::size_t stride = (std::size_t{width} * channels * depth + 7) / 8;
    const std::size_t expected = (stride + 1) * height;
    std::vector<std::uint8_t> raw;
    raw.reserve(expected);
    if (!Inflate(Bytes(idat).subspan(2), raw, expected) || raw.size() != expected) {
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

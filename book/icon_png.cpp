/*
 * Turns icon images into PNG files and fills out the set of sizes a desktop asks for. Images are
 * gathered as views into an .ico file or a package's icon group; each is passed through if it is a
 * PNG, or decoded from its DIB and encoded anew, and one square image is kept per size. Results
 * carry decoded pixels beside the PNG bytes where there are any, and missing sizes are scaled from
 * those pixels. An image that cannot be decoded is dropped without failing the rest.
 */
#include "book/icon_png.h"

#include "book/icon_scale.h"
#include "book/png_decode.h"
#include "platform/base/crc32.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace vellumo {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Limits the pixels of a decoded DIB to 1024 * 1024 * 4 bytes, 4 MiB, whatever its header claims.
constexpr std::uint32_t kMaxSide = 1024;

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// The length counts the data alone, but the CRC covers the four type letters as well, so the start
// of its range is noted after the length is written. The array of 5 includes the literal's closing
// NUL, which is not written.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
              const std::vector<std::uint8_t>& data) {
    PutBe32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, Crc32(Bytes(out).subspan(at)));
}

struct Rgba {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

// Computes from the header where the palette, the colour rows and the mask rows lie, checks them
// against the image's size, and turns bottom-up BGR rows into top-down RGBA.
std::optional<Rgba> DecodeDib(Bytes image) {
    const LeReader in(image);
    const auto header = in.u32(0);
    const auto width = in.u32(4);
    const auto twice_height = in.u32(8);
    const auto bits = in.u16(14);
    const auto compression = in.u32(16);
    const auto colours_used = in.u32(32);
    if (!header || *header < 40 || *header > image.size() || !width || !twice_height || !bits ||
        !compression || !colours_used || *compression != 0) {
        return std::nullopt;
    }
    const std::uint32_t w = *width;
    // The stored height counts colour and mask rows together, so a 32-pixel icon says 64. A
    // negative height, read as unsigned, stays far above kMaxSide after halving and is refused
    // below.
    const std::uint32_t h = *twice_height / 2;
    const std::uint32_t bpp = *bits;
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)) {
        return std::nullopt;
    }
    std::size_t palette_size = 0;
    if (bpp <= 8) {
        // Zero colours used means a full palette, 16 entries at 4 bits. More entries than the
        // depth can index is refused.
        palette_size = *colours_used != 0 ? *colours_used : (1U << bpp);
        if (palette_size > (1U << bpp)) {
            return std::nullopt;
        }
    }
    const std::size_t palette_at = *header;
    const std::size_t xor_at = palette_at + 4 * palette_size;
    // Rows are padded to whole 4-byte units: 17 pixels at 24 bits are 408 bits, and (408 + 31) /
    // 32 * 4 = 52 bytes. The mask has one bit per pixel, so its rows there take 4 bytes.
    const std::size_t xor_stride = (static_cast<std::size_t>(w) * bpp + 31) / 32 * 4;
    const std::size_t and_at = xor_at + xor_stride * h;
    const std::size_t and_stride = (static_cast<std::size_t>(w) + 31) / 32 * 4;
    const bool has_mask = and_at + and_stride * h <= image.size();
    // The colour rows end at and_at and the palette lies before them, so this one test covers the
    // reads of both. A missing or short mask is allowed and only clears has_mask.
    if (and_at > image.size()) {
        return std::nullopt;
    }
    Rgba out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    bool any_alpha = false;
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* row = image.data() + xor_at + (h - 1 - y) * xor_stride;
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* px = &out.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            std::uint32_t b = 0, g = 0, r = 0, a = 255;
            if (bpp <= 8) {
                const std::size_t bit = static_cast<std::size_t>(x) * bpp;
                // The leftmost pixel sits in the high bits. At 4 bits, x = 0 shifts by 8 - 4 - 0 =
                // 4 and x = 1 by 8 - 4 - 4 = 0.
                const std::uint32_t index =
                    (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1U << bpp) - 1);
                // A palette may be shorter than the depth allows, so an index past its end fails
                // the whole image rather than reading pixel data as a colour.
                if (index >= palette_size) {
                    return std::nullopt;
                }
                const std::uint8_t* c = image.data() + palette_at + 4 * index;
                b = c[0];
                g = c[1];
                r = c[2];
            } else {
                const std::uint8_t* c = row + static_cast<std::size_t>(x) * (bpp / 8);
                b = c[0];
                g = c[1];
                r = c[2];
                if (bpp == 32) {
                    a = c[3];
                    any_alpha = any_alpha || a != 0;
                }
            }
            px[0] = static_cast<std::uint8_t>(r);
            px[1] = static_cast<std::uint8_t>(g);
            px[2] = static_cast<std::uint8_t>(b);
            px[3] = static_cast<std::uint8_t>(a);
        }
    }
    // A 32-bit image carries its own alpha; any other (or one whose alpha is all zero,
    // as older tools wrote) takes it from the AND mask, 1 being transparent.
    if (bpp != 32 || !any_alpha) {
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint8_t* row = image.data() + and_at + (h - 1 - y) * and_stride;
            for (std::uint32_t x = 0; x < w; ++x) {
                // has_mask comes first so that row is not read when the mask is absent; the image
                // is then fully opaque.
                const bool clear = has_mask && ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
                out.pixels[(static_cast<std::size_t>(y) * w + x) * 4 + 3] = clear ? 0 : 255;
            }
        }
    }
    return out;
}

// The image is a view, so the .ico or package bytes must outlive the candidate. The bits only rank
// images of equal size.
struct Candidate {
    Bytes image;
    std::uint32_t bits = 0;
};

// The map's order by side gives the smallest-first result. Only strictly more bits replace an
// entry, so on a tie the earlier image stays.
std::vector<IconPng> Collect(const std::vector<Candidate>& images) {
    std::map<std::uint32_t, std::pair<std::uint32_t, IconPng>> by_size; // side -> bits, png
    for (const Candidate& c : images) {
        auto png = IconImageToPng(c.image);
        if (!png || png->width != png->height) {
            continue;
        }
        // The PNG is copied in, not moved, because the replacement below may still need it.
        const auto [at, inserted] = by_size.try_emplace(png->width, c.bits, *png);
        if (!inserted && c.bits > at->second.first) {
            at->second = {c.bits, std::move(*png)};
        }
    }
    std::vector<IconPng> out;
    for (auto& [side, entry] : by_size) {
        out.push_back(std::move(entry.second));
    }
    return out;
}

// A PNG has no DIB header to read a depth from, so it ranks as 32 bits, level with a 32-bit DIB.
std::uint32_t BitsOf(Bytes image) {
    if (image.size() >= 8 && std::memcmp(image.data(), kPngSignature.data(), 8) == 0) {
        return 32;
    }
    return LeReader(image).u16(14).value_or(0);
}

} // namespace

// The caller must supply at least width * height * 4 bytes; the size is not checked here.
std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> out(kPngSignature.begin(), kPngSignature.end());
    std::vector<std::uint8_t> ihdr;
    PutBe32(ihdr, width);
    PutBe32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, deflate, no filter, no interlace
    PutChunk(out, "IHDR", ihdr);

    // Each row starts with its filter type, 0 (none).
    std::vector<std::uint8_t> raw;
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    raw.reserve((stride + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + static_cast<std::ptrdiff_t>(y * stride),
                   rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
    }
    std::vector<std::uint8_t> z{0x78, 0x01};
    std::size_t at = 0;
    // A stored block's length field has 16 bits, hence the 65535 limit, and is followed by its
    // complement. A 256-pixel icon has (1024 + 1) * 256 = 262400 raw bytes: four full blocks and a
    // last one of 260. The loop tests at the end so that even empty input gets the final block a
    // deflate stream needs.
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    // The zlib trailer is the Adler-32 of the uncompressed bytes, filter bytes included. Reducing
    // at each step keeps both sums within 16 bits.
    std::uint32_t s1 = 1, s2 = 0;
    for (const std::uint8_t b : raw) {
        s1 = (s1 + b) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    PutBe32(z, (s2 << 16) | s1);
    PutChunk(out, "IDAT", z);
    PutChunk(out, "IEND", {});
    return out;
}

std::optional<IconPng> IconImageToPng(Bytes image) {
    // The 24 bytes reach past the width at 16 and the height at 20, which makes the unchecked
    // reads below valid.
    if (image.size() >= 24 && std::memcmp(image.data(), kPngSignature.data(), 8) == 0) {
        const LeReader in(image);
        // Its pixels too where they can be read, to scale the other sizes from.
        auto decoded = DecodePng(image);
        // Pixels whose size disagrees with the header are discarded. The PNG is still returned for
        // its own size, but with empty rgba it is not used for scaling.
        const bool usable =
            decoded && decoded->width == *in.be32(16) && decoded->height == *in.be32(20);
        return IconPng{*in.be32(16),
                       *in.be32(20),
                       {image.begin(), image.end()},
                       usable ? std::move(decoded->pixels) : std::vector<std::uint8_t>{}};
    }
    auto rgba = DecodeDib(image);
    if (!rgba) {
        return std::nullopt;
    }
    return IconPng{rgba->width, rgba->height, EncodePng(rgba->width, rgba->height, rgba->pixels),
                   std::move(rgba->pixels)};
}

std::vector<IconPng> IconPngsFromIco(Bytes ico) {
    const LeReader in(ico);
    const auto type = in.u16(2);
    const auto count = in.u16(4);
    if (!type || !count || *type != 1) {
        return {};
    }
    std::vector<Candidate> images;
    for (std::size_t i = 0; i < *count; ++i) {
        // The directory is a 6-byte header and 16-byte entries, with the image's size at 8 and its
        // offset at 12. A directory cut short ends the loop, while an image outside the file is
        // merely skipped.
        const std::size_t entry = 6 + 16 * i;
        const auto size = in.u32(entry + 8);
        const auto offset = in.u32(entry + 12);
        if (!size || !offset) {
            break;
        }
        if (const auto image = in.view(*offset, *size)) {
            images.push_back({*image, BitsOf(*image)});
        }
    }
    return Collect(images);
}

std::vector<IconPng> IconPngsFromPackage(const ResourcePackage& package) {
    const ResEntry* group =
        package.find(ResId::number(kResTypeGroupIcon), ResId::number(kResIconGroupName));
    if (group == nullptr) {
        return {};
    }
    const LeReader in(group->data);
    const auto count = in.u16(4);
    std::vector<Candidate> images;
    for (std::size_t i = 0; count && i < *count; ++i) {
        // Group entries take 14 bytes, not 16: they end in a 2-byte resource id where an .ico
        // entry has a 4-byte offset.
        const auto id = in.u16(6 + 14 * i + 12);
        if (!id) {
            break;
        }
        if (const ResEntry* e = package.find(ResId::number(kResTypeIcon), ResId::number(*id))) {
            images.push_back({e->data, BitsOf(e->data)});
        }
    }
    return Collect(images);
}

// An image of the exact size needs only its PNG bytes, but a source for scaling needs decoded
// pixels. With decoded images of 32 and 64, size 48 is shrunk from 64, and 128 is enlarged from
// 64.
std::vector<IconPng> DesktopIconSet(const std::vector<IconPng>& icons) {
    std::vector<IconPng> out;
    for (const std::uint32_t size : kDesktopIconSizes) {
        const auto own = std::find_if(icons.begin(), icons.end(), [&](const IconPng& i) {
            return i.width == size && i.height == size;
        });
        if (own != icons.end()) {
            out.push_back(*own);
            continue;
        }
        // Shrinking loses less than enlarging: the smallest image above the size, else the
        // largest there is.
        const IconPng* above = nullptr;
        const IconPng* largest = nullptr;
        for (const IconPng& i : icons) {
            if (i.rgba.empty() || i.width != i.height) {
                continue;
            }
            if (i.width > size && (above == nullptr || i.width < above->width)) {
                above = &i;
            }
            if (largest == nullptr || i.width > largest->width) {
                largest = &i;
            }
        }
        const IconPng* from = above != nullptr ? above : largest;
        if (from == nullptr) {
            continue;
        }
        RgbaImage scaled = ScaleRgba({from->width, from->height, from->rgba}, size, size);
        out.push_back({size, size, EncodePng(size, size, scaled.pixels), std::move(scaled.pixels)});
    }
    return out;
}

} // namespace vellumo

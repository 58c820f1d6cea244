/*
 * Checks a bare DIB's header, adds up where its pixels start, and writes a 14-byte file header
 * followed by the unchanged bytes. The sums are made in 64 bits, so they cannot wrap before they
 * are compared with the real size.
 */
#include "platform/gtk/dib.h"

#include <limits>

#include "platform/base/bytes.h"

namespace vellumo::gtk {

std::optional<std::vector<std::uint8_t>> BmpFileFromDib(std::span<const std::uint8_t> dib) {
    constexpr std::size_t kFileHeader = 14;
    const LeReader in(dib);
    // Twelve bytes cover the size field at 0 and the core header's depth at 10, so both can be
    // read without testing for a missing value.
    if (dib.size() < 12)
        return std::nullopt;
    const std::uint64_t header = *in.u32(0);
    if (header < 12 || header > dib.size())
        return std::nullopt;

    std::uint64_t palette_entries = 0;
    std::uint64_t entry_size = 4;
    std::uint64_t masks = 0;
    std::uint16_t bit_count = 0;
    if (header == 12) {
        // BITMAPCOREHEADER: 3-byte colour table entries, always full for <= 8 bits.
        bit_count = *in.u16(10);
        entry_size = 3;
        if (bit_count <= 8)
            palette_entries = 1ull << bit_count;
    } else {
        if (header < 40)
            return std::nullopt;
        // A header of 40 bytes or more lies inside the DIB, as checked above.
        bit_count = *in.u16(14);
        const std::uint32_t compression = *in.u32(16);
        const std::uint32_t used = *in.u32(32);
        // A stated count wins over the depth: 8 bits with 16 used gives 16 entries, with 0 used
        // 256.
        if (used != 0)
            palette_entries = used;
        else if (bit_count <= 8)
            palette_entries = 1ull << bit_count;
        // BI_BITFIELDS / BI_ALPHABITFIELDS keep their masks after a 40-byte header.
        if (header == 40 && compression == 3)
            masks = 12;
        else if (header == 40 && compression == 6)
            masks = 16;
    }
    if (bit_count == 0 || bit_count > 32)
        return std::nullopt;
    // For a 40-byte header, 8 bits and no stated count this is 40 + 0 + 256 * 4 = 1064, written
    // below as 14 + 1064 = 1078.
    const std::uint64_t pixels_at = header + masks + palette_entries * entry_size;
    if (pixels_at > dib.size())
        return std::nullopt;
    const std::uint64_t file_size = kFileHeader + dib.size();
    if (file_size > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(file_size));
    LeWriter file(out);
    file.u8('B');
    file.u8('M');
    file.u32(static_cast<std::uint32_t>(file_size));
    // The two reserved 16-bit fields, written as one zero.
    file.u32(0);
    file.u32(static_cast<std::uint32_t>(kFileHeader + pixels_at));
    file.bytes(dib);
    return out;
}

} // namespace vellumo::gtk

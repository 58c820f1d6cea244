#include "platform/gtk/dib.h"

#include <limits>

namespace vellumo::gtk {

namespace {
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
} // namespace

std::optional<std::vector<std::uint8_t>> BmpFileFromDib(std::span<const std::uint8_t> dib) {
    constexpr std::size_t kFileHeader = 14;
    if (dib.size() < 12)
        return std::nullopt;
    const std::uint64_t header = Le32(dib, 0);
    if (header < 12 || header > dib.size())
        return std::nullopt;

    std::uint64_t palette_entries = 0;
    std::uint64_t entry_size = 4;
    std::uint64_t masks = 0;
    std::uint16_t bit_count = 0;
    if (header == 12) {
        // BITMAPCOREHEADER: 3-byte colour table entries, always full for <= 8 bits.
        bit_count = Le16(dib, 10);
        entry_size = 3;
        if (bit_count <= 8)
            palette_entries = 1ull << bit_count;
    } else {
        if (header < 40)
            return std::nullopt;
        bit_count = Le16(dib, 14);
        const std::uint32_t compression = Le32(dib, 16);
        const std::uint32_t used = Le32(dib, 32);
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
    const std::uint64_t pixels_at = header + masks + palette_entries * entry_size;
    if (pixels_at > dib.size())
        return std::nullopt;
    const std::uint64_t file_size = kFileHeader + dib.size();
    if (file_size > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(file_size));
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<std::uint32_t>(file_size));
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(kFileHeader + pixels_at));
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

} // namespace vellumo::gtk

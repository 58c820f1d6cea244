#pragma once
// Little-endian reading and writing of binary formats (the package, its index, icons,
// bitmaps). The reader checks every position against its view before it reads, so a
// short or damaged input gives nullopt, never a read past the end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vellumo {

using Bytes = std::span<const std::uint8_t>;

class LeReader {
public:
    explicit LeReader(Bytes bytes) : bytes_(bytes) {}

    Bytes bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    bool has(std::size_t pos, std::size_t count) const {
        return pos <= bytes_.size() && count <= bytes_.size() - pos;
    }
    // count bytes at pos, or nullopt when they run past the end.
    std::optional<Bytes> view(std::size_t pos, std::size_t count) const {
        if (!has(pos, count)) {
            return std::nullopt;
        }
        return bytes_.subspan(pos, count);
    }

    std::optional<std::uint8_t> u8(std::size_t pos) const {
        if (!has(pos, 1)) {
            return std::nullopt;
        }
        return bytes_[pos];
    }
    std::optional<std::uint16_t> u16(std::size_t pos) const {
        return static_cast<std::optional<std::uint16_t>>(little<2>(pos));
    }
    std::optional<std::uint32_t> u32(std::size_t pos) const {
        return static_cast<std::optional<std::uint32_t>>(little<4>(pos));
    }
    std::optional<std::uint64_t> u64(std::size_t pos) const { return little<8>(pos); }
    // Big-endian, for the few fields that formats embedded in ours keep that way (PNG).
    std::optional<std::uint32_t> be32(std::size_t pos) const {
        if (!has(pos, 4)) {
            return std::nullopt;
        }
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            v = v << 8 | bytes_[pos + i];
        }
        return v;
    }

private:
    template <std::size_t N> std::optional<std::uint64_t> little(std::size_t pos) const {
        if (!has(pos, N)) {
            return std::nullopt;
        }
        std::uint64_t v = 0;
        for (std::size_t i = N; i-- > 0;) {
            v = v << 8 | bytes_[pos + i];
        }
        return v;
    }

    Bytes bytes_;
};

// Appends little-endian values to a byte vector it does not own.
class LeWriter {
public:
    explicit LeWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    std::size_t size() const { return out_.size(); }
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) { little(v, 2); }
    void u32(std::uint32_t v) { little(v, 4); }
    void u64(std::uint64_t v) { little(v, 8); }
    void bytes(Bytes b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void zeros(std::size_t count) { out_.insert(out_.end(), count, 0); }
    // Zeros up to the next multiple of `alignment` (a power of two).
    void align(std::size_t alignment) {
        while (out_.size() % alignment != 0) {
            out_.push_back(0);
        }
    }
    // Big-endian, for the fields of embedded formats that keep it (PNG).
    void be32(std::uint32_t v) {
        for (std::size_t i = 4; i-- > 0;) {
            out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    // Overwrite a value written earlier (a size known only once what follows is out);
    // the bytes must already be there (std::out_of_range otherwise).
    void patch_u16(std::size_t pos, std::uint16_t v) { patch(pos, v, 2); }
    void patch_u32(std::size_t pos, std::uint32_t v) { patch(pos, v, 4); }
    void patch_u64(std::size_t pos, std::uint64_t v) { patch(pos, v, 8); }

private:
    void little(std::uint64_t v, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }

    void patch(std::size_t pos, std::uint64_t v, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            out_.at(pos + i) = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }

    std::vector<std::uint8_t>& out_;
};

} // namespace vellumo

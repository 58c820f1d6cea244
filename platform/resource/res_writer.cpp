/*
 * Turns entries into .res bytes and joins a finished .res with a program, an index and a trailer.
 * EncodeEntryHeader builds a header in memory; ResStream passes header, data and padding to its
 * sink in that order and counts the bytes in size_. The offsets it records and the padding it adds
 * both come from that count, which starts at zero with the stream, so offsets are relative to the
 * .res and not to the file that later carries it. The BMP and ICO converters only reshape image
 * files into entry data; adding the result to a stream is left to the caller.
 */
#include "platform/resource/res_writer.h"

#include <string>
#include <string_view>

#include "platform/base/bytes.h"
#include "platform/base/crc32.h"
#include "platform/base/utf16.h"
#include "platform/error.h"

namespace vellumo::res {
namespace {

// The number 2110 becomes the four bytes FF FF 3E 08. "CUSTOM" becomes six UTF-16 units and a zero
// unit, 14 bytes, so ids can leave a header off a DWORD boundary.
void PutId(LeWriter& out, const ResId& id) {
    if (id.is_number()) {
        out.u16(0xFFFF);
        out.u16(id.number_value());
        return;
    }
    const auto text = Utf8ToUtf16(id.text_value());
    if (!text) {
        throw Error(ErrorCode::InvalidValue,
                    "the resource name " + id.text_value() + " is not UTF-8 text");
    }
    for (const char16_t unit : *text) {
        out.u16(unit);
    }
    out.u16(0);
}

// Zero bytes that bring a size up to the next DWORD.
std::size_t PaddingAfter(std::uint64_t size) {
    // The outer remainder turns the 4 that an aligned size would give into 0: size 8 gives 0, size
    // 9 gives 3, size 11 gives 1.
    return static_cast<std::size_t>((4 - size % 4) % 4);
}

// Being noreturn, it lets the converters dereference a value right after the check that guards it.
[[noreturn]] void NotA(const char* what, const std::string& why) {
    throw Error(ErrorCode::InvalidValue, std::string("it is not ") + what + " file (" + why + ")");
}

} // namespace

// Only numeric types are singled out; a text type gets the general flags whatever it spells.
std::uint16_t DefaultMemoryFlags(const ResId& type) {
    if (type.is_number() && type.number_value() == kResTypeIcon) {
        return kMoveable | kDiscardable;
    }
    if (type.is_number() && type.number_value() == kResTypeGroupIcon) {
        return kMoveable | kPure | kDiscardable;
    }
    return kMoveable | kPure;
}

std::vector<std::uint8_t> EncodeEntryHeader(const ResId& type, const ResId& name,
                                            std::uint32_t data_size, std::uint16_t language,
                                            std::uint16_t memory_flags) {
    std::vector<std::uint8_t> bytes;
    LeWriter out(bytes);
    out.u32(data_size);
    out.u32(0); // header size, filled in below
    PutId(out, type);
    PutId(out, name);
    // The fixed fields after the ids must start on a DWORD. For "CUSTOM" 101 the ids end at 8 + 14
    // + 4 = 26, so two bytes are added and the whole header comes to 44.
    out.align(4);
    out.u32(0); // DataVersion
    out.u16(memory_flags);
    out.u16(language);
    out.u32(0); // Version
    out.u32(0); // Characteristics
    // The size is known only now, as the ids vary in length. It counts the whole header, the two
    // leading size fields included.
    out.patch_u32(4, static_cast<std::uint32_t>(out.size()));
    return bytes;
}

// The opener has numeric ids and no data, so it takes 32 bytes and the first real entry starts at
// offset 32. It is not put in entries_. The sink is called from here, so its target must already
// exist.
ResStream::ResStream(Sink sink) : sink_(std::move(sink)) {
    put(EncodeEntryHeader(ResId::number(0), ResId::number(0), 0, 0, 0));
}

// All output goes through here, which keeps size_ in step with what the sink received; a sink that
// throws leaves the count as it was.
void ResStream::put(Bytes b) {
    sink_(b);
    size_ += b.size();
}

// Three zeros are enough, as the padding is never longer. On an aligned size the sink is still
// called, with an empty view.
void ResStream::pad() {
    static constexpr std::array<std::uint8_t, 3> kZeros{};
    put(Bytes(kZeros).first(PaddingAfter(size_)));
}

void ResStream::add(const ResId& type, const ResId& name, Bytes data, std::uint16_t language) {
    add(type, name, data, language, DefaultMemoryFlags(type));
}

void ResStream::add(const ResId& type, const ResId& name, Bytes data, std::uint16_t language,
                    std::uint16_t memory_flags) {
    // Checked before anything is written; it also makes the narrowing casts to 32 bits below
    // lossless.
    if (data.size() > kMaxEntryDataSize) {
        throw Error(ErrorCode::Overflow,
                    "the entry " + name.to_string() + " is too large for a resource file");
    }
    const std::uint64_t header_at = size_;
    put(EncodeEntryHeader(type, name, static_cast<std::uint32_t>(data.size()), language,
                          memory_flags));
    // This must stand between the header and the data, where size_ is the data's offset. A first
    // entry with numeric ids and 5 data bytes has its header at 32 and its data at 64; the data
    // ends at 69 and padding brings the stream to 72.
    entries_.push_back({type, name, header_at, size_, static_cast<std::uint32_t>(data.size()),
                        EntryCheck(type, name, data)});
    put(data);
    pad();
}

// The sink can only append, so the header states data_size before any data is seen and fill is
// then held to it. The entry is recorded only once its data is complete; after an error the sink
// keeps the bytes already passed on.
void ResStream::add_streamed(const ResId& type, const ResId& name, std::uint64_t data_size,
                             const std::function<void(const Sink&)>& fill, std::uint16_t language) {
    if (data_size > kMaxEntryDataSize) {
        throw Error(ErrorCode::Overflow,
                    "the entry " + name.to_string() + " is too large for a resource file");
    }
    const std::uint64_t header_at = size_;
    put(EncodeEntryHeader(type, name, static_cast<std::uint32_t>(data_size), language,
                          DefaultMemoryFlags(type)));
    const std::uint64_t data_at = size_;
    const bool checked = HasEntryCheck(type, name);
    std::uint32_t check = 0;
    fill([&](Bytes piece) {
        // Compares with what is left instead of adding up, which cannot wrap because the bytes
        // written never exceed data_size. With 8 of 10 bytes written, a piece of 3 is refused
        // before it reaches the sink.
        if (piece.size() > data_size - (size_ - data_at)) {
            throw Error(ErrorCode::InvalidValue,
                        "the entry " + name.to_string() + " grew while it was written");
        }
        if (checked) {
            // Each result seeds the next call, so the check does not depend on how fill cuts the
            // data and equals the one add records for the same bytes.
            check = Crc32(piece, check);
        }
        put(piece);
    });
    // Only a shortfall can show up here, since the sink above refuses any excess.
    if (size_ - data_at != data_size) {
        throw Error(ErrorCode::InvalidValue,
                    "the entry " + name.to_string() + " shrank while it was written");
    }
    entries_.push_back(
        {type, name, header_at, data_at, static_cast<std::uint32_t>(data_size), check});
    pad();
}

// bytes_ has to be declared before stream_: the ResStream constructor already writes the opener
// through the captured pointer.
ResWriter::ResWriter()
    : bytes_(std::make_unique<std::vector<std::uint8_t>>()),
      stream_([out = bytes_.get()](Bytes piece) {
          out->insert(out->end(), piece.begin(), piece.end());
      }) {}

namespace {

// N must be at least eight bytes per value plus the magic, as the copy below does not check it;
// the callers assert the exact sum.
template <std::size_t N>
std::array<std::uint8_t, N> Trailer(std::initializer_list<std::uint64_t> values,
                                    std::string_view magic) {
    std::vector<std::uint8_t> bytes;
    LeWriter out(bytes);
    for (const std::uint64_t v : values) {
        out.u64(v);
    }
    out.bytes(Bytes(reinterpret_cast<const std::uint8_t*>(magic.data()), magic.size()));
    std::array<std::uint8_t, N> trailer{};
    std::copy(bytes.begin(), bytes.end(), trailer.begin());
    return trailer;
}

} // namespace

std::array<std::uint8_t, kTrailerSize> EncodeTrailer(std::uint64_t res_offset,
                                                     std::uint64_t res_size,
                                                     std::uint64_t index_offset,
                                                     std::uint64_t index_size) {
    static_assert(4 * 8 + kTrailerMagic.size() == kTrailerSize);
    return Trailer<kTrailerSize>({res_offset, res_size, index_offset, index_size}, kTrailerMagic);
}

std::array<std::uint8_t, kLegacyTrailerSize> EncodeLegacyTrailer(std::uint64_t offset,
                                                                 std::uint64_t size) {
    static_assert(2 * 8 + kLegacyTrailerMagic.size() == kLegacyTrailerSize);
    return Trailer<kLegacyTrailerSize>({offset, size}, kLegacyTrailerMagic);
}

// The index is built first, so a malformed .res throws before the output is assembled. With a
// program of 1000 bytes, a .res of 200 and an index of 50, the trailer says 1000, 200, 1200, 50
// and itself starts at 1250.
std::vector<std::uint8_t> PackBook(Bytes program, Bytes res) {
    const std::vector<std::uint8_t> index = BuildPackageIndex(res);
    std::vector<std::uint8_t> out(program.begin(), program.end());
    out.insert(out.end(), res.begin(), res.end());
    out.insert(out.end(), index.begin(), index.end());
    const auto trailer =
        EncodeTrailer(program.size(), res.size(), program.size() + res.size(), index.size());
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

std::vector<std::uint8_t> BitmapResourceFromBmp(Bytes bmp) {
    constexpr std::size_t kFileHeader = 14;
    const LeReader in(bmp);
    // These 26 bytes cover the reads at offsets 10 and 14 below, which are dereferenced without
    // another check.
    if (!in.has(0, kFileHeader + 12) || bmp[0] != 'B' || bmp[1] != 'M') {
        NotA("a BMP", "it does not start with a bitmap file header");
    }
    const std::uint32_t info_size = *in.u32(kFileHeader);
    if (info_size != 12 && info_size != 40 && info_size != 52 && info_size != 56 &&
        info_size != 108 && info_size != 124) {
        NotA("a BMP", "unknown bitmap header size " + std::to_string(info_size));
    }
    if (!in.has(0, kFileHeader + info_size)) {
        NotA("a BMP", "its bitmap header is cut off");
    }
    // Counted from the start of the file, so with a 40-byte header it is at least 54. It is only
    // checked, as the field itself goes with the dropped file header.
    const std::uint32_t pixels_at = *in.u32(10);
    if (pixels_at < kFileHeader + info_size || pixels_at > bmp.size()) {
        NotA("a BMP", "its pixel data lies outside the file");
    }
    return {bmp.begin() + kFileHeader, bmp.end()};
}

IconResources IconResourcesFromIco(Bytes ico, std::uint16_t first_id) {
    constexpr std::size_t kDirSize = 6;
    constexpr std::size_t kEntrySize = 16;
    const LeReader in(ico);
    if (!in.has(0, kDirSize) || *in.u16(0) != 0 || *in.u16(2) != 1) {
        NotA("an ICO", "it does not start with an icon directory");
    }
    const std::uint16_t count = *in.u16(4);
    if (count == 0) {
        NotA("an ICO", "it holds no images");
    }
    // Ids have 16 bits: starting at 30001 there is room for 35535 images. The zero count is
    // refused earlier, so the subtraction cannot wrap.
    if (static_cast<std::size_t>(first_id) + count - 1 > 0xFFFF) {
        NotA("an ICO", "it holds too many images");
    }
    if (!in.has(kDirSize, kEntrySize * count)) {
        NotA("an ICO", "its directory is cut off");
    }
    IconResources out;
    LeWriter group(out.group);
    group.u16(0);
    group.u16(1);
    group.u16(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t e = kDirSize + kEntrySize * i;
        const std::uint32_t size = *in.u32(e + 8);
        const std::uint32_t at = *in.u32(e + 12);
        const auto image_bytes = in.view(at, size);
        if (size == 0 || !image_bytes) {
            NotA("an ICO", "image " + std::to_string(i + 1) + " lies outside the file");
        }
        const LeReader image(*image_bytes);
        // The fallback below applies only to an image that opens with a 40-byte bitmap header; any
        // other, such as a PNG, keeps the directory's values.
        std::uint16_t planes = *in.u16(e + 4);
        std::uint16_t bit_count = *in.u16(e + 6);
        // Some icon writers leave these zero; the image's own header knows them.
        if ((planes == 0 || bit_count == 0) && image.has(0, 16) && *image.u32(0) == 40) {
            planes = *image.u16(12);
            bit_count = *image.u16(14);
        }
        group.bytes(in.view(e, 4).value()); // width, height, colour count, reserved
        group.u16(planes);
        group.u16(bit_count);
        group.u32(size);
        // A two-byte id takes the place of the file's four-byte offset, so a group entry has 14
        // bytes instead of 16. The caller must add images[i] under first_id + i for the group to
        // find it.
        group.u16(static_cast<std::uint16_t>(first_id + i));
        out.images.emplace_back(image_bytes->begin(), image_bytes->end());
    }
    return out;
}

} // namespace vellumo::res

/*
 * Encodes resource entries as a .res stream, joins such a stream to a program to make a book, and
 * turns BMP and ICO files into resource data. ResWriter begins with an empty entry and appends
 * each further one as header, data and zero padding, so that the next header starts on a 4-byte
 * boundary. PackBook lays out program, resources, index and trailer in that order, and the trailer
 * records where the two middle parts lie. The image converters check sizes and offsets before they
 * slice and report bad input through NotA.
 */
#include "tools/bookpack/res_writer.h"

#include <string>
#include <string_view>

#include "platform/base/utf16.h"
#include "platform/error.h"

namespace vellumo::res {
namespace {

// Low byte first, whatever the host's byte order: 0x1234 is stored as 34 12.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void PadTo4(std::vector<std::uint8_t>& out) {
    // Counts from the start of this vector. A header padded in a vector of its own stays aligned
    // in the stream only because bytes_ is a multiple of 4 long whenever one is appended.
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

void PutId(std::vector<std::uint8_t>& out, const ResId& id) {
    // The unit 0xFFFF tells a number from a text: the number 3 becomes FF FF 03 00, while the text
    // "AB" becomes 41 00 42 00 and a zero unit, 00 00.
    if (id.is_number()) {
        Put16(out, 0xFFFF);
        Put16(out, id.number_value());
        return;
    }
    const auto text = Utf8ToUtf16(id.text_value());
    if (!text) {
        throw Error(ErrorCode::InvalidValue,
                    "the resource name " + id.text_value() + " is not UTF-8 text");
    }
    for (const char16_t unit : *text) {
        Put16(out, unit);
    }
    Put16(out, 0);
}

std::uint16_t Get16(Bytes b, std::size_t at) {
    // Neither this nor Get32 checks bounds; the caller must have made sure the bytes are there.
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t Get32(Bytes b, std::size_t at) {
    // Widened before shifting: a plain byte is promoted to int, and one of 0x80 or more shifted by
    // 24 would not fit in it.
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

[[noreturn]] void NotA(const char* what, const std::string& why) {
    throw Error(ErrorCode::InvalidValue,
                std::string("it is not a ") + what + " file (" + why + ")");
}

} // namespace

// Types given by text, and numbers other than the two icon types, get the last set of flags.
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
    std::vector<std::uint8_t> out;
    Put32(out, data_size);
    Put32(out, 0); // header size, filled in below
    PutId(out, type);
    PutId(out, name);
    PadTo4(out);
    Put32(out, 0); // DataVersion
    Put16(out, memory_flags);
    Put16(out, language);
    Put32(out, 0); // Version
    Put32(out, 0); // Characteristics
    // With a numeric type and name the header is 8 + 4 + 4 + 16 = 32 bytes. With the name "AB" the
    // first part is 8 + 4 + 6 = 18, padded to 20, and the whole is 36. The size is known only now,
    // so it is written over the zero placed at offset 4.
    const auto size = static_cast<std::uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    return out;
}

ResWriter::ResWriter() {
    // A 32-bit .res file opens with such an empty entry, 32 bytes with no data.
    bytes_ = EncodeEntryHeader(ResId::number(0), ResId::number(0), 0, 0, 0);
}

void ResWriter::add(const ResId& type, const ResId& name, Bytes data, std::uint16_t language) {
    add(type, name, data, language, DefaultMemoryFlags(type));
}

void ResWriter::add(const ResId& type, const ResId& name, Bytes data, std::uint16_t language,
                    std::uint16_t memory_flags) {
    // Keeps the cast to 32 bits below from cutting the size short.
    if (data.size() > 0xFFFFFFF0U) {
        throw Error(ErrorCode::Overflow,
                    "the entry " + name.to_string() + " is too large for a resource file");
    }
    const auto header = EncodeEntryHeader(type, name, static_cast<std::uint32_t>(data.size()),
                                          language, memory_flags);
    bytes_.insert(bytes_.end(), header.begin(), header.end());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    // The padding is not part of the data size in the header: 5 bytes of data are recorded as 5
    // and followed by 3 zeros.
    PadTo4(bytes_);
}

namespace {

template <std::size_t N> void PutMagic(std::array<std::uint8_t, N>& out, std::string_view magic) {
    for (std::size_t i = 0; i < magic.size(); ++i) {
        // The magic is set against the end of the array, so it forms the last bytes of the file.
        // It must not be longer than N, or the index would wrap around.
        out[N - magic.size() + i] = static_cast<std::uint8_t>(magic[i]);
    }
}

template <std::size_t N>
void Put64At(std::array<std::uint8_t, N>& out, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

} // namespace

std::array<std::uint8_t, kTrailerSize> EncodeTrailer(std::uint64_t res_offset,
                                                     std::uint64_t res_size,
                                                     std::uint64_t index_offset,
                                                     std::uint64_t index_size) {
    // Zeroed first, so any bytes between the last number and the magic have a fixed value.
    std::array<std::uint8_t, kTrailerSize> out{};
    Put64At(out, 0, res_offset);
    Put64At(out, 8, res_size);
    Put64At(out, 16, index_offset);
    Put64At(out, 24, index_size);
    PutMagic(out, kTrailerMagic);
    return out;
}

std::array<std::uint8_t, kLegacyTrailerSize> EncodeLegacyTrailer(std::uint64_t offset,
                                                                 std::uint64_t size) {
    std::array<std::uint8_t, kLegacyTrailerSize> out{};
    Put64At(out, 0, offset);
    Put64At(out, 8, size);
    PutMagic(out, kLegacyTrailerMagic);
    return out;
}

std::vector<std::uint8_t> PackBook(Bytes program, Bytes res) {
    // Built from the resource bytes alone, so the index does not depend on how long the program
    // is.
    const std::vector<std::uint8_t> index = BuildPackageIndex(res);
    std::vector<std::uint8_t> out(program.begin(), program.end());
    out.insert(out.end(), res.begin(), res.end());
    out.insert(out.end(), index.begin(), index.end());
    // With a program of 1000 bytes, resources of 200 and an index of 50, the trailer records 1000,
    // 200, 1200 and 50. Offsets count from the start of the program.
    const auto trailer =
        EncodeTrailer(program.size(), res.size(), program.size() + res.size(), index.size());
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

std::vector<std::uint8_t> BitmapResourceFromBmp(Bytes bmp) {
    constexpr std::size_t kFileHeader = 14;
    // The 12 bytes beyond the file header are the smallest bitmap header accepted below, and they
    // also cover the reads at offsets 10 and 14.
    if (bmp.size() < kFileHeader + 12 || bmp[0] != 'B' || bmp[1] != 'M') {
        NotA("BMP", "it does not start with a bitmap file header");
    }
    const std::uint32_t info_size = Get32(bmp, kFileHeader);
    if (info_size != 12 && info_size != 40 && info_size != 52 && info_size != 56 &&
        info_size != 108 && info_size != 124) {
        NotA("BMP", "unknown bitmap header size " + std::to_string(info_size));
    }
    if (bmp.size() < kFileHeader + info_size) {
        NotA("BMP", "its bitmap header is cut off");
    }
    const std::uint32_t pixels_at = Get32(bmp, 10);
    // The pixels may begin no earlier than the end of the bitmap header.
    if (pixels_at < kFileHeader + info_size || pixels_at > bmp.size()) {
        NotA("BMP", "its pixel data lies outside the file");
    }
    // A bitmap resource is the file without its 14-byte file header.
    return {bmp.begin() + kFileHeader, bmp.end()};
}

IconResources IconResourcesFromIco(Bytes ico, std::uint16_t first_id) {
    constexpr std::size_t kDirSize = 6;
    constexpr std::size_t kEntrySize = 16;
    if (ico.size() < kDirSize || Get16(ico, 0) != 0 || Get16(ico, 2) != 1) {
        NotA("ICO", "it does not start with an icon directory");
    }
    const std::uint16_t count = Get16(ico, 4);
    if (count == 0) {
        NotA("ICO", "it holds no images");
    }
    // The images get the ids first_id to first_id + count - 1, which must fit 16 bits: from 65530,
    // six images end at 65535 and a seventh is refused. The check for zero above keeps the
    // subtraction from wrapping.
    if (static_cast<std::size_t>(first_id) + count - 1 > 0xFFFF) {
        NotA("ICO", "it holds too many images");
    }
    if (ico.size() < kDirSize + kEntrySize * count) {
        NotA("ICO", "its directory is cut off");
    }
    IconResources out;
    Put16(out.group, 0);
    Put16(out.group, 1);
    Put16(out.group, count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t e = kDirSize + kEntrySize * i;
        const std::uint32_t size = Get32(ico, e + 8);
        const std::uint32_t at = Get32(ico, e + 12);
        // Subtracting once at is known to be inside avoids a 32-bit sum that could wrap. In a file
        // of 1000 bytes, an image at 900 may have 100 bytes but not 101.
        if (size == 0 || at > ico.size() || size > ico.size() - at) {
            NotA("ICO", "image " + std::to_string(i + 1) + " lies outside the file");
        }
        const Bytes image = ico.subspan(at, size);
        std::uint16_t planes = Get16(ico, e + 4);
        std::uint16_t bit_count = Get16(ico, e + 6);
        // Some icon writers leave these zero; the image's own header knows them.
        if ((planes == 0 || bit_count == 0) && image.size() >= 16 && Get32(image, 0) == 40) {
            // Both values come from the image's header even when only one was zero. An image that
            // does not start with a 40-byte bitmap header, such as a PNG, keeps the directory's
            // values.
            planes = Get16(image, 12);
            bit_count = Get16(image, 14);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            out.group.push_back(ico[e + k]); // width, height, colour count, reserved
        }
        Put16(out.group, planes);
        Put16(out.group, bit_count);
        Put32(out.group, size);
        // The file's entry ends in a 4-byte offset; the group's ends in this 2-byte id, making it
        // 14 bytes instead of 16. images[i] therefore has to be stored under first_id + i.
        Put16(out.group, static_cast<std::uint16_t>(first_id + i));
        out.images.emplace_back(image.begin(), image.end());
    }
    return out;
}

} // namespace vellumo::res

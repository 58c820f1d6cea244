#pragma once
// Writes 32-bit Windows resource files (.res) the way resource compilers do, and the
// trailer that attaches one to a reader executable: the one writer of the format, for
// bookpack, for tests that need packages in memory and for the package benchmark.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/resource/package.h"

namespace vellumo::res {

inline constexpr std::uint16_t kMoveable = 0x0010;
inline constexpr std::uint16_t kPure = 0x0020;
inline constexpr std::uint16_t kDiscardable = 0x1000;
inline constexpr std::uint16_t kLanguageEnUs = 0x0409;

// The most data one entry can hold: its size is a 32-bit field, and its padding must
// still fit one.
inline constexpr std::uint64_t kMaxEntryDataSize = 0xFFFFFFF0U;

// The memory flags resource compilers give each type: icon images moveable and
// discardable, icon groups also pure, everything else moveable and pure.
std::uint16_t DefaultMemoryFlags(const ResId& type);

// One entry's header, padded to a DWORD; the data follows it. Text ids are written
// as given (UTF-8 to UTF-16LE); throws Error(InvalidValue) for text that is not UTF-8.
std::vector<std::uint8_t> EncodeEntryHeader(const ResId& type, const ResId& name,
                                            std::uint32_t data_size, std::uint16_t language,
                                            std::uint16_t memory_flags);

// Writes a .res piece by piece into a sink, starting with the customary empty entry, and
// keeps what the package index needs of every entry. bookpack streams each book file
// through it, so no file is ever held whole in memory.
class ResStream {
public:
    using Sink = std::function<void(Bytes)>;
    explicit ResStream(Sink sink);

    void add(const ResId& type, const ResId& name, Bytes data,
             std::uint16_t language = kLanguageEnUs);
    void add(const ResId& type, const ResId& name, Bytes data, std::uint16_t language,
             std::uint16_t memory_flags);
    // An entry of data_size bytes that fill writes through the sink it is given, in as
    // many pieces as it likes. Throws Error(Overflow) before writing anything when
    // data_size is above kMaxEntryDataSize, and Error(InvalidValue) when fill writes
    // another number of bytes.
    void add_streamed(const ResId& type, const ResId& name, std::uint64_t data_size,
                      const std::function<void(const Sink&)>& fill,
                      std::uint16_t language = kLanguageEnUs);

    // Bytes written so far.
    std::uint64_t size() const { return size_; }
    // Every entry after the opener, in file order, with offsets within the .res.
    const std::vector<IndexEntry>& entries() const { return entries_; }

private:
    void put(Bytes b);
    void pad();

    Sink sink_;
    std::uint64_t size_ = 0;
    std::vector<IndexEntry> entries_;
};

// A ResStream into memory: the .res bytes so far.
class ResWriter {
public:
    ResWriter();
    void add(const ResId& type, const ResId& name, Bytes data,
             std::uint16_t language = kLanguageEnUs) {
        stream_.add(type, name, data, language);
    }
    void add(const ResId& type, const ResId& name, Bytes data, std::uint16_t language,
             std::uint16_t memory_flags) {
        stream_.add(type, name, data, language, memory_flags);
    }
    const std::vector<std::uint8_t>& bytes() const { return *bytes_; }

private:
    // On the heap, so the stream's sink still points at it once the writer has moved.
    std::unique_ptr<std::vector<std::uint8_t>> bytes_;
    ResStream stream_;
};

// The 40 bytes that end a packed reader: where the .res and its index lie, and the magic.
std::array<std::uint8_t, kTrailerSize> EncodeTrailer(std::uint64_t res_offset,
                                                     std::uint64_t res_size,
                                                     std::uint64_t index_offset,
                                                     std::uint64_t index_size);
// The older 24-byte trailer, which names a .res without an index.
std::array<std::uint8_t, kLegacyTrailerSize> EncodeLegacyTrailer(std::uint64_t offset,
                                                                 std::uint64_t size);

// program | res | index | trailer, the whole file bookpack writes. Throws
// Error(BadPackage) when the .res is malformed.
std::vector<std::uint8_t> PackBook(Bytes program, Bytes res);

// A .bmp file as resource compilers store a BITMAP: without its 14-byte file header.
// Throws Error(InvalidValue) when the bytes are not a BMP.
std::vector<std::uint8_t> BitmapResourceFromBmp(Bytes bmp);

// A .ico file as an icon group (GRPICONDIR naming its images) and its images, numbered
// first_id, first_id + 1, ... Throws Error(InvalidValue) when the bytes are not an ICO.
struct IconResources {
    std::vector<std::uint8_t> group;
    std::vector<std::vector<std::uint8_t>> images;
};
IconResources IconResourcesFromIco(Bytes ico, std::uint16_t first_id);

} // namespace vellumo::res

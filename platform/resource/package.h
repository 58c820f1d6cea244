#pragma once
// The book package: a standard 32-bit Windows resource file (.res) appended to the
// reader's executable, then a lookup index of its entries, then a trailer.
//
//   program bytes | .res | index | trailer
//
// Trailer (last 40 bytes of the file, little-endian):
//   uint64 offset and uint64 size of the .res, uint64 offset and uint64 size of the
//   index, all from the start of the file; char[8] magic "VLMOBK02".
// The older 24-byte trailer (uint64 .res offset, uint64 .res size, "VLMOBOOK") names a
// .res without an index; such a package is still read, by walking all of it at open.
//
// Index (little-endian), used in place from the mapping so opening never visits the
// entries:
//   char[8] "VLMOINDX", uint32 version (1), uint32 record count,
//   the records, 32 bytes each, sorted bytewise by key:
//     uint32 key offset, uint32 key size (within the key area),
//     uint64 offset of the entry's header, uint64 offset of its data (within the .res),
//     uint32 data size, uint32 check: the CRC-32 of the data (platform/base/crc32.h)
//     for the search index entry (2111 1), 0 for every other entry (0 also reads as
//     "none", so a book packed before the check was kept reads as one without it);
//   then the key area, to the end of the index.
// A key is the entry's type followed by its name, each written as 0x00 and the number
// (16 bits, big-endian) or as 0x01, the CaseKey of the text in UTF-8, and 0x00. Texts
// that differ only in letter case thus share a key, and bytewise order is a total order.
//
// Entries, by type and name (numbers unless quoted):
//   "CUSTOM" 101  the book record; 2 102 the logo bitmap; 3 30001.. the icon's images,
//   14 1 its group; 2110 "FILE.NAME" a book file, named by its upper-cased file name;
//   2111 1  the search index of the book's pages (an SQLite database, written by
//           SearchIndexBuilder::finish and opened in place by SearchIndex::open). Optional:
//           a book packed with --no-index or from a .res has none, and the reader then
//           builds one in memory when it is first searched.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/base/sha256.h"
#include "platform/resource/mapped_file.h"

namespace vellumo {

inline constexpr std::uint16_t kResTypeBitmap = 2;
inline constexpr std::uint16_t kResTypeIcon = 3;
inline constexpr std::uint16_t kResTypeGroupIcon = 14;
inline constexpr std::uint16_t kResTypeBookFile = 2110;
inline constexpr std::uint16_t kResTypeSearchIndex = 2111;
inline constexpr std::uint16_t kResSearchIndexName = 1;
inline constexpr std::uint16_t kResRecordName = 101;
inline constexpr std::uint16_t kResLogoName = 102;
inline constexpr std::uint16_t kResIconGroupName = 1;
inline constexpr std::uint16_t kResIconName = 30001;
inline constexpr std::string_view kResRecordType = "CUSTOM";

inline constexpr std::size_t kTrailerSize = 40;
inline constexpr std::string_view kTrailerMagic = "VLMOBK02";
inline constexpr std::size_t kLegacyTrailerSize = 24;
inline constexpr std::string_view kLegacyTrailerMagic = "VLMOBOOK";

inline constexpr std::string_view kIndexMagic = "VLMOINDX";
inline constexpr std::uint32_t kIndexVersion = 1;
inline constexpr std::size_t kIndexHeaderSize = 16;
inline constexpr std::size_t kIndexRecordSize = 32;

// A resource type or name: a 16-bit number or a text (UTF-8 inside the program).
class ResId {
public:
    static ResId number(std::uint16_t n);
    static ResId text(std::string utf8);

    bool is_number() const { return is_number_; }
    std::uint16_t number_value() const { return number_; }
    const std::string& text_value() const { return text_; }
    // "2110" for a number, the text itself otherwise.
    std::string to_string() const;

    // Exact comparison: numbers by value; texts case-insensitively (as resource
    // compilers upper-case text ids), for non-ASCII letters too.
    bool matches(const ResId& other) const;

private:
    bool is_number_ = true;
    std::uint16_t number_ = 0;
    std::string text_;
};

struct ResEntry {
    ResId type;
    ResId name;
    std::uint16_t language = 0;
    Bytes data; // a view into the mapped bytes
    // What the index records as the data's check (EntryCheck); 0 for none, and always for
    // a package parsed from a bare .res, whose index is made from the data it describes.
    std::uint32_t check = 0;
};

// The check the index records for an entry: the CRC-32 of the search index's data, 0 for
// every other entry. Writer and reader both use this one function.
std::uint32_t EntryCheck(const ResId& type, const ResId& name, Bytes data);
// Whether an entry of this type and name gets a check.
bool HasEntryCheck(const ResId& type, const ResId& name);

// The index key of a type and name (see the layout above). Writer and reader both use
// this one function, so their case folding cannot drift apart.
std::string PackageIndexKey(const ResId& type, const ResId& name);

// What the index says about one entry; offsets are within the .res.
struct IndexEntry {
    ResId type;
    ResId name;
    std::uint64_t header_offset = 0;
    std::uint64_t data_offset = 0;
    std::uint32_t data_size = 0;
    std::uint32_t check = 0; // EntryCheck of its data
};
// The index bytes for these entries, sorted by key (entries with equal keys keep their
// order, so the first in the .res is the one found).
std::vector<std::uint8_t> EncodePackageIndex(const std::vector<IndexEntry>& entries);
// Walks the .res (throws Error(BadPackage) when it is malformed) and indexes it, the
// checks of its entries included.
std::vector<std::uint8_t> BuildPackageIndex(Bytes res);

// Entries of .res bytes, looked up in place through the index. Throws Error(BadPackage)
// naming what is wrong for truncated, overlapping or otherwise malformed input.
class ResourcePackage {
public:
    ResourcePackage();
    ResourcePackage(ResourcePackage&&) noexcept;
    ResourcePackage& operator=(ResourcePackage&&) noexcept;
    ~ResourcePackage();

    // Walks and checks every entry now, and indexes them in memory.
    static ResourcePackage parse(Bytes res);
    // Checks only the index's header and extents (constant time, whatever the book's
    // size); each record is checked when a lookup reaches it.
    static ResourcePackage with_index(Bytes res, Bytes index);
    // A packed reader's bytes: the package its trailer names. Throws Error(BadPackage)
    // "the program holds no book package" when there is no trailer.
    static ResourcePackage from_file(Bytes file);

    // Every entry after the opener, in file order. Walks the whole .res on first use
    // (listing tools, tests); the reader's lookups never need it.
    const std::vector<ResEntry>& entries() const;
    // Lookup by type and name; text names compare case-insensitively. The pointer
    // stays valid as long as the package. A binary search of the index in place; the
    // entry header the record names is read and must agree with it. A damaged record on
    // the search's path, or one that disagrees with its entry, is Error(BadPackage)
    // rather than "not found", so a broken book is reported, not half shown.
    const ResEntry* find(const ResId& type, const ResId& name) const;
    // A book file (type 2110) by file name, UTF-8, any letter case; same checks.
    std::optional<Bytes> find_book_file(std::string_view name) const;
    // Checks the index against a full walk of the .res: every record in order, pointing
    // at a real entry with the same key, data and size, and every entry listed once.
    void verify() const;

    std::size_t indexed_count() const { return count_; }
    // The index's records and key area: every entry's name, size and place, as the
    // book's identity is hashed from them.
    Bytes index_records() const { return records_; }
    Bytes index_keys() const { return keys_; }
    // SHA-256 of the index (its record count, records and key area): what names the
    // book, to the desktop and to its reading state. Work in proportion to the number of
    // entries, never to their data, which it does not depend on; computed once.
    const Sha256Digest& index_digest() const;

private:
    struct Record {
        std::uint32_t key_offset, key_size;
        std::uint64_t header_offset, data_offset;
        std::uint32_t data_size, check;
    };
    struct Lazy;

    Record record(std::uint32_t i) const;
    std::string_view key(std::uint32_t i) const;
    std::optional<std::uint32_t> lower_bound(std::string_view wanted) const;
    ResEntry resolve(std::uint32_t i, std::string_view wanted) const;
    std::optional<ResEntry> lookup(const ResId& type, const ResId& name) const;

    Bytes res_;
    Bytes records_;
    Bytes keys_;
    std::uint32_t count_ = 0;
    // The index of a package parsed from memory; a heap block, so views survive moves.
    std::unique_ptr<const std::vector<std::uint8_t>> own_index_;
    std::unique_ptr<Lazy> lazy_;
};

// Where the trailer says the package lies; nullopt when the file has no trailer.
// Throws Error(BadPackage) when a trailer is present but points outside the file.
struct PackageLocation {
    std::uint64_t offset = 0; // the .res
    std::uint64_t size = 0;
    bool has_index = false; // false for the older trailer
    std::uint64_t index_offset = 0;
    std::uint64_t index_size = 0;
    // Where the package starts: the bytes before it are the program.
    std::uint64_t start() const { return has_index ? std::min(offset, index_offset) : offset; }
};
std::optional<PackageLocation> find_package_trailer(Bytes file);

// A reader executable mapped with its package.
class BookImage {
public:
    // Throws Error(BadPackage) with a message naming what is missing ("no book
    // package", ...) or malformed.
    static std::unique_ptr<BookImage> open(const std::filesystem::path& executable);
    // For tests: a package from .res bytes the caller keeps alive.
    static std::unique_ptr<BookImage> from_res(Bytes res);

    const ResourcePackage& package() const { return package_; }
    // The book's own bytes (the .res, without the program before it): what identifies
    // the book whichever copy of the reader carries it.
    Bytes package_bytes() const { return package_bytes_; }
    // Lets the kernel drop the pages of the mapped file that hold range (a view from
    // this image), or all of them; they are read again from the file when next needed.
    // Nothing for an image over bytes of the caller's.
    void release_pages(Bytes range) const;
    void release_all_pages() const;

private:
    // Only open and from_res can name Key, so only they make images (via make_unique).
    struct Key {};

public:
    explicit BookImage(Key) {}

private:
    std::optional<MappedFile> file_;
    ResourcePackage package_;
    Bytes package_bytes_;
};

} // namespace vellumo

#pragma once
// The book package: a 32-bit Windows resource file (.res) appended to the reader's
// executable and found through a fixed trailer at the end of the file.
//
// Trailer (last 24 bytes of the file, little-endian):
//   uint64 offset of the .res data from the start of the file
//   uint64 size of the .res data in bytes
//   char[8] magic "VLMOBOOK"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vellumo {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::uint16_t kResTypeBitmap = 2;
inline constexpr std::uint16_t kResTypeIcon = 3;
inline constexpr std::uint16_t kResTypeGroupIcon = 14;
inline constexpr std::uint16_t kResTypeBookFile = 2110;
inline constexpr std::uint16_t kResRecordName = 101;
inline constexpr std::uint16_t kResLogoName = 102;
inline constexpr std::uint16_t kResIconGroupName = 1;
inline constexpr std::uint16_t kResIconName = 30001;
inline constexpr std::string_view kResRecordType = "CUSTOM";

inline constexpr std::size_t kTrailerSize = 24;
inline constexpr std::string_view kTrailerMagic = "VLMOBOOK";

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
};

// Entries of .res bytes, indexed in place. Throws Error(BadPackage) naming what is
// wrong for truncated, overlapping or otherwise malformed input.
class ResourcePackage {
public:
    static ResourcePackage parse(Bytes res);

    const std::vector<ResEntry>& entries() const { return entries_; }
    // Lookup by type and name; text names compare case-insensitively.
    const ResEntry* find(const ResId& type, const ResId& name) const;
    // A book file (type 2110) by file name, UTF-8, any letter case.
    std::optional<Bytes> find_book_file(std::string_view name) const;

private:
    std::vector<ResEntry> entries_;
    // Book files by CaseKey of their name, so lookups stay fast in large books.
    std::unordered_map<std::string, std::size_t> book_files_;
};

// Read-only mapping of a whole file; unmapped on destruction.
class MappedFile {
public:
    static MappedFile open(const std::filesystem::path& path); // throws Error(Failed)
    MappedFile(MappedFile&&) noexcept;
    MappedFile& operator=(MappedFile&&) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    Bytes bytes() const { return {data_, size_}; }
    // Hints for the kernel: read pages one at a time while the package is indexed
    // (no read-ahead through the book's data), then read ahead again.
    void advise_random_access(bool random) const;
    // Drops the mapped pages from the process's resident set; they stay in the page
    // cache and come back on the next access. Indexing touches one page per entry.
    void release_resident_pages() const;

private:
    MappedFile() = default;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Where the trailer says the package lies; nullopt when the file has no trailer.
// Throws Error(BadPackage) when a trailer is present but points outside the file.
struct PackageLocation {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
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

private:
    // Only open and from_res can name Key, so only they make images (via make_unique).
    struct Key {};

public:
    explicit BookImage(Key) {}

private:
    std::optional<MappedFile> file_;
    ResourcePackage package_;
};

} // namespace vellumo

#include "platform/resource/package.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/error.h"
#include "platform/resource/unicode.h"

namespace vellumo {
namespace {

// Explicit limits: anything beyond them is not a book this reader makes or reads.
constexpr std::size_t kMaxEntries = 1'000'000;
constexpr std::uint32_t kMaxHeaderSize = 64 * 1024;
constexpr std::size_t kMaxNameUnits = 1024;
// DataSize, HeaderSize, two numeric ids, DataVersion, MemoryFlags, LanguageId,
// Version and Characteristics.
constexpr std::uint32_t kMinHeaderSize = 32;
constexpr std::size_t kFixedTailSize = 16;

[[noreturn]] void Damaged(const std::string& what) {
    throw Error(ErrorCode::BadPackage, "the book package is damaged (" + what + ")");
}

// Little-endian reads that check every position against the view's size first.
class LeReader {
public:
    explicit LeReader(Bytes bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    bool has(std::size_t pos, std::size_t count) const {
        return pos <= bytes_.size() && count <= bytes_.size() - pos;
    }
    std::optional<std::uint16_t> u16(std::size_t pos) const {
        if (!has(pos, 2)) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(bytes_[pos] | bytes_[pos + 1] << 8);
    }
    std::optional<std::uint32_t> u32(std::size_t pos) const {
        if (!has(pos, 4)) {
            return std::nullopt;
        }
        std::uint32_t v = 0;
        for (std::size_t i = 4; i-- > 0;) {
            v = v << 8 | bytes_[pos + i];
        }
        return v;
    }
    std::optional<std::uint64_t> u64(std::size_t pos) const {
        if (!has(pos, 8)) {
            return std::nullopt;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 8; i-- > 0;) {
            v = v << 8 | bytes_[pos + i];
        }
        return v;
    }

private:
    Bytes bytes_;
};

std::size_t AlignUp4(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

std::string EntryLabel(std::size_t index, std::size_t pos) {
    return "entry " + std::to_string(index) + ", at byte " + std::to_string(pos) + ",";
}

// A type or name field at `off` inside one entry's header; advances off.
ResId ReadId(const LeReader& header, std::size_t& off, std::size_t index, std::size_t pos,
             const char* what) {
    const auto label = [&] { return EntryLabel(index, pos); };
    const auto first = header.u16(off);
    if (!first) {
        Damaged(label() + " has a " + what + " that runs past its header");
    }
    if (*first == 0xFFFF) {
        const auto number = header.u16(off + 2);
        if (!number) {
            Damaged(label() + " has a " + what + " that runs past its header");
        }
        off += 4;
        return ResId::number(*number);
    }
    std::u16string text;
    for (std::size_t pos = off;; pos += 2) {
        const auto unit = header.u16(pos);
        if (!unit) {
            Damaged(label() + " has a " + what + " without a terminating zero in its header");
        }
        if (*unit == 0) {
            break;
        }
        if (text.size() == kMaxNameUnits) {
            Damaged(label() + " has a " + what + " longer than " + std::to_string(kMaxNameUnits) +
                    " characters");
        }
        text += static_cast<char16_t>(*unit);
    }
    off += (text.size() + 1) * 2;
    return ResId::text(Utf16ToUtf8(text));
}

} // namespace

ResId ResId::number(std::uint16_t n) {
    ResId id;
    id.is_number_ = true;
    id.number_ = n;
    return id;
}

ResId ResId::text(std::string utf8) {
    ResId id;
    id.is_number_ = false;
    id.text_ = std::move(utf8);
    return id;
}

std::string ResId::to_string() const {
    return is_number_ ? std::to_string(number_) : text_;
}

bool ResId::matches(const ResId& other) const {
    if (is_number_ != other.is_number_) {
        return false;
    }
    return is_number_ ? number_ == other.number_ : EqualsIgnoringCase(text_, other.text_);
}

ResourcePackage ResourcePackage::parse(Bytes res) {
    const LeReader in(res);
    ResourcePackage package;
    if (res.empty()) {
        Damaged("it is empty");
    }
    std::size_t pos = 0;
    for (std::size_t index = 1; pos < in.size(); ++index) {
        // Built only on the error paths, which keeps large books quick to index.
        const auto label = [&] { return EntryLabel(index, pos); };
        if (index > kMaxEntries + 1) {
            Damaged("it holds more than " + std::to_string(kMaxEntries) + " entries");
        }
        const auto data_size = in.u32(pos);
        const auto header_size = in.u32(pos + 4);
        if (!data_size || !header_size) {
            Damaged(label() + " is cut off in its header");
        }
        if (*header_size < kMinHeaderSize) {
            Damaged(label() + " declares a header of " + std::to_string(*header_size) +
                    " bytes, less than the " + std::to_string(kMinHeaderSize) +
                    " every header needs");
        }
        if (*header_size % 4 != 0) {
            Damaged(label() + " declares a header size that is not a multiple of four");
        }
        if (*header_size > kMaxHeaderSize) {
            Damaged(label() + " declares a header of " + std::to_string(*header_size) + " bytes");
        }
        if (!in.has(pos, *header_size)) {
            Damaged(label() + " is cut off in its header");
        }
        const LeReader header(res.subspan(pos, *header_size));
        std::size_t off = 8;
        ResId type = ReadId(header, off, index, pos, "type");
        ResId name = ReadId(header, off, index, pos, "name");
        off = AlignUp4(off);
        if (!header.has(off, kFixedTailSize)) {
            Damaged(label() + " has names that run into its data");
        }
        const std::uint16_t language = *header.u16(off + 6);
        const std::size_t data_pos = pos + *header_size;
        if (!in.has(data_pos, *data_size)) {
            Damaged(label() + " runs past the end of the package (it declares " +
                    std::to_string(*data_size) + " bytes of data, " +
                    std::to_string(in.size() - data_pos) + " are left)");
        }
        const Bytes data = res.subspan(data_pos, *data_size);
        if (index == 1) {
            if (*data_size != 0 || !type.is_number() || type.number_value() != 0 ||
                !name.is_number() || name.number_value() != 0) {
                Damaged("it does not start with the empty entry that opens every resource file");
            }
        } else {
            if (type.is_number() && type.number_value() == kResTypeBookFile && !name.is_number()) {
                const auto [it, inserted] = package.book_files_.try_emplace(
                    CaseKey(name.text_value()), package.entries_.size());
                if (!inserted) {
                    Damaged(label() + " repeats the book file name " + name.text_value());
                }
            }
            package.entries_.push_back(ResEntry{std::move(type), std::move(name), language, data});
        }
        // The last entry's padding may be missing; anything shorter than a header is not.
        pos = std::min(AlignUp4(data_pos + *data_size), in.size());
    }
    return package;
}

const ResEntry* ResourcePackage::find(const ResId& type, const ResId& name) const {
    if (type.is_number() && type.number_value() == kResTypeBookFile && !name.is_number()) {
        const auto it = book_files_.find(CaseKey(name.text_value()));
        return it == book_files_.end() ? nullptr : &entries_[it->second];
    }
    for (const ResEntry& entry : entries_) {
        if (entry.type.matches(type) && entry.name.matches(name)) {
            return &entry;
        }
    }
    return nullptr;
}

std::optional<Bytes> ResourcePackage::find_book_file(std::string_view name) const {
    const auto it = book_files_.find(CaseKey(name));
    if (it == book_files_.end()) {
        return std::nullopt;
    }
    return entries_[it->second].data;
}

MappedFile MappedFile::open(const std::filesystem::path& path) {
    const auto fail = [&](const char* what) {
        throw Error(ErrorCode::Failed,
                    path.string() + ": " + what + " (" + std::strerror(errno) + ")");
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail("cannot open");
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        fail("cannot read its size");
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        fail("is not a regular file");
    }
    MappedFile file;
    file.size_ = static_cast<std::size_t>(st.st_size);
    if (file.size_ == 0) {
        return file;
    }
    void* data = ::mmap(nullptr, file.size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        fail("cannot map");
    }
    file.data_ = static_cast<const std::uint8_t*>(data);
    return file;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) {
            ::munmap(const_cast<std::uint8_t*>(data_), size_);
        }
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) {
        ::munmap(const_cast<std::uint8_t*>(data_), size_);
    }
}

void MappedFile::advise_random_access(bool random) const {
    if (data_ != nullptr) {
        // Only a hint: a refusal changes nothing but speed.
        (void)::madvise(const_cast<std::uint8_t*>(data_), size_,
                        random ? MADV_RANDOM : MADV_NORMAL);
    }
}

void MappedFile::release_resident_pages() const {
    if (data_ != nullptr) {
        // The mapping is read-only and file-backed, so nothing is lost.
        (void)::madvise(const_cast<std::uint8_t*>(data_), size_, MADV_DONTNEED);
    }
}

std::optional<PackageLocation> find_package_trailer(Bytes file) {
    if (file.size() < kTrailerSize) {
        return std::nullopt;
    }
    const std::size_t at = file.size() - kTrailerSize;
    if (std::memcmp(file.data() + at + 16, kTrailerMagic.data(), kTrailerMagic.size()) != 0) {
        return std::nullopt;
    }
    const LeReader in(file);
    PackageLocation where{*in.u64(at), *in.u64(at + 8)};
    if (where.offset > at || where.size > at - where.offset) {
        throw Error(ErrorCode::BadPackage,
                    "the book package is damaged (its trailer points past the end of the "
                    "program file)");
    }
    return where;
}

std::unique_ptr<BookImage> BookImage::open(const std::filesystem::path& executable) {
    auto image = std::make_unique<BookImage>(Key{});
    try {
        image->file_ = MappedFile::open(executable);
    } catch (const Error& e) {
        throw Error(ErrorCode::BadPackage,
                    std::string("the program file cannot be read (") + e.what() + ")");
    }
    const MappedFile& file = *image->file_;
    const auto where = find_package_trailer(file.bytes());
    if (!where) {
        throw Error(ErrorCode::BadPackage, "the program holds no book package");
    }
    const Bytes res = file.bytes().subspan(static_cast<std::size_t>(where->offset),
                                           static_cast<std::size_t>(where->size));
    file.advise_random_access(true);
    image->package_ = ResourcePackage::parse(res);
    file.advise_random_access(false);
    file.release_resident_pages();
    return image;
}

std::unique_ptr<BookImage> BookImage::from_res(Bytes res) {
    auto image = std::make_unique<BookImage>(Key{});
    image->package_ = ResourcePackage::parse(res);
    return image;
}

} // namespace vellumo

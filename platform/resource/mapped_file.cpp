#include "platform/resource/mapped_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/error.h"

namespace vellumo {

namespace {
[[noreturn]] void Fail(const std::filesystem::path& path, const char* what) {
    throw Error(ErrorCode::Failed, path.string() + ": " + what + " (" + std::strerror(errno) + ")");
}
} // namespace

MappedFile MappedFile::open(const std::filesystem::path& path) {
    const auto fail = [&](const char* what) { Fail(path, what); };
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
    try {
        return map_descriptor(fd, static_cast<std::uint64_t>(st.st_size));
    } catch (const Error&) {
        Fail(path, "cannot map");
    }
}

MappedFile MappedFile::map_descriptor(int fd, std::uint64_t size) {
    MappedFile file;
    if (size == 0) {
        return file;
    }
    if (size > SIZE_MAX) {
        errno = EFBIG;
        throw Error(ErrorCode::Failed, std::strerror(errno));
    }
    void* data = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        throw Error(ErrorCode::Failed, std::strerror(errno));
    }
    file.data_ = static_cast<const std::uint8_t*>(data);
    file.size_ = static_cast<std::size_t>(size);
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

void MappedFile::release_resident_pages(Bytes range) const {
    if (data_ == nullptr || range.empty() || range.data() < data_ ||
        range.data() + range.size() > data_ + size_) {
        return;
    }
    // Whole pages round the range: a page it shares with a neighbour comes back from the
    // page cache when the neighbour is read again.
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto base = reinterpret_cast<std::uintptr_t>(data_);
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(range.data()) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(range.data()) + range.size();
    const std::uintptr_t mapped_end = (base + size_ + page - 1) & ~(page - 1);
    const std::uintptr_t last = std::min((end + page - 1) & ~(page - 1), mapped_end);
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

} // namespace vellumo

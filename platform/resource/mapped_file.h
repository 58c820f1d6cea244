#pragma once
// The program file, mapped read-only: the package is read in place, so opening a book
// costs no copy whatever its size. Kept apart from the package format code, which
// reads bytes and knows nothing of where they come from.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/base/bytes.h"

namespace vellumo {

// Read-only mapping of a whole file; unmapped on destruction.
class MappedFile {
public:
    MappedFile() = default;                                    // maps nothing
    static MappedFile open(const std::filesystem::path& path); // throws Error(Failed)
    // The first `size` bytes of an open file; the descriptor may be closed afterwards.
    // Throws Error(Failed) with the system's reason.
    static MappedFile map_descriptor(int fd, std::uint64_t size);
    MappedFile(MappedFile&&) noexcept;
    MappedFile& operator=(MappedFile&&) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    Bytes bytes() const { return {data_, size_}; }
    // Hints for the kernel: read pages one at a time while a package without an index
    // is walked (no read-ahead through the book's data), then read ahead again.
    void advise_random_access(bool random) const;
    // Drops the mapped pages from the process's resident set; they stay in the page
    // cache and come back on the next access.
    void release_resident_pages() const;
    // The same for the pages that hold range (a view into this mapping; anything outside
    // it is ignored): what was read for one answer, once it is no longer needed.
    void release_resident_pages(Bytes range) const;

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace vellumo

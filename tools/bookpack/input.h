#pragma once
// Opening what bookpack reads. Every input is checked to be a regular file before it is
// opened, and opened without blocking, so a FIFO, a device or a socket given by mistake
// (or planted in a book folder) is refused with its path instead of hanging the tool.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/resource/mapped_file.h"

namespace vellumo::bookpack {

// A failure the user can fix; main prints it and exits with status 1.
struct Failure {
    std::string message;
};

// The text of errno.
std::string Errno();
// "a folder", "a FIFO", "a device", "a socket", ... for a file that is not regular.
std::string KindOf(mode_t mode);

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    int get() const { return fd_; }
    int release();
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// An input and what its stat says. `what` names it in messages ("the record").
struct Input {
    Fd fd;
    struct stat st {};
};
// Throws Failure "cannot read <what> <path>: ..." when the path is missing, unreadable or
// not a regular file.
Input OpenInput(const std::filesystem::path& path, const std::string& what);

// The whole of a small input (the record, the logo, the icon). Its size is checked
// against `limit` before anything is read, and a shortage of memory is a Failure too.
std::vector<std::uint8_t> ReadWhole(const std::filesystem::path& path, const std::string& what,
                                    std::uint64_t limit);

// Reads exactly `size` bytes of fd in pieces and hands each to `piece`; a file that ends
// early or goes on past `size` has changed under us and is a Failure naming `path`.
void StreamExactly(int fd, std::uint64_t size, const std::filesystem::path& path,
                   const std::function<void(Bytes)>& piece);

// A read-only mapping of a regular file's whole contents; unmapped on destruction.
using Mapping = MappedFile;
// Maps the first `size` bytes of fd; throws Failure "cannot read <what> <path>: ...".
Mapping MapInput(int fd, std::uint64_t size, const std::filesystem::path& path,
                 const std::string& what);

} // namespace vellumo::bookpack

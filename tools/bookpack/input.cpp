/*
 * Opens and reads the tool's inputs and turns failed system calls into a Failure whose text names
 * the path. OpenInput returns a descriptor together with the stat taken from it; ReadWhole hands
 * both on to StreamExactly, so the size it checks, reserves and reads belongs to the open file and
 * not to whatever the path names later. StreamExactly and MapInput borrow a bare descriptor and
 * leave it open, so the caller's Fd has to outlive the call.
 */
#include "tools/bookpack/input.h"

#include "platform/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace vellumo::bookpack {

namespace fs = std::filesystem;

std::string Errno() {
    return std::strerror(errno);
}

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    // OpenInput uses stat, which follows links, so this answer needs a mode taken without
    // following them.
    if (S_ISLNK(mode)) {
        return "a symbolic link";
    }
    if (S_ISREG(mode)) {
        return "a regular file";
    }
    return "not a regular file";
}

Fd& Fd::operator=(Fd&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its dead number.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.release();
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int Fd::release() {
    // The caller now owns the number; the -1 left behind tells the destructor there is nothing to
    // close.
    return std::exchange(fd_, -1);
}

Input OpenInput(const fs::path& path, const std::string& what) {
    const auto fail = [&](const std::string& why) -> Failure {
        return Failure{"cannot read " + what + " " + path.string() + ": " + why};
    };
    const auto not_regular = [&](mode_t mode) -> Failure {
        return fail("it is " + KindOf(mode) + ", not a regular file");
    };
    Input in;
    // Looked at before it is opened: opening a device can itself act on the device.
    if (::stat(path.c_str(), &in.st) != 0) {
        throw fail(Errno());
    }
    if (!S_ISREG(in.st.st_mode)) {
        throw not_regular(in.st.st_mode);
    }
    // Should a FIFO take the file's place after the stat, O_NONBLOCK keeps open from waiting for a
    // writer; O_CLOEXEC keeps the input out of the tools bookpack runs.
    in.fd = Fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!in.fd) {
        throw fail(Errno());
    }
    // And again once open, in case it was swapped for something else in between.
    if (::fstat(in.fd.get(), &in.st) != 0) {
        throw fail(Errno());
    }
    if (!S_ISREG(in.st.st_mode)) {
        throw not_regular(in.st.st_mode);
    }
    return in;
}

void StreamExactly(int fd, std::uint64_t size, const fs::path& path,
                   const std::function<void(Bytes)>& piece) {
    constexpr std::size_t kChunk = 1 << 20;
    // An empty file still gets a 1-byte buffer, a 300-byte file gets 300 bytes, and a 5 MiB file
    // gets 1 MiB and is read in pieces.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(size, 1), kChunk)));
    std::uint64_t done = 0;
    const auto changed = [&] {
        return Failure{"the file " + path.string() + " changed while bookpack was reading it"};
    };
    while (done < size) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kChunk));
        // A read may return less than asked for, so only n bytes are passed on and counted.
        const ssize_t n = ::read(fd, buffer.data(), want);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw Failure{"cannot read " + path.string() + ": " + Errno()};
        }
        if (n == 0) {
            throw changed();
        }
        piece(Bytes(buffer.data(), static_cast<std::size_t>(n)));
        done += static_cast<std::uint64_t>(n);
    }
    // All expected bytes are in; one more read must report the end of the file, or the file has
    // grown.
    std::uint8_t extra = 0;
    ssize_t n = 0;
    while ((n = ::read(fd, &extra, 1)) < 0 && errno == EINTR) {
    }
    if (n > 0) {
        throw changed();
    }
}

std::vector<std::uint8_t> ReadWhole(const fs::path& path, const std::string& what,
                                    std::uint64_t limit) {
    const Input in = OpenInput(path, what);
    const auto size = static_cast<std::uint64_t>(in.st.st_size);
    if (size > limit) {
        throw Failure{what + " " + path.string() + " is " + std::to_string(size) +
                      " bytes; a book can hold at most " + std::to_string(limit) +
                      " bytes in one entry"};
    }
    std::vector<std::uint8_t> bytes;
    try {
        // Reserving the full size makes a shortage show here, where it can be reported, and spares
        // the inserts below any reallocation.
        bytes.reserve(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        throw Failure{"not enough memory to read " + what + " " + path.string() + " (" +
                      std::to_string(size) + " bytes)"};
    }
    StreamExactly(in.fd.get(), size, path,
                  [&](Bytes piece) { bytes.insert(bytes.end(), piece.begin(), piece.end()); });
    return bytes;
}

Mapping MapInput(int fd, std::uint64_t size, const fs::path& path, const std::string& what) {
    try {
        return MappedFile::map_descriptor(fd, size);
    } catch (const Error& e) {
        throw Failure{"cannot read " + what + " " + path.string() + ": " + e.what()};
    }
}

} // namespace vellumo::bookpack

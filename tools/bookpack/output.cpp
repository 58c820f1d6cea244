/*
 * Writes each output through a temporary file in the output's own folder and puts it in place by a
 * rename. A TempOutput is used in the order write, finish, map if the bytes are to be checked,
 * commit; destroyed before commit, it unlinks its file. g_pending, g_scratch and g_child repeat
 * what the live objects own in a form OnSignal can use, and TempOutput and ScratchFolder change
 * their entries only while SignalsHeld blocks the signals.
 */
#include "tools/bookpack/output.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <limits.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vellumo::bookpack {
namespace {

namespace fs = std::filesystem;

// RunProgram blocks the same signals from lists of its own, so a signal added here must be added
// there too.
constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kBufferSize = 1 << 20;
constexpr std::size_t kRandomDigits = 8;
// Enough of the output's name to recognise it, leaving room for our suffix.
constexpr std::size_t kNamePart = 100;

// A signal handler can reach no object, so the temporary files' places live here, in
// the one piece of state the process shares with its handlers: a book, a package and a
// findings file may be pending at once, and a scratch folder.
struct PendingFile {
    // Borrowed from the owning object's Fd, so used has to be cleared before that object closes
    // it.
    int dir = -1;
    // A fixed array, since the handler cannot go through a std::string that may be changing; the
    // extra byte holds the terminating zero.
    std::array<char, NAME_MAX + 1> name{};
    volatile std::sig_atomic_t used = 0;
};
std::array<PendingFile, 4> g_pending;
PendingFile g_scratch;
// Zero or the id of a process group; the handler acts only on a value above zero.
volatile std::sig_atomic_t g_child = 0;

// Removes the folder name in dir with everything in it, with system calls alone (the
// handler may call nothing else). Our own scratch tree is a few levels deep.
void RemoveTreeAt(int dir, const char* name, int depth) {
    // Each level costs a descriptor and a 2 KiB buffer on the handler's stack, so the recursion is
    // bounded.
    if (depth > 16) {
        return;
    }
    // O_NOFOLLOW keeps the removal inside the tree: a symbolic link is unlinked as an entry and
    // its target is never entered.
    const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        // Read from the start again after each pass that removed something: removing
        // entries while reading may make the listing skip some.
        for (bool removed = true; removed;) {
            removed = false;
            ::lseek(fd, 0, SEEK_SET);
            // The kernel fills this with dirent64 records, which start with 64-bit fields, hence
            // the alignment. opendir is avoided because it allocates memory, which a handler must
            // not do.
            alignas(8) char buf[2048];
            for (long n; (n = ::syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0;) {
                for (long at = 0; at < n;) {
                    const auto* d = reinterpret_cast<const struct dirent64*>(buf + at);
                    at += d->d_reclen;
                    const char* e = d->d_name;
                    if (e[0] == '.' && (e[1] == '\0' || (e[1] == '.' && e[2] == '\0'))) {
                        continue;
                    }
                    // Without AT_REMOVEDIR, unlinkat refuses a folder, and that refusal is what
                    // leads to the recursion.
                    if (::unlinkat(fd, e, 0) != 0) {
                        RemoveTreeAt(fd, e, depth + 1);
                    }
                    removed = true;
                }
            }
        }
        ::close(fd);
    }
    ::unlinkat(dir, name, AT_REMOVEDIR);
}

// The child goes first, then the files it may be writing. At the end the default action is
// restored and the signal raised again, so whoever started bookpack sees it ended by that signal
// and not by a normal exit.
extern "C" void OnSignal(int sig) {
    if (const pid_t child = g_child; child > 0) {
        ::kill(-child, SIGKILL);
        int status = 0;
        // If RunProgram has already reaped the child, waitpid fails with ECHILD and the loop ends.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    for (const PendingFile& p : g_pending) {
        if (p.used) {
            ::unlinkat(p.dir, p.name.data(), 0);
        }
    }
    if (g_scratch.used) {
        RemoveTreeAt(g_scratch.dir, g_scratch.name.data(), 0);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Keeps the signals out while the pending file and the file system disagree.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (const int s : kSignals) {
            sigaddset(&set, s);
        }
        ::sigprocmask(SIG_BLOCK, &set, &old_);
    }
    // Restoring the saved mask, rather than unblocking the signals, keeps them blocked when the
    // caller had already blocked them.
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

std::string Prefix(const std::string& base) {
    // For an output "novel" this gives ".novel.bookpack-"; the process id, a dash and the random
    // digits follow.
    return "." + base.substr(0, kNamePart) + ".bookpack-";
}

// The process id in a leftover's name, when the name is exactly ours.
std::optional<pid_t> LeftoverPid(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    const std::string rest = name.substr(prefix.size());
    const auto dash = rest.find('-');
    // With "4711-0a1b2c3d" the dash is at 4 and the size is 4 + 1 + 8 = 13, so the id is 4711. At
    // most nine digits are accepted, which keeps the number within pid_t.
    if (dash == 0 || dash == std::string::npos || dash > 9 ||
        rest.size() != dash + 1 + kRandomDigits) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        const bool ok = i < dash    ? (c >= '0' && c <= '9')
                        : i == dash ? c == '-'
                                    : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        if (!ok) {
            return std::nullopt;
        }
    }
    return static_cast<pid_t>(std::stol(rest.substr(0, dash)));
}

bool ProcessIsAlive(pid_t pid) {
    // Signal 0 is not delivered, it only asks whether the process exists; EPERM means it does but
    // belongs to another user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

void RemoveTemporaryFileOnSignals() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : kSignals) {
        // Each handler run blocks the other signals as well, so a second one cannot start the
        // cleanup again halfway through.
        sigaddset(&action.sa_mask, s);
    }
    for (const int s : kSignals) {
        ::sigaction(s, &action, nullptr);
    }
}

TempOutput::TempOutput(const fs::path& output) : output_(output) {
    buffer_.reserve(kBufferSize); // before the file exists: nothing after it may throw
    base_ = output.filename().string();
    if (base_.empty() || base_ == "." || base_ == "..") {
        throw Failure{"the output " + output.string() + " names a folder; name a file"};
    }
    const fs::path dir = output.has_parent_path() ? output.parent_path() : fs::path(".");
    // Creating, renaming and unlinking all go through this descriptor, so they stay in the same
    // folder even if its path changes meanwhile.
    dir_ = Fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_) {
        throw Failure{"cannot create a file in " + dir.string() + ": " + Errno()};
    }

    // Leftovers of our own only: our name pattern, a regular file of ours, and no
    // process of that id alive (a run still going keeps its file).
    const std::string prefix = Prefix(base_);
    // closedir closes the descriptor given to fdopendir, so the listing gets a duplicate and dir_
    // stays open. A folder that cannot be listed is no error; the leftovers just stay.
    const int listing = ::dup(dir_.get());
    if (DIR* d = listing < 0 ? nullptr : ::fdopendir(listing)) {
        // Names are collected first and removed after closedir, so the folder does not change
        // while it is being read.
        std::vector<std::string> stale;
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            const auto pid = LeftoverPid(name, prefix);
            struct stat st {};
            if (pid && *pid != ::getpid() &&
                ::fstatat(dir_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && !ProcessIsAlive(*pid)) {
                stale.push_back(name);
            }
        }
        ::closedir(d);
        for (const std::string& name : stale) {
            if (::unlinkat(dir_.get(), name.c_str(), 0) == 0) {
                std::cerr << "bookpack: note: removed " << (dir / name).string()
                          << ", left by an earlier run that was stopped\n";
            }
        }
    } else if (listing >= 0) {
        ::close(listing);
    }

    std::random_device random;
    // O_EXCL makes a name already taken fail with EEXIST, which leads to another try with new
    // digits; any other error ends the loop at once.
    for (int attempt = 0; attempt < 100 && !fd_; ++attempt) {
        std::string name = prefix + std::to_string(::getpid()) + "-";
        const std::uint32_t r = random();
        for (std::size_t i = 0; i < kRandomDigits; ++i) {
            // Each digit takes four bits, lowest first: 0x1234abcd becomes "dcba4321".
            name += "0123456789abcdef"[(r >> (4 * i)) & 0xF];
        }
        // Held from creation until the slot is filled, so no signal can arrive while the file
        // exists and the handler does not know of it.
        const SignalsHeld held;
        fd_ = Fd(::openat(dir_.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd_ && errno != EEXIST) {
            throw Failure{"cannot create a file in " + dir.string() + ": " + Errno()};
        }
        if (fd_) {
            name_ = name;
            for (std::size_t i = 0; i < g_pending.size() && slot_ < 0; ++i) {
                if (!g_pending[i].used) {
                    g_pending[i].dir = dir_.get();
                    std::memcpy(g_pending[i].name.data(), name.c_str(), name.size() + 1);
                    // Set last, once the folder and the name it vouches for are in place.
                    g_pending[i].used = 1;
                    slot_ = static_cast<int>(i);
                }
            }
        }
    }
    if (!fd_) {
        throw Failure{"cannot create a file in " + dir.string() + ": " + Errno()};
    }
}

TempOutput::~TempOutput() {
    if (!committed_) {
        remove();
    }
}

void TempOutput::remove() {
    const SignalsHeld held;
    ::unlinkat(dir_.get(), name_.c_str(), 0);
    // The slot must be freed before dir_ is closed, or the handler could unlink through a
    // descriptor number that is no longer ours.
    if (slot_ >= 0) {
        g_pending[static_cast<std::size_t>(slot_)].used = 0;
    }
}

// Bytes a tool writes through this path do not pass through write, so size_ does not count them
// and map does not cover them.
fs::path TempOutput::temporary_path() const {
    const fs::path dir = output_.has_parent_path() ? output_.parent_path() : fs::path(".");
    return dir / name_;
}

void TempOutput::write(Bytes bytes) {
    // With 900,000 bytes waiting, a piece of 200,000 would pass 1,048,576, so the old bytes go out
    // first and the new ones wait. Flushing first also keeps the order when a large piece is
    // written at once.
    if (buffer_.size() + bytes.size() > kBufferSize) {
        flush();
    }
    if (bytes.size() >= kBufferSize) {
        buffer_.assign(bytes.begin(), bytes.end());
        flush();
    } else {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
    // Counts bytes accepted, including those still in the buffer; map relies on this number, so
    // finish has to come before it.
    size_ += bytes.size();
}

void TempOutput::flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_.get(), buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw Failure{"cannot write " + output_.string() + ": " + Errno()};
        }
        done += static_cast<std::size_t>(n);
    }
    // Reached only when everything is written; clear keeps the capacity for the next round.
    buffer_.clear();
}

void TempOutput::finish(mode_t mode) {
    flush();
    if (::fchmod(fd_.get(), mode) != 0) {
        throw Failure{"cannot make " + output_.string() + " executable: " + Errno()};
    }
    // Synced before commit renames the file, so that after a power cut the output's name does not
    // stand for data that never reached the disk. commit does not flush by itself.
    if (::fsync(fd_.get()) != 0) {
        throw Failure{"cannot write " + output_.string() + ": " + Errno()};
    }
}

Mapping TempOutput::map() const {
    return MapInput(fd_.get(), size_, output_, "the book just written");
}

void TempOutput::commit() {
    const SignalsHeld held;
    // Both names are in one folder and so on one file system, where the rename replaces an old
    // output in a single step. If it fails, committed_ stays false and the destructor removes the
    // temporary file.
    if (::renameat(dir_.get(), name_.c_str(), dir_.get(), base_.c_str()) != 0) {
        throw Failure{"cannot write " + output_.string() + ": " + Errno()};
    }
    committed_ = true;
    if (slot_ >= 0) {
        g_pending[static_cast<std::size_t>(slot_)].used = 0;
    }
}

ScratchFolder::ScratchFolder(const std::string& prefix) {
    const fs::path temp = fs::temp_directory_path();
    parent_ = Fd(::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string pattern = (temp / (prefix + "-XXXXXX")).string();
    if (!parent_ || pattern.size() > PATH_MAX) {
        throw Failure{"cannot make a scratch folder in " + temp.string() + ": " + Errno()};
    }
    // No signal may come between making the folder and recording it in g_scratch.
    const SignalsHeld held;
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw Failure{"cannot make a scratch folder in " + temp.string() + ": " + Errno()};
    }
    path_ = pattern;
    const std::string name = path_.filename().string();
    // There is a single record, so only one ScratchFolder may be alive at a time; a second would
    // overwrite the first one's place.
    g_scratch.dir = parent_.get();
    std::memcpy(g_scratch.name.data(), name.c_str(), name.size() + 1);
    g_scratch.used = 1;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // The record stays in use during the removal, so a signal in the middle lets the handler
    // finish the job. The error code form is used because a destructor must not throw.
    fs::remove_all(path_, ec);
    const SignalsHeld held;
    g_scratch.used = 0;
}

// The id has to be that of a group leader, because the handler kills the whole group with the
// negated number.
void SetRunningChild(int pid) {
    g_child = pid;
}

} // namespace vellumo::bookpack

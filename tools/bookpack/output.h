#pragma once
// What bookpack writes (the book, the Debian package, the findings as JSON): each a
// hidden temporary file beside its output, renamed into place only once it is whole and
// checked, and removed on any failure and on SIGINT, SIGTERM and SIGHUP, as is the
// scratch folder a package is built in, after the tool building it has been stopped. Temporary
// files are named .<output>.bookpack-<pid>-<random>, so one left by a run that could not clean up
// (killed outright, a power cut) is ours beyond doubt when its process is gone, and is removed by
// the next run for the same output.

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/base/bytes.h"
#include "tools/bookpack/input.h"

namespace vellumo::bookpack {

// Installs the signal handlers that remove the temporary files; once, at start.
void RemoveTemporaryFileOnSignals();

// A folder of our own under the temporary directory (named PREFIX-XXXXXX), removed with
// everything in it when it goes out of scope or a signal ends the run.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix);
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    Fd parent_;
};

// The process group of a tool being run (its leader's id), ended first when a signal
// ends the run, so that nothing writes into what is being removed; 0 for none.
void SetRunningChild(int pid);

class TempOutput {
public:
    // Removes leftovers of earlier runs for this output, then creates the temporary file.
    explicit TempOutput(const std::filesystem::path& output);
    TempOutput(const TempOutput&) = delete;
    TempOutput& operator=(const TempOutput&) = delete;
    // Removes the temporary file unless commit() has renamed it.
    ~TempOutput();

    void write(Bytes bytes);
    std::uint64_t size() const { return size_; }
    // Flushes, gives the file its mode (executable, as a book is) and syncs it; then its
    // bytes can be read back.
    void finish(mode_t mode = 0755);
    // The temporary file's path, for a tool that writes it by name.
    std::filesystem::path temporary_path() const;
    Mapping map() const;
    // Renames the file to the output.
    void commit();

private:
    void flush();
    void remove();

    std::filesystem::path output_;
    std::string base_;
    Fd dir_;
    std::string name_;
    int slot_ = -1;
    Fd fd_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t size_ = 0;
    bool committed_ = false;
};

} // namespace vellumo::bookpack

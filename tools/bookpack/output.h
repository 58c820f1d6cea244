#pragma once
// The book being written: a hidden temporary file beside the output, renamed into place
// only once it is whole and checked, and removed on any failure and on SIGINT, SIGTERM
// and SIGHUP. Temporary files are named .<output>.bookpack-<pid>-<random>, so one left
// by a run that could not clean up (killed outright, a power cut) is ours beyond doubt
// when its process is gone, and is removed by the next run for the same output.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/bytes.h"
#include "tools/bookpack/input.h"

namespace vellumo::bookpack {

// Installs the signal handlers that remove the temporary file; once, at start.
void RemoveTemporaryFileOnSignals();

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
    // Flushes, makes the file executable and syncs it; then its bytes can be read back.
    void finish();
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
    Fd fd_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t size_ = 0;
    bool committed_ = false;
};

} // namespace vellumo::bookpack

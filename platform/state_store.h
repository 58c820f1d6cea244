#pragma once
// A small store of named text values that outlives the program: the reader keeps where
// a book was left in one. The store only reads and writes; what goes in is the caller's.
//
// KeyFileStore keeps the values in a key file:
//     # Vellumo Reader reading state
//     [book]
//     zoom=1.25
// Keys are ASCII letters, digits, '-' and '_'; values are UTF-8 with "\\", "\n", "\r"
// and "\t" escaped. A file that is not exactly that is damaged and read as nothing.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vellumo {

using StateValues = std::map<std::string, std::string>;

struct StateLoad {
    StateValues values;
    // Why the stored values were ignored; empty when they were read or none were stored.
    std::string problem;
};

class StateStore {
public:
    virtual ~StateStore() = default;
    virtual StateLoad Load() = 0;
    // Replaces everything stored by values in one step: a reader sees the old values
    // or the new ones, never a mixture. Empty, or what went wrong.
    virtual std::string Save(const StateValues& values) = 0;
};

class KeyFileStore final : public StateStore {
public:
    explicit KeyFileStore(std::filesystem::path path) : path_(std::move(path)) {}
    StateLoad Load() override;
    // Writes a temporary file beside the key file and renames it over the key file; the
    // folder is made (private to the user) when missing, and the file is the user's
    // alone (0600) whatever the umask and whatever the file it replaces.
    std::string Save(const StateValues& values) override;
    const std::filesystem::path& path() const { return path_; }

    // Larger files are damaged: the reader writes a few hundred bytes.
    static constexpr std::size_t kMaxFileSize = 64 * 1024;

private:
    std::filesystem::path path_;
};

// Picks up a state kept under an older name, once: when nothing is stored at path yet
// and path's folder holds a file whose name is_legacy says is of the older form, the
// file named legacy_name() there (asked for only then: it may be costly to work out) is
// moved to path. Never replaces a file. The old path when one was moved.
std::optional<std::filesystem::path>
AdoptLegacyStateFile(const std::filesystem::path& path,
                     const std::function<bool(std::string_view)>& is_legacy,
                     const std::function<std::string()>& legacy_name);

// The key file text of values; nullopt when a key cannot be written.
std::optional<std::string> FormatKeyFile(const StateValues& values);
// The values of a key file text, or nullopt with problem saying what is damaged.
std::optional<StateValues> ParseKeyFile(std::string_view text, std::string& problem);

} // namespace vellumo

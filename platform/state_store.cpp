/*
 * Keeps a small map of keys and values in a text file: a comment line, a [book] line, then one
 * key=value line per entry. FormatKeyFile and ParseKeyFile mirror each other, with escaping that
 * holds every value to a single line. KeyFileStore puts them on disk: Load tells a missing file
 * from a damaged one, and Save replaces the file through a temporary one. AdoptLegacyStateFile
 * moves a file with an older name to the current path; it acts only while that path is free, so it
 * belongs before the first Load or Save.
 */
#include "platform/state_store.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/base/utf8.h"

namespace vellumo {

namespace {

constexpr std::string_view kHeader = "# Vellumo Reader reading state";
constexpr std::string_view kGroup = "[book]";

// Used for writing and reading alike. The narrow alphabet leaves out '=', '#' and line breaks, so
// a key can neither split its line in the wrong place nor turn it into a comment.
bool ValidKey(std::string_view key) {
    if (key.empty() || key.size() > 64)
        return false;
    for (char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// The backslash is doubled so that a value holding a backslash and an n stays distinct from one
// holding a line break. Bytes of multi-byte UTF-8 characters never match these ASCII cases and
// pass through.
std::string Escape(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<std::string> Unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        // A backslash at the very end has nothing to escape; like an unknown escape, it makes the
        // whole value invalid.
        if (++i == value.size())
            return std::nullopt;
        switch (value[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

std::string Describe(const std::filesystem::path& path, const std::string& what) {
    return "the reading state " + path.string() + " " + what;
}

} // namespace

// Returns the old path only when the file now stands under the new name; nullopt covers both
// nothing to adopt and a step that failed.
std::optional<std::filesystem::path>
AdoptLegacyStateFile(const std::filesystem::path& path,
                     const std::function<bool(std::string_view)>& is_legacy,
                     const std::function<std::string()>& legacy_name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link counts as taken. An error
    // gives another type than not_found and also stops here.
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found)
        return std::nullopt;
    const fs::path folder = path.parent_path();
    bool any = false;
    // legacy_name is called only if the folder holds some name that is_legacy accepts. A folder
    // that cannot be read sets ec and ends the loop with nothing found.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (is_legacy(it->path().filename().string())) {
            any = true;
            break;
        }
    }
    if (!any)
        return std::nullopt;
    const fs::path old = folder / legacy_name();
    if (!fs::is_regular_file(fs::symlink_status(old, ec)))
        return std::nullopt;
    // A link, then the old name's removal: unlike a rename, the link never replaces a
    // file that another reader of the book wrote in the meantime.
    if (::link(old.c_str(), path.c_str()) != 0)
        return std::nullopt;
    ::unlink(old.c_str());
    // The result of the unlink does not matter here: once the link exists, the state is reachable
    // under the new path.
    return old;
}

// One invalid key refuses the whole map, so no entry is silently dropped. Values are made valid
// UTF-8 first because ParseKeyFile rejects a file with any malformed byte; such a value reads back
// repaired, not identical.
std::optional<std::string> FormatKeyFile(const StateValues& values) {
    std::string text = std::string(kHeader) + "\n" + std::string(kGroup) + "\n";
    for (const auto& [key, value] : values) {
        if (!ValidKey(key))
            return std::nullopt;
        text += key + "=" + Escape(MakeValidUtf8(value)) + "\n";
    }
    return text;
}

// All or nothing: the first bad line discards what was read before it. The problem is worded to
// follow the path in Describe, as in "the reading state ... names page twice".
std::optional<StateValues> ParseKeyFile(std::string_view text, std::string& problem) {
    if (!IsValidUtf8(text)) {
        problem = "is not UTF-8 text";
        return std::nullopt;
    }
    StateValues values;
    bool in_group = false;
    std::size_t line_number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // FormatKeyFile ends each line with a line break, so its absence means the text was cut.
        // Without this check "page=123" cut to "page=12" would pass as a good value.
        if (end == std::string_view::npos) {
            problem = "ends in the middle of a line";
            return std::nullopt;
        }
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        ++line_number;
        const std::string where = "line " + std::to_string(line_number);
        if (line.empty() || line.front() == '#')
            continue;
        // Only blank and comment lines may come before the group. A second [book] line is not
        // matched here and fails below as a line without '='.
        if (!in_group) {
            if (line != kGroup) {
                problem = "has " + where + " before its [book] group";
                return std::nullopt;
            }
            in_group = true;
            continue;
        }
        // The first '=' splits the line, so "a=b=c" gives key a and value "b=c". Without one, key
        // is the whole line and the test below must refuse it before eq + 1 is used.
        const std::size_t eq = line.find('=');
        const std::string_view key = line.substr(0, eq);
        if (eq == std::string_view::npos || !ValidKey(key)) {
            problem = "has a damaged " + where;
            return std::nullopt;
        }
        std::optional<std::string> value = Unescape(line.substr(eq + 1));
        if (!value) {
            problem = "has a damaged value on " + where;
            return std::nullopt;
        }
        // emplace keeps the first value and reports the duplicate, which is refused rather than
        // resolved.
        if (!values.emplace(std::string(key), std::move(*value)).second) {
            problem = "names " + std::string(key) + " twice";
            return std::nullopt;
        }
    }
    // Reached by an empty text too, so a zero-length file is a problem, while a map without
    // entries still writes the group and loads again.
    if (!in_group) {
        problem = "has no [book] group";
        return std::nullopt;
    }
    return values;
}

StateLoad KeyFileStore::Load() {
    StateLoad result;
    std::error_code ec;
    // A missing file is tested before ec, which may be set for it as well; it gives empty values
    // and no problem.
    const auto status = std::filesystem::status(path_, ec);
    if (std::filesystem::status_known(status) && !std::filesystem::exists(status))
        return result; // nothing stored yet
    if (ec || !std::filesystem::is_regular_file(status)) {
        result.problem = Describe(path_, "is not a readable file");
        return result;
    }
    // The limit is applied before reading, so an oversized file is never pulled into memory.
    const auto size = std::filesystem::file_size(path_, ec);
    if (ec || size > kMaxFileSize) {
        result.problem = Describe(path_, ec ? "cannot be read" : "is too large");
        return result;
    }
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened is caught here: the stream has failed without reaching its
    // end.
    if (!in && !in.eof()) {
        result.problem = Describe(path_, "cannot be read");
        return result;
    }
    std::string problem;
    std::optional<StateValues> values = ParseKeyFile(text.str(), problem);
    if (!values) {
        result.problem = Describe(path_, problem);
        return result;
    }
    result.values = std::move(*values);
    return result;
}

// Returns an empty string on success, otherwise the message. The text is formatted before the disk
// is touched, so a bad key leaves the stored file as it was.
std::string KeyFileStore::Save(const StateValues& values) {
    const std::optional<std::string> text = FormatKeyFile(values);
    if (!text)
        return Describe(path_, "cannot hold a key of these values");
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = path_.parent_path();
    // Only a folder created here is made private; an existing one keeps its permissions.
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            return Describe(path_, "cannot be written: " + ec.message());
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    // A name of its own beside the file, so that the rename stays on one file system
    // and two readers of one book never write into one temporary file.
    std::random_device random;
    const fs::path temporary =
        path_.string() + ".tmp-" + std::to_string(random()) + std::to_string(random());
    {
        // Created private (the file may name what the user reads), and kept so whatever
        // the umask.
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return Describe(path_, std::string("cannot be written: ") + std::strerror(errno));
        bool ok = ::fchmod(fd, 0600) == 0;
        // write may take only part of the text, so at moves on by what was accepted. An
        // interrupted call is repeated, and a result of 0 counts as failure, so the loop cannot
        // spin.
        for (std::size_t at = 0; ok && at < text->size();) {
            const ssize_t n = ::write(fd, text->data() + at, text->size() - at);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            at += ok ? static_cast<std::size_t>(n) : 0;
        }
        // close stands first so that it runs even after a failed write; its own error also fails
        // the save.
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            fs::remove(temporary, ec);
            return Describe(path_, "cannot be written");
        }
    }
    // The old file stays in place until this single step, so a failure up to here costs only the
    // temporary file.
    fs::rename(temporary, path_, ec);
    if (ec) {
        // Taken before the removal, which overwrites ec.
        const std::string message = ec.message();
        fs::remove(temporary, ec);
        return Describe(path_, "cannot be replaced: " + message);
    }
    return {};
}

} // namespace vellumo

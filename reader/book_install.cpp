#include "reader/book_install.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "book/app_id.h"
#include "book/desktop_entry.h"
#include "book/icon_png.h"
#include "book/identity.h"
#include "platform/error.h"

namespace vellumo {
namespace {

namespace fs = std::filesystem;

BookIdentity Identity(const ResourcePackage& package) {
    auto book = IdentifyBook(package);
    if (!book) {
        throw Error(ErrorCode::BadPackage, "the book package holds no book record");
    }
    return *book;
}

fs::path BookPath(const fs::path& data_home, const BookIdentity& book) {
    return data_home / book.id / book.id;
}

std::vector<DataFile> Files(const fs::path& data_home, const BookIdentity& book,
                            const ResourcePackage& package) {
    return DesktopFiles(book, BookPath(data_home, book).string(), IconPngsFromPackage(package));
}

// The folders that creating path's parent would make, outermost first.
std::vector<fs::path> MissingFolders(const fs::path& path) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = path.parent_path(); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.insert(missing.begin(), p);
        if (p == p.parent_path()) {
            break;
        }
    }
    return missing;
}

fs::path ManifestPath(const fs::path& data_home, const BookIdentity& book) {
    return data_home / book.id / "installed-folders";
}

[[noreturn]] void Fail(const fs::path& path, const std::string& why) {
    throw Error(ErrorCode::Failed, "cannot write " + path.string() + ": " + why);
}

// A copy through a temporary file renamed into place, so a reader running from the
// installed copy (installing itself again) never sees a half-written file.
void CopyProgram(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec) {
        Fail(to, ec.message());
    }
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        throw Error(ErrorCode::Failed,
                    "cannot read " + from.string() + ": " + std::strerror(errno));
    }
    const fs::path temp =
        to.parent_path() / ("." + to.filename().string() + ".tmp-" + std::to_string(::getpid()));
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (out < 0) {
        const std::string why = std::strerror(errno);
        ::close(in);
        Fail(to, why);
    }
    std::vector<char> buf(1 << 20);
    bool ok = true;
    std::string why;
    while (ok) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            why = ok ? "" : std::strerror(errno);
            break;
        }
        for (ssize_t at = 0; ok && at < n;) {
            const ssize_t w = ::write(out, buf.data() + at, static_cast<std::size_t>(n - at));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            ok = w > 0;
            why = ok ? "" : std::strerror(errno);
            at += w > 0 ? w : 0;
        }
    }
    ::close(in);
    ok = ok && ::fchmod(out, 0755) == 0;
    ok = ::close(out) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), to.c_str()) != 0) {
        why = why.empty() ? std::strerror(errno) : why;
        ::unlink(temp.c_str());
        Fail(to, why);
    }
}

} // namespace

std::optional<fs::path> UserDataHome(const char* xdg_data_home, const char* home) {
    // A relative XDG_DATA_HOME is to be ignored, as the base directory rules say.
    if (xdg_data_home != nullptr && xdg_data_home[0] == '/') {
        return fs::path(xdg_data_home);
    }
    if (home != nullptr && home[0] == '/') {
        return fs::path(home) / ".local" / "share";
    }
    return std::nullopt;
}

std::vector<fs::path> InstalledFiles(const fs::path& data_home, const ResourcePackage& package) {
    const BookIdentity book = Identity(package);
    std::vector<fs::path> files{BookPath(data_home, book)};
    for (const DataFile& f : Files(data_home, book, package)) {
        files.push_back(data_home / f.path);
    }
    return files;
}

bool HoldsSameBook(const fs::path& path, const BookImage& book) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
        return false;
    }
    try {
        const auto installed = BookImage::open(path);
        const auto same = [](Bytes a, Bytes b) { return std::ranges::equal(a, b); };
        const ResourcePackage& a = installed->package();
        const ResourcePackage& b = book.package();
        const bool equal = same(installed->package_bytes(), book.package_bytes()) &&
                           same(a.index_records(), b.index_records()) &&
                           same(a.index_keys(), b.index_keys());
        // Both books were read through to compare them; neither is needed resident.
        installed->release_all_pages();
        book.release_all_pages();
        return equal;
    } catch (const Error&) {
        return false; // not a book the reader could open: not this one
    }
}

namespace {

// Whether path holds exactly bytes; false for a missing or unreadable file.
bool HoldsBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec)) ||
        fs::file_size(path, ec) != bytes.size()) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> have((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    return have == bytes;
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

} // namespace

std::vector<fs::path> InstallBook(const fs::path& data_home, const fs::path& executable,
                                  const BookImage& image, Replace replace) {
    const ResourcePackage& package = image.package();
    const BookIdentity book = Identity(package);
    const fs::path program = BookPath(data_home, book);
    const auto files = Files(data_home, book, package);
    if (replace == Replace::No) {
        const auto refuse = [&](const fs::path& what, const std::string& why) {
            throw Error(ErrorCode::InvalidValue,
                        what.string() + " " + why +
                            ", not this book; nothing was installed (--install --replace"
                            " replaces it)");
        };
        if (Exists(program)) {
            if (!HoldsSameBook(program, image)) {
                refuse(program, "is another book");
            }
        } else {
            for (const DataFile& f : files) {
                if (Exists(data_home / f.path) && !HoldsBytes(data_home / f.path, f.bytes)) {
                    refuse(data_home / f.path, "belongs to another book");
                }
            }
        }
    }
    // The folders this install makes, so that uninstalling takes them away again (and
    // only them: a folder that was there before stays).
    std::vector<fs::path> made;
    const auto note = [&](const fs::path& file) {
        for (const fs::path& f : MissingFolders(file)) {
            if (std::find(made.begin(), made.end(), f) == made.end()) {
                made.push_back(f);
            }
        }
    };
    note(program);
    for (const DataFile& f : files) {
        note(data_home / f.path);
    }
    std::vector<fs::path> folders_before;
    if (std::ifstream in(ManifestPath(data_home, book)); in) {
        for (std::string line; std::getline(in, line);) {
            folders_before.push_back(line);
        }
    }
    CopyProgram(executable, program);
    std::vector<fs::path> written{program};
    for (const fs::path& p : WriteDataFiles(data_home, files)) {
        written.push_back(p);
    }
    // Installing again keeps the folders the first install made on the list.
    for (const fs::path& f : folders_before) {
        if (std::find(made.begin(), made.end(), f) == made.end()) {
            made.push_back(f);
        }
    }
    std::string manifest;
    for (const fs::path& f : made) {
        manifest += f.string() + "\n";
    }
    WriteDataFiles(data_home, {{fs::relative(ManifestPath(data_home, book), data_home).string(),
                                {manifest.begin(), manifest.end()}}});
    return written;
}

namespace {

// Removes an install of image under book's id whose data files are data_files: the files
// that hold what was written, then the folders the install made. report_other says
// whether another book's program under that id is told (as kept) or passed over.
Uninstalled RemoveInstall(const fs::path& data_home, const BookImage& image,
                          const BookIdentity& book, std::vector<DataFile> data_files,
                          bool report_other) {
    Uninstalled result;
    const fs::path program = BookPath(data_home, book);
    // The menu entry first, so the menu never names a book already gone; the program last.
    std::vector<std::pair<fs::path, std::optional<std::vector<std::uint8_t>>>> files;
    for (DataFile& f : data_files) {
        files.emplace_back(data_home / f.path, std::move(f.bytes));
    }
    files.emplace_back(program, std::nullopt);
    if (Exists(program) && !HoldsSameBook(program, image)) {
        // Another book lives under this id: its files are not ours to take, even those
        // that happen to hold the same bytes as ours would.
        if (report_other) {
            result.kept.emplace_back(program, "another book");
        }
        return result;
    }
    for (const auto& [f, bytes] : files) {
        if (!Exists(f)) {
            continue;
        }
        if (bytes && !HoldsBytes(f, *bytes)) {
            result.kept.emplace_back(f, "changed since it was installed");
            continue;
        }
        std::error_code ec;
        if (fs::remove(f, ec)) {
            result.removed.push_back(f);
        } else if (ec) {
            throw Error(ErrorCode::Failed, "cannot remove " + f.string() + ": " + ec.message());
        }
    }
    // The folders the install made, innermost first, where they are empty now. Only
    // folders on the way to one of the book's files count, whatever the list says.
    std::vector<fs::path> folders;
    if (std::ifstream in(ManifestPath(data_home, book)); in) {
        for (std::string line; std::getline(in, line);) {
            folders.push_back(line);
        }
    }
    std::error_code ec;
    fs::remove(ManifestPath(data_home, book), ec);
    folders.push_back(data_home / book.id);
    std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
    });
    const auto on_the_way = [&](const fs::path& folder) {
        for (const auto& [f, bytes] : files) {
            const auto [fi, pi] = std::mismatch(folder.begin(), folder.end(), f.begin(), f.end());
            if (fi == folder.end() && pi != f.end()) {
                return true;
            }
        }
        return false;
    };
    for (const fs::path& f : folders) {
        if (on_the_way(f) && fs::is_directory(f, ec) && fs::is_empty(f, ec) && fs::remove(f, ec)) {
            result.removed.push_back(f);
        }
    }
    return result;
}

} // namespace

Uninstalled UninstallBook(const fs::path& data_home, const BookImage& image) {
    const ResourcePackage& package = image.package();
    const BookIdentity book = Identity(package);
    Uninstalled result =
        RemoveInstall(data_home, image, book, Files(data_home, book, package), true);
    Uninstalled earlier = RemoveEarlierInstall(data_home, image);
    result.removed.insert(result.removed.end(), earlier.removed.begin(), earlier.removed.end());
    result.kept.insert(result.kept.end(), earlier.kept.begin(), earlier.kept.end());
    return result;
}

Uninstalled RemoveEarlierInstall(const fs::path& data_home, const BookImage& image) {
    const ResourcePackage& package = image.package();
    BookIdentity book = Identity(package);
    book.id = LegacyBookApplicationId(book.title, package.index_records(), package.index_keys());
    // What earlier readers wrote: the entry, and the icon at the sizes it holds.
    std::vector<DataFile> files{{"applications/" + book.id + ".desktop", {}}};
    const std::string entry = DesktopEntryText(book, BookPath(data_home, book).string());
    files[0].bytes.assign(entry.begin(), entry.end());
    for (const IconPng& icon : IconPngsFromPackage(package)) {
        const std::string size = std::to_string(icon.width) + "x" + std::to_string(icon.height);
        files.push_back({"icons/hicolor/" + size + "/apps/" + book.id + ".png", icon.png});
    }
    return RemoveInstall(data_home, image, book, std::move(files), false);
}

} // namespace vellumo

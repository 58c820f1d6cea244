/*
 * Walks a book folder depth first and turns its visible regular files into BookFile entries,
 * throwing Failure at the first file that cannot go into a book. The Collector's constructor does
 * the whole walk: Walk lists and sorts one folder, and Visit judges one entry, going back to Walk
 * for a subfolder. Links are judged against the canonical root_, so that is set before the walk
 * starts. Accepted files gather in files_ while by_key_ remembers the names met across all
 * subfolders; take then sorts the files and hands them over.
 */
#include "tools/bookpack/book_folder.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <map>
#include <unistd.h>

#include "book/entry_name.h"
#include "platform/base/case.h"
#include "platform/resource/res_writer.h"
#include "tools/bookpack/input.h"

namespace vellumo::bookpack {
namespace {

namespace fs = std::filesystem;

// Compares whole path components, so with the root /a/book the path /a/book2/x is outside although
// the two strings share a prefix. The root itself does not count as inside, because path must have
// a component left over. Both paths must be canonical already: a ".." or a link in them is not
// resolved here.
bool IsInside(const fs::path& path, const fs::path& root) {
    const auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end() && p != path.end();
}

class Collector {
public:
    Collector(const fs::path& dir, std::vector<NameClash>* clashes) : clashes_(clashes) {
        std::error_code ec;
        root_ = fs::canonical(dir, ec);
        if (ec || !fs::is_directory(root_, ec)) {
            throw Failure{"the book folder " + dir.string() + " does not exist or is not a folder"};
        }
        // Walks dir as given and not root_, so BookFile::path and the messages keep the author's
        // spelling of the folder.
        Walk(dir);
    }

    std::vector<BookFile> take() {
        // The walk goes folder by folder, so a/z.htm comes before b/a.htm; entry order needs this
        // sort of its own. files_ is moved out, so take is for one call.
        std::sort(files_.begin(), files_.end(),
                  [](const BookFile& a, const BookFile& b) { return a.upper_name < b.upper_name; });
        return std::move(files_);
    }

private:
    void Walk(const fs::path& dir) {
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) {
            throw Failure{"cannot read the folder " + dir.string() + ": " + ec.message()};
        }
        std::vector<fs::path> entries;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            entries.push_back(it->path());
        }
        // On an error increment turns the iterator into the end iterator and the loop stops as if
        // the folder were done. Without this test a listing cut short would pass for a complete
        // one.
        if (ec) {
            throw Failure{"cannot read the folder " + dir.string() + ": " + ec.message()};
        }
        // A fixed order, so which of two clashing files is named first does not depend
        // on the file system.
        std::sort(entries.begin(), entries.end());
        for (const fs::path& path : entries) {
            Visit(path);
        }
    }

    void Visit(const fs::path& path) {
        const std::string name = path.filename().string();
        struct stat st {};
        // lstat describes a link itself, which is what lets S_ISLNK be true below.
        if (::lstat(path.c_str(), &st) != 0) {
            throw Failure{"cannot read " + path.string() + ": " + Errno()};
        }
        // Tested before the type, so a hidden folder is not entered and a hidden link is not
        // resolved, even a broken one.
        if (name.front() == '.') {
            std::cerr << "bookpack: note: skipping the hidden "
                      << (S_ISDIR(st.st_mode) ? "folder " : "file ") << path.string() << "\n";
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            Walk(path);
            return;
        }
        fs::path source = path;
        if (S_ISLNK(st.st_mode)) {
            source = LinkTarget(path);
            // Refills st from the target, so the type and size tests below and BookFile::st
            // describe what will be read and not the link.
            if (::stat(source.c_str(), &st) != 0) {
                throw Failure{"cannot read the symbolic link " + path.string() + ": " + Errno()};
            }
            if (S_ISDIR(st.st_mode)) {
                throw Failure{"the symbolic link " + path.string() + " leads to a folder (" +
                              source.string() + "); bookpack follows links to files only"};
            }
        }
        if (!S_ISREG(st.st_mode)) {
            throw Failure{"the book file " + path.string() + " is " + KindOf(st.st_mode) +
                          ", not a regular file"};
        }
        if (const auto fault = BookFileNameFault(name)) {
            throw Failure{"the book file " + path.string() +
                          " cannot be served by the reader: " + *fault};
        }
        if (::access(source.c_str(), R_OK) != 0) {
            throw Failure{"cannot read the book file " + path.string() + ": " + Errno()};
        }
        if (static_cast<std::uint64_t>(st.st_size) > res::kMaxEntryDataSize) {
            throw Failure{"the book file " + path.string() + " is " + std::to_string(st.st_size) +
                          " bytes; a book file can hold at most " +
                          std::to_string(res::kMaxEntryDataSize) + " bytes"};
        }
        // try_emplace leaves the stored path alone when the key is taken, so at->second is the
        // first file met. A third file of that name is paired with the first again, not with the
        // second.
        const auto [at, inserted] = by_key_.try_emplace(CaseKey(name), path);
        if (!inserted && clashes_ != nullptr) {
            clashes_->push_back({at->second, path});
            return;
        }
        if (!inserted) {
            throw Failure{"the book files " + at->second.string() + " and " + path.string() +
                          " have the same name once upper-cased; the reader finds files by"
                          " name alone, so rename one of them"};
        }
        files_.push_back({UpperCaseUtf8(name), path, source, st});
    }

    // Where a link leads once every link on the way is followed; only a place inside
    // the book folder will do.
    fs::path LinkTarget(const fs::path& link) const {
        std::error_code ec;
        const fs::path target = fs::canonical(link, ec);
        if (ec == std::errc::too_many_symbolic_link_levels) {
            throw Failure{"the symbolic link " + link.string() + " is part of a loop"};
        }
        if (ec) {
            // Reads the link's own text just for the message; ec is reused, and to stays empty if
            // this fails as well.
            const fs::path to = fs::read_symlink(link, ec);
            throw Failure{"the symbolic link " + link.string() + " leads nowhere (to " +
                          to.string() + ")"};
        }
        if (!IsInside(target, root_)) {
            throw Failure{"the symbolic link " + link.string() +
                          " leads outside the book folder (to " + target.string() +
                          "); bookpack follows links only inside the book folder"};
        }
        return target;
    }

    fs::path root_;
    std::vector<BookFile> files_;
    // Spans the whole walk, since the subfolder is no part of an entry name.
    std::map<std::string, fs::path> by_key_; // CaseKey -> path
    std::vector<NameClash>* clashes_ = nullptr;
};

} // namespace

std::vector<BookFile> CollectBookFiles(const fs::path& dir, std::vector<NameClash>* clashes) {
    return Collector(dir, clashes).take();
}

} // namespace vellumo::bookpack

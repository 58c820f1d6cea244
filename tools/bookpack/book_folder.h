#pragma once
// The files of a book folder, found in every subfolder. The reader finds a book file by
// the last segment of its address, so each file goes into the book under its own name,
// wherever it lies, and two names that the reader could not tell apart are refused.

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vellumo::bookpack {

struct BookFile {
    std::string upper_name;       // its entry name
    std::filesystem::path path;   // as the author sees it, under the folder given
    std::filesystem::path source; // what is read: the file, or the link's target
    struct stat st {};            // of the source
};

// Every regular file under dir, sorted by entry name. Hidden files and folders (a name
// starting with ".") are skipped with a note on stderr. Symbolic links are followed only
// to a regular file inside the folder; a link that leads out of it, to a folder, in a
// loop or nowhere, a FIFO, a device or a socket, a file that cannot be read, a name the
// reader cannot serve, a file too large for one entry and two names that match once
// upper-cased are all refused (Failure) with their paths.
// With clashes given, two names that match once upper-cased are listed there instead
// (the first in walking order stays among the files, the second is left out), so that
// a check can report every clash at once.
struct NameClash {
    std::filesystem::path first, second;
};
std::vector<BookFile> CollectBookFiles(const std::filesystem::path& dir,
                                       std::vector<NameClash>* clashes = nullptr);

} // namespace vellumo::bookpack

#pragma once
// A book installed for one user, as the desktop's menus find applications: the book
// itself under DATA/ID/ID, its .desktop file under DATA/applications and its icon under
// DATA/icons/hicolor, where DATA is the user's XDG data folder (~/.local/share).
// Uninstalling removes exactly those files, found again from the book's own id, and the
// folders the install had to make (listed in DATA/ID/installed-folders).
//
// An id names a book, but anyone can make a book and aim at another's id, so the id is
// never taken as proof: a book is the same book when its package (the .res and its index)
// is the same, byte for byte. Installing never replaces another book's program or files
// unless asked to, and uninstalling removes only what this book would write, unchanged.

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/resource/package.h"

namespace vellumo {

// XDG_DATA_HOME when it is set to an absolute path, else HOME/.local/share; nullopt when
// neither gives an absolute path. Either may be null.
std::optional<std::filesystem::path> UserDataHome(const char* xdg_data_home, const char* home);

// Every file InstallBook writes for this package, in the order it writes them (the book
// first, so the menu entry never names a book not yet there).
std::vector<std::filesystem::path> InstalledFiles(const std::filesystem::path& data_home,
                                                  const ResourcePackage& package);

// Whether the file at path is a book program carrying exactly this package (in any build
// of the reader). False for anything else, a file that cannot be read among them.
bool HoldsSameBook(const std::filesystem::path& path, const BookImage& book);

enum class Replace { No, Yes };

// Copies the book program at executable (book is its image) and writes its .desktop
// file and icons. Returns the files written. Throws Error(BadPackage) when the package
// has no record, Error(Failed) naming a file that could not be written, and
// Error(InvalidValue) when, without Replace::Yes, the place holds another book's program,
// or no program but files other than this book's.
std::vector<std::filesystem::path> InstallBook(const std::filesystem::path& data_home,
                                               const std::filesystem::path& executable,
                                               const BookImage& book,
                                               Replace replace = Replace::No);

struct Uninstalled {
    std::vector<std::filesystem::path> removed;
    // What stayed, and why ("another book", "changed since it was installed").
    std::vector<std::pair<std::filesystem::path, std::string>> kept;
};

// Removes the files InstalledFiles names where each holds what this book installs (the
// program its own package, the others the very bytes it writes), then the folders the
// install made (the book's own among them) where they are empty; a folder that was there
// before the install stays. When the program there is another book's, nothing is removed.
// It also removes an install of this book by an earlier reader (RemoveEarlierInstall).
Uninstalled UninstallBook(const std::filesystem::path& data_home, const BookImage& book);

// Removes what an earlier reader's --install of this book wrote, under the id earlier
// readers gave it (LegacyBookApplicationId), by the same rules: only when the program
// there is this book, only files that hold what that install wrote. Another book under
// that id is passed over in silence. --install calls it too, so that the menu does not
// show the book twice.
Uninstalled RemoveEarlierInstall(const std::filesystem::path& data_home, const BookImage& book);

} // namespace vellumo

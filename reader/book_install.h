#pragma once
// A book installed for one user, as the desktop's menus find applications: the book
// itself under DATA/ID/ID, its .desktop file under DATA/applications and its icon under
// DATA/icons/hicolor, where DATA is the user's XDG data folder (~/.local/share).
// Uninstalling removes exactly those files, found again from the book's own id, and the
// folders the install had to make (listed in DATA/ID/installed-folders).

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

// Copies the book program at executable (the package is its own) and writes its
// .desktop file and icons. Returns the files written. Throws Error(BadPackage) when
// the package has no record, Error(Failed) naming a file that could not be written.
std::vector<std::filesystem::path> InstallBook(const std::filesystem::path& data_home,
                                               const std::filesystem::path& executable,
                                               const ResourcePackage& package);

// Removes the files InstalledFiles names that exist, then the folders the install made
// (the book's own among them) where they are empty; a folder that was there before the
// install stays. Returns what it removed.
std::vector<std::filesystem::path> UninstallBook(const std::filesystem::path& data_home,
                                                 const ResourcePackage& package);

} // namespace vellumo

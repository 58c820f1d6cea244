#pragma once
// Which application a packed book is to the desktop: a reverse-DNS name made from the
// book's title and its package, used as the window's class and program name, as the
// name of its .desktop file and icons, and as the folder it installs into.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/resource/package.h"

namespace vellumo {

inline constexpr std::string_view kBookIdPrefix = "org.vellumo.book.";

// A 64-bit FNV-1a hash of the package's index (every entry's name, size and place), so
// two books of one title differ while the same inputs keep their id. Constant work per
// entry; the pages themselves are never read.
std::uint64_t PackageHash(const ResourcePackage& package);

// "org.vellumo.book." + the title's slug + "-" + 8 hex digits of the hash: the slug keeps
// ASCII letters (lower-cased) and digits, folds accented Latin letters to their base
// letters, and turns every other run into one "-"; it is at most 48 characters, starts
// with a letter ("book-" goes in front of a leading digit) and is "book" for a title
// that leaves nothing.
std::string BookApplicationId(std::string_view title_utf8, std::uint64_t package_hash);

// The rules desktops and D-Bus put on an application id: at most 255 characters, two
// or more non-empty elements split by ".", each of [A-Za-z0-9_-], none starting with a
// digit.
bool IsValidApplicationId(std::string_view id);

} // namespace vellumo

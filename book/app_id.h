#pragma once
// Which application a packed book is to the desktop: a reverse-DNS name made from the
// book's title and its package, used as the window's class and program name, as the
// name of its .desktop file and icons, and as the folder it installs into.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/bytes.h"
#include "platform/base/sha256.h"

namespace vellumo {

inline constexpr std::string_view kBookIdPrefix = "org.vellumo.book.";

// How many hex digits of the package's index digest (ResourcePackage::index_digest) end
// the id: 80 bits, so that making a book with another book's id takes a second preimage
// of SHA-256 cut to 80 bits, not a search of seconds. The id is also the Debian package's
// name.
inline constexpr std::size_t kBookIdHashDigits = 20;

// "org.vellumo.book." + the title's slug + "-" + 20 hex digits of the digest: the slug keeps
// ASCII letters (lower-cased) and digits, folds accented Latin letters to their base
// letters, and turns every other run into one "-"; it is at most 48 characters, starts
// with a letter ("book-" goes in front of a leading digit) and is "book" for a title
// that leaves nothing.
std::string BookApplicationId(std::string_view title_utf8, const Sha256Digest& package_digest);

// The id earlier readers gave the same book: the slug, "-" and 8 hex digits of a 32-bit
// FNV-1a hash of the index (records, then keys). Only for finding what they installed;
// it proves nothing (books aiming at it are found in a fraction of a second).
std::string LegacyBookApplicationId(std::string_view title_utf8, Bytes index_records,
                                    Bytes index_keys);

// The rules desktops and D-Bus put on an application id: at most 255 characters, two
// or more non-empty elements split by ".", each of [A-Za-z0-9_-], none starting with a
// digit.
bool IsValidApplicationId(std::string_view id);

} // namespace vellumo

#pragma once
// A Debian package of a packed book, built with dpkg-deb: the book under
// /usr/lib/ID/ID, a launcher /usr/bin/NAME, the .desktop file and icons under /usr/share,
// the reader's manual page, and Depends worked out by dpkg-shlibdeps from the libraries the reader
// links, with the packages of those it loads at run time.

#include <filesystem>
#include <string>
#include <vector>

#include "book/desktop_entry.h"
#include "book/icon_png.h"
#include "book/identity.h"
#include "book/record.h"

namespace vellumo::bookpack {

struct DebBook {
    std::filesystem::path program; // the packed book
    BookIdentity identity;
    BookRecord record;
    std::vector<IconPng> icons;
    // More files under /usr (paths relative to it), such as manual pages
    // (share/man/man1/NAME.1, which go in gzipped).
    std::vector<DataFile> extra;
    // The libraries the reader loads at run time rather than links (full paths), which
    // dpkg-shlibdeps cannot see in it: the package depends on what each one's package
    // asks of the programs that use it.
    std::vector<std::string> loaded_libraries;
    // Packages the book's text asks for (fonts of its scripts): its Recommends.
    std::vector<std::string> recommends;
};

// The package's name: the id's last element, which is already lower-case letters,
// digits and "-" starting with a letter, as Debian wants.
std::string DebPackageName(const BookIdentity& book);
// The record's compile date as a Debian version when it is made of digits, letters,
// ".", "+", "~" and "-" and starts with a digit ("2024-06-01" becomes "2024.06.01");
// "1" otherwise.
std::string DebVersion(const std::string& compile_date);

// Builds the package at out, through a temporary file renamed into place. File times
// come from SOURCE_DATE_EPOCH when it is set, else from the compile date (else 1970), so
// the same book gives the same package. Throws Failure naming the step that failed.
void BuildDeb(const DebBook& book, const std::filesystem::path& out);

} // namespace vellumo::bookpack

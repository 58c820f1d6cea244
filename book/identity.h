#pragma once
// What the desktop is told about a packed book: its application id, its name and its
// author, read from the book's own record and package.

#include <optional>
#include <string>
#include <string_view>

#include "platform/resource/package.h"

namespace vellumo {

struct BookIdentity {
    std::string id;     // BookApplicationId of the title and the package
    std::string title;  // UTF-8
    std::string author; // UTF-8
};

// Nullopt when the package holds no record (the reader then says so itself).
std::optional<BookIdentity> IdentifyBook(const ResourcePackage& package);

// The name of the file the book's reading state is kept in: "book-" and the 64 hex
// digits of the package's index digest, ".state". It never reads a page, so it costs the
// same for a book of three pages and one of a gigabyte, and copies of one book (in any
// build of the reader) share it.
std::string ReadingStateFileName(const ResourcePackage& package);
// The name earlier readers gave the same file: SHA-256 of all the package's bytes (the
// .res), 64 hex digits, ".state". Reading all of a book to name it is what the new name
// avoids; this is only for picking up a state kept under the old name.
std::string LegacyReadingStateFileName(Bytes package_bytes);
// True for a name of that older form.
bool IsLegacyReadingStateFileName(std::string_view name);

} // namespace vellumo

#pragma once
// What the desktop is told about a packed book: its application id, its name and its
// author, read from the book's own record and package.

#include <optional>
#include <string>

#include "platform/resource/package.h"

namespace vellumo {

struct BookIdentity {
    std::string id;     // BookApplicationId of the title and the package
    std::string title;  // UTF-8
    std::string author; // UTF-8
};

// Nullopt when the package holds no record (the reader then says so itself).
std::optional<BookIdentity> IdentifyBook(const ResourcePackage& package);

} // namespace vellumo

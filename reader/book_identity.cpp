/*
 * Identifies a book by an id made from its record's title and the package's hash.
 */
#include "reader/book_identity.h"

#include "platform/error.h"
#include "reader/app_id.h"
#include "reader/book_record.h"

namespace vellumo {

std::optional<BookIdentity> IdentifyBook(const ResourcePackage& package) {
    if (package.find(ResId::text(std::string(kResRecordType)), ResId::number(kResRecordName)) ==
        nullptr) {
        // A missing record is no error here; the installer's Identity turns it into BadPackage.
        return std::nullopt;
    }
    const BookRecord record = LoadBookRecord(package);
    return BookIdentity{BookApplicationId(record.Title, PackageHash(package)), record.Title,
                        record.Author};
}

} // namespace vellumo

#include "book/identity.h"

#include "book/app_id.h"
#include "book/record.h"
#include "platform/error.h"

namespace vellumo {

std::optional<BookIdentity> IdentifyBook(const ResourcePackage& package) {
    if (package.find(ResId::text(std::string(kResRecordType)), ResId::number(kResRecordName)) ==
        nullptr) {
        return std::nullopt;
    }
    const BookRecord record = LoadBookRecord(package);
    return BookIdentity{BookApplicationId(record.Title, PackageHash(package)), record.Title,
                        record.Author};
}

} // namespace vellumo

/*
 * Derives the names a packed book goes by: its desktop identity from the book record, and its
 * reading-state file names from digests.
 */
#include "book/identity.h"

#include "book/app_id.h"
#include "book/record.h"
#include "platform/base/sha256.h"
#include "platform/error.h"

namespace vellumo {

std::optional<BookIdentity> IdentifyBook(const ResourcePackage& package) {
    // Checked before loading, so a package without a record gives nullopt and LoadBookRecord is
    // not called.
    if (package.find(ResId::text(std::string(kResRecordType)), ResId::number(kResRecordName)) ==
        nullptr) {
        return std::nullopt;
    }
    const BookRecord record = LoadBookRecord(package);
    return BookIdentity{BookApplicationId(record.Title, package.index_digest()), record.Title,
                        record.Author};
}

std::string ReadingStateFileName(const ResourcePackage& package) {
    return "book-" + HexDigest(package.index_digest()) + ".state";
}

std::string LegacyReadingStateFileName(Bytes package_bytes) {
    return HexDigest(Sha256Of(package_bytes)) + ".state";
}

bool IsLegacyReadingStateFileName(std::string_view name) {
    constexpr std::string_view kSuffix = ".state";
    // The length must be 64 + 6 = 70, which also keeps out the newer "book-" names of 75.
    // Upper-case hex digits do not match.
    if (name.size() != 64 + kSuffix.size() || !name.ends_with(kSuffix)) {
        return false;
    }
    return name.substr(0, 64).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

} // namespace vellumo

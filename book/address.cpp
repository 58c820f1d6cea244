/*
 * Cuts an address down to the entry name in its last segment, and builds the address of a file
 * beside a given page. Both directions drop the query and fragment before looking for the last
 * '/', because a slash in there would otherwise pass for a path separator.
 */
#include "book/address.h"

namespace vellumo {

SegmentName EntryNameOfAddress(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    const auto slash = url.find_last_of('/');
    if (slash == std::string_view::npos) {
        return {std::nullopt, "it names no file of the book"};
    }
    return EntryNameOfSegment(url.substr(slash + 1));
}

std::string SiblingAddress(std::string_view page_address, std::string_view name) {
    std::string address = "res:///";
    page_address = page_address.substr(0, page_address.find_first_of("?#"));
    const auto slash = page_address.find_last_of('/');
    if (slash != std::string_view::npos && page_address.starts_with("res:")) {
        address = page_address.substr(0, slash + 1);
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // A '/' in the name becomes %2F and a '%' becomes %25, so the name stays one segment;
        // bytes from 0x80 up go in unescaped.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c >= 0x80;
        if (plain) {
            address += ch;
        } else {
            address += '%';
            address += kHex[c >> 4];
            address += kHex[c & 0x0F];
        }
    }
    return address;
}

} // namespace vellumo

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

} // namespace vellumo

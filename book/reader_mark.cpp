#include "book/reader_mark.h"

#include <algorithm>
#include <functional>

namespace vellumo {

bool CarriesReaderMark(Bytes program) {
    const std::boyer_moore_horspool_searcher search(kReaderMarkHead.begin(), kReaderMarkHead.end());
    auto from = program.begin();
    while (true) {
        const auto [at, end] = search(from, program.end());
        if (at == program.end()) {
            return false;
        }
        if (static_cast<std::size_t>(program.end() - end) >= kReaderMarkTail.size() &&
            std::equal(kReaderMarkTail.begin(), kReaderMarkTail.end(), end)) {
            return true;
        }
        from = at + 1;
    }
}

} // namespace vellumo

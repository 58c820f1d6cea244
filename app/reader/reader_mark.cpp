#include "book/reader_mark.h"

namespace {

// Nothing refers to it, so it is marked to stay through compiler and linker.
[[gnu::used, gnu::retain]] constexpr std::array<char, vellumo::kReaderMarkSize> kMark =
    vellumo::ReaderMark();

} // namespace

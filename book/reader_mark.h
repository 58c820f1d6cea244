#pragma once
// The mark every reader program carries, by which bookpack tells a reader built here
// from any other file. The program holds head and tail side by side; a tool that looks
// for the mark keeps the two apart (each a separate constant, the head ending at its
// terminating zero), so it never carries the whole mark and is never taken for a reader.

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/base/bytes.h"

namespace vellumo {

inline constexpr std::string_view kReaderMarkHead = "vellumo reader program/";
inline constexpr std::string_view kReaderMarkTail = "7c41e9a0b35d28f6";
inline constexpr std::size_t kReaderMarkSize = kReaderMarkHead.size() + kReaderMarkTail.size();

// Head and tail joined, as the reader program holds them.
constexpr std::array<char, kReaderMarkSize> ReaderMark() {
    std::array<char, kReaderMarkSize> mark{};
    std::size_t at = 0;
    for (const char c : kReaderMarkHead) {
        mark[at++] = c;
    }
    for (const char c : kReaderMarkTail) {
        mark[at++] = c;
    }
    return mark;
}

// Whether a program's bytes hold the mark, head and tail side by side.
bool CarriesReaderMark(Bytes program);

} // namespace vellumo

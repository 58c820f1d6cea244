// libFuzzer target: the reading state file, as the reader loads it. A file that parses
// writes back to a file that parses to the same values, and the reading state made of the
// values is the same after one round through the store's values.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/state_store.h"
#include "reader/reading_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    const auto values = vellumo::ParseKeyFile(text, problem);
    if (!values) {
        if (problem.empty()) {
            __builtin_trap(); // a refusal always says why
        }
        return 0;
    }
    const auto written = vellumo::FormatKeyFile(*values);
    if (!written) {
        __builtin_trap();
    }
    std::string again_problem;
    const auto again = vellumo::ParseKeyFile(*written, again_problem);
    if (!again || *again != *values) {
        __builtin_trap();
    }
    const vellumo::ReadingState state = vellumo::ReadingStateFromValues(*values);
    const vellumo::ReadingState once =
        vellumo::ReadingStateFromValues(vellumo::ValuesFromReadingState(state));
    const vellumo::ReadingState twice =
        vellumo::ReadingStateFromValues(vellumo::ValuesFromReadingState(once));
    if (!(once == twice)) {
        __builtin_trap();
    }
    return 0;
}

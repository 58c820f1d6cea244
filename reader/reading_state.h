#pragma once
// What the reader remembers of a book between launches, and how it reads from and
// writes to the store's named values. Values that make no sense are read as unset.

#include <optional>
#include <string>

#include "platform/state_store.h"
#include "platform/ui.h"

namespace vellumo {

struct ReadingState {
    // The inner size of the window when it was last restored, in twips.
    std::optional<ui::Twips> width;
    std::optional<ui::Twips> height;
    bool maximized = true; // as the window opens the first time
    bool full_screen = false;
    double zoom = 1.0;
    // The last page of the book (its entry name), its title and scroll position.
    std::string page;
    std::string title;
    double scroll_y = 0;

    friend bool operator==(const ReadingState&, const ReadingState&) = default;
};

ReadingState ReadingStateFromValues(const StateValues& values);
StateValues ValuesFromReadingState(const ReadingState& state);

// Whether the command line (--no-remember) or the environment (VELLUMO_NO_REMEMBER=1)
// turns remembering off; no_remember_env is the variable's value, or null.
bool RememberWanted(int argc, const char* const* argv, const char* no_remember_env);

} // namespace vellumo

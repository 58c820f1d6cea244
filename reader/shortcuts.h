#pragma once
// The reader's keyboard and mouse shortcuts: which chord runs which command. The toolbar's
// eight commands come first, in the order of their buttons.

#include <optional>
#include <span>

#include "platform/ui.h"

namespace vellumo {

enum class Command {
    Back,
    Forward,
    Reload,
    Home,
    Stop,
    Find,
    Print,
    About,
    FindInBook,
    FindNext,
    FindPrevious,
    PageTop,
    PageBottom,
    ZoomIn,
    ZoomOut,
    ZoomReset,
    FullScreen,
    CaretBrowsing,
    Close,
    // Closes the find bar when it is open, else stops a load.
    Escape,
};

struct Shortcut {
    ui::KeyChord chord;
    Command command;
};

// Every shortcut, in the order a user guide would list them.
std::span<const Shortcut> Shortcuts();
// The command of a chord; none for a chord the reader leaves alone.
std::optional<Command> CommandForKey(const ui::KeyChord& chord);
// The index of the toolbar button that runs command, or -1 for a command of no button.
int ToolbarIndex(Command command);

} // namespace vellumo

/*
 * Keeps the bindings from key chords to commands in one constant table and answers lookups from
 * it. A chord is compared with the entries in table order and the first equal one gives its
 * command, so a chord entered twice would run only its first command. Several chords may share a
 * command. The command's enum value in turn tells whether a toolbar button runs it.
 */
#include "reader/shortcuts.h"

#include <algorithm>
#include <array>

namespace vellumo {

namespace {

using ui::Key;
using ui::KeyChord;

// The values after the key are its character, 0 for a named key, then Ctrl, Shift and Alt.
constexpr KeyChord Plain(Key key) {
    return {key, 0, false, false, false};
}
constexpr KeyChord Alt(Key key) {
    return {key, 0, false, false, true};
}
constexpr KeyChord Shift(Key key) {
    return {key, 0, false, true, false};
}
// Letters stand in lower case even with Shift: Ctrl+Shift+F is 'f' with the shift flag set, not
// 'F'.
constexpr KeyChord Ctrl(char32_t c, bool shift = false) {
    return {Key::Character, c, true, shift, false};
}
constexpr KeyChord CtrlKey(Key key) {
    return {key, 0, true, false, false};
}

// GNOME's document viewers and the common browsers agree on these.
constexpr std::array kShortcuts = {
    Shortcut{Alt(Key::Left), Command::Back},
    Shortcut{Plain(Key::BrowserBack), Command::Back},
    Shortcut{Alt(Key::Right), Command::Forward},
    Shortcut{Plain(Key::BrowserForward), Command::Forward},
    Shortcut{Alt(Key::Home), Command::Home},
    Shortcut{Plain(Key::F5), Command::Reload},
    Shortcut{Ctrl('r'), Command::Reload},
    Shortcut{Plain(Key::Escape), Command::Escape},
    Shortcut{Ctrl('f'), Command::Find},
    Shortcut{Ctrl('f', true), Command::FindInBook},
    Shortcut{Ctrl('g'), Command::FindNext},
    Shortcut{Ctrl('g', true), Command::FindPrevious},
    Shortcut{Plain(Key::F3), Command::FindNext},
    Shortcut{Shift(Key::F3), Command::FindPrevious},
    Shortcut{CtrlKey(Key::Home), Command::PageTop},
    Shortcut{CtrlKey(Key::End), Command::PageBottom},
    Shortcut{Ctrl('p'), Command::Print},
    Shortcut{Ctrl('+'), Command::ZoomIn},
    // Ctrl and the plus key without Shift, as browsers take it on keyboards where plus
    // needs Shift.
    Shortcut{Ctrl('='), Command::ZoomIn},
    Shortcut{CtrlKey(Key::WheelUp), Command::ZoomIn},
    Shortcut{Ctrl('-'), Command::ZoomOut},
    Shortcut{CtrlKey(Key::WheelDown), Command::ZoomOut},
    Shortcut{Ctrl('0'), Command::ZoomReset},
    Shortcut{Plain(Key::F11), Command::FullScreen},
    Shortcut{Plain(Key::F7), Command::CaretBrowsing},
    Shortcut{Ctrl('w'), Command::Close},
    Shortcut{Ctrl('q'), Command::Close},
};

} // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const Shortcut> Shortcuts() {
    return kShortcuts;
}

std::optional<Command> CommandForKey(const ui::KeyChord& chord) {
    const auto it = std::find_if(kShortcuts.begin(), kShortcuts.end(),
                                 [&](const Shortcut& s) { return s.chord == chord; });
    if (it == kShortcuts.end())
        return std::nullopt;
    return it->command;
}

int ToolbarIndex(Command command) {
    // Relies on the enum's order, Back being 0 and About 7: Find gives 5, while FindInBook, at 8,
    // gives -1. A command inserted before About would shift the buttons' indexes.
    const int index = static_cast<int>(command);
    return index <= static_cast<int>(Command::About) ? index : -1;
}

} // namespace vellumo

#pragma once
// What a control's widget makes of GDK input: the control's key codes, characters,
// shift and button arguments, access keys and cursors. Plain functions, so that they
// are tested without a display.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ui.h"

namespace vellumo::gtk {

// The control's key code for a key (given as its keyval without modifiers): upper-case
// ASCII for letters, ASCII for digits, 13 Enter, 27 Esc, 32 Space, 37-40 arrows, and
// so on; 0 for keys without a code.
std::int16_t KeyCodeFromKeyval(guint keyval);
// The character a key press delivers (KeyPress), or 0 when it delivers none.
std::int16_t KeyAsciiFromKeyval(guint keyval, GdkModifierType state);
// Shift argument: shift 1, ctrl 2, alt 4.
std::int16_t ShiftFromState(GdkModifierType state);
// Button argument of a press or release: left 1, right 2, middle 4; 0 for others.
std::int16_t ButtonFromGdkButton(guint button);
// Button argument of a move: the set of held buttons.
std::int16_t ButtonsFromState(GdkModifierType state);
// True when key_char (any case) is one of access_keys.
bool MatchesAccessKey(std::string_view access_keys, guint32 key_char);
// Cursor name for a MousePointer code, or null for the default (and for 99, custom).
const char* CursorNameForPointer(std::int16_t pointer);

// The key of a key event as if no modifier were held (Shift+1 is still the key 1), but
// keypad keys keep the meaning the lock state gives them.
guint UnshiftedKeyval(const GdkEventKey& event);
// Tab moves the focus on, Alt combinations belong to the window's access keys, and Ctrl
// combinations, function keys and Escape to the window's shortcuts, so such keys go on
// to the window after the control has seen them.
bool KeyStaysWithWindow(const GdkEventKey& event);

// The chord of a key event for the window's shortcuts; none for keys no shortcut could
// use (bare characters, modifiers alone).
std::optional<ui::KeyChord> ChordFromKey(const GdkEventKey& event);
// The chord of a mouse button (8 back, 9 forward) or wheel step, with the held keys.
std::optional<ui::KeyChord> ChordFromButton(guint button, GdkModifierType state);
std::optional<ui::KeyChord> ChordFromWheel(bool up, GdkModifierType state);

} // namespace vellumo::gtk

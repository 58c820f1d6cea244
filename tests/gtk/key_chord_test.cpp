// How GDK key, button and wheel events become the chords of the reader's shortcuts.
// Needs GTK headers but no display.

#include <gtest/gtest.h>

#include "platform/gtk/gtk_input.h"

namespace vellumo::gtk {
namespace {

using ui::Key;
using ui::KeyChord;

GdkEventKey KeyEvent(guint keyval, guint state) {
    GdkEventKey e{};
    e.type = GDK_KEY_PRESS;
    e.keyval = keyval;
    e.state = state;
    return e;
}

TEST(KeyChord, KeysBecomeTheChordsOfTheShortcutTable) {
    const struct {
        guint keyval, state;
        std::optional<KeyChord> chord;
    } cases[] = {
        {GDK_KEY_Left, GDK_MOD1_MASK, KeyChord{Key::Left, 0, false, false, true}},
        {GDK_KEY_KP_Right, GDK_MOD1_MASK, KeyChord{Key::Right, 0, false, false, true}},
        {GDK_KEY_Home, GDK_MOD1_MASK, KeyChord{Key::Home, 0, false, false, true}},
        {GDK_KEY_F5, 0, KeyChord{Key::F5}},
        {GDK_KEY_F3, GDK_SHIFT_MASK, KeyChord{Key::F3, 0, false, true}},
        {GDK_KEY_Escape, 0, KeyChord{Key::Escape}},
        {GDK_KEY_Back, 0, KeyChord{Key::BrowserBack}},
        {GDK_KEY_r, GDK_CONTROL_MASK, KeyChord{Key::Character, 'r', true}},
        // Shift+Ctrl+G arrives as the capital letter: the chord is g with Shift.
        {GDK_KEY_G, GDK_CONTROL_MASK | GDK_SHIFT_MASK, KeyChord{Key::Character, 'g', true, true}},
        // The Shift that makes '+' is part of the character.
        {GDK_KEY_plus, GDK_CONTROL_MASK | GDK_SHIFT_MASK, KeyChord{Key::Character, '+', true}},
        {GDK_KEY_KP_Add, GDK_CONTROL_MASK, KeyChord{Key::Character, '+', true}},
        {GDK_KEY_KP_Subtract, GDK_CONTROL_MASK, KeyChord{Key::Character, '-', true}},
        {GDK_KEY_KP_0, GDK_CONTROL_MASK, KeyChord{Key::Character, '0', true}},
        // Lock keys change nothing.
        {GDK_KEY_w, GDK_CONTROL_MASK | GDK_LOCK_MASK | GDK_MOD2_MASK,
         KeyChord{Key::Character, 'w', true}},
        // Plain typing and lone modifiers are no chords.
        {GDK_KEY_f, 0, std::nullopt},
        {GDK_KEY_F, GDK_SHIFT_MASK, std::nullopt},
        {GDK_KEY_Control_L, GDK_CONTROL_MASK, std::nullopt},
        {GDK_KEY_space, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(gdk_keyval_name(c.keyval));
        EXPECT_EQ(ChordFromKey(KeyEvent(c.keyval, c.state)), c.chord);
    }
}

TEST(KeyChord, MouseButtonsAndTheWheel) {
    EXPECT_EQ(ChordFromButton(8, GdkModifierType(0)), KeyChord{Key::BrowserBack});
    EXPECT_EQ(ChordFromButton(9, GdkModifierType(0)), KeyChord{Key::BrowserForward});
    EXPECT_EQ(ChordFromButton(1, GdkModifierType(0)), std::nullopt);
    EXPECT_EQ(ChordFromButton(3, GDK_CONTROL_MASK), std::nullopt);
    EXPECT_EQ(ChordFromWheel(true, GDK_CONTROL_MASK), (KeyChord{Key::WheelUp, 0, true}));
    EXPECT_EQ(ChordFromWheel(false, GdkModifierType(GDK_CONTROL_MASK | GDK_BUTTON1_MASK)),
              (KeyChord{Key::WheelDown, 0, true}));
}

TEST(KeyChord, ShortcutKeysGoOnFromAFocusedButton) {
    for (guint keyval : {GDK_KEY_F5, GDK_KEY_F11, GDK_KEY_Escape, GDK_KEY_Tab})
        EXPECT_TRUE(KeyStaysWithWindow(KeyEvent(keyval, 0))) << gdk_keyval_name(keyval);
    EXPECT_TRUE(KeyStaysWithWindow(KeyEvent(GDK_KEY_w, GDK_CONTROL_MASK)));
    EXPECT_TRUE(KeyStaysWithWindow(KeyEvent(GDK_KEY_Left, GDK_MOD1_MASK)));
    // The button's own keys stay with it.
    for (guint keyval : {GDK_KEY_space, GDK_KEY_Return, GDK_KEY_a, GDK_KEY_Left})
        EXPECT_FALSE(KeyStaysWithWindow(KeyEvent(keyval, 0))) << gdk_keyval_name(keyval);
}

} // namespace
} // namespace vellumo::gtk

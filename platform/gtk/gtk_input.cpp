/*
 * Turns GDK keys, buttons and modifier state into two separate vocabularies: the small integer
 * codes of a control's events, and the ui::KeyChord values that window shortcuts are matched with.
 * On the control side a keyval becomes a key code and, separately, a typed character, because many
 * keys have one without the other. UnshiftedKeyval leans on KeyCodeFromKeyval to decide whether
 * the unmodified key is worth using. On the shortcut side, key, button and wheel input all end in
 * WithModifiers, so the three kinds of chord carry their modifier flags alike. Nothing here keeps
 * state between calls.
 */
#include "platform/gtk/gtk_input.h"

#include "platform/base/utf8.h"

namespace vellumo::gtk {

// Tries the contiguous ranges by arithmetic first, then searches the table. The table holds
// punctuation only in its unshifted form, so a semicolon gives 186 but a colon gives 0; pass a
// keyval with Shift already taken out.
std::int16_t KeyCodeFromKeyval(guint keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) {
        return static_cast<std::int16_t>(keyval - GDK_KEY_a + 'A');
    }
    if ((keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) ||
        (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)) {
        return static_cast<std::int16_t>(keyval);
    }
    // Keypad digits have codes of their own, apart from the top row: keypad 5 gives 96 + 5 = 101,
    // while the top-row 5 gives 53.
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) {
        return static_cast<std::int16_t>(96 + (keyval - GDK_KEY_KP_0));
    }
    // F5 gives 112 + 4 = 116; F24, the last with a code, gives 135.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) {
        return static_cast<std::int16_t>(112 + (keyval - GDK_KEY_F1));
    }
    struct Entry {
        guint keyval;
        std::int16_t code;
    };
    // Left and right modifiers share one code. A keypad key without Num Lock arrives as a
    // navigation keyval and takes that key's code, so keypad 7 is 103 with the lock on and 36,
    // like Home, with it off.
    static constexpr Entry kTable[] = {
        {GDK_KEY_BackSpace, 8},      {GDK_KEY_Tab, 9},
        {GDK_KEY_ISO_Left_Tab, 9},   {GDK_KEY_Clear, 12},
        {GDK_KEY_Return, 13},        {GDK_KEY_KP_Enter, 13},
        {GDK_KEY_Shift_L, 16},       {GDK_KEY_Shift_R, 16},
        {GDK_KEY_Control_L, 17},     {GDK_KEY_Control_R, 17},
        {GDK_KEY_Alt_L, 18},         {GDK_KEY_Alt_R, 18},
        {GDK_KEY_Pause, 19},         {GDK_KEY_Caps_Lock, 20},
        {GDK_KEY_Escape, 27},        {GDK_KEY_space, 32},
        {GDK_KEY_Page_Up, 33},       {GDK_KEY_Page_Down, 34},
        {GDK_KEY_End, 35},           {GDK_KEY_Home, 36},
        {GDK_KEY_Left, 37},          {GDK_KEY_Up, 38},
        {GDK_KEY_Right, 39},         {GDK_KEY_Down, 40},
        {GDK_KEY_Select, 41},        {GDK_KEY_Print, 42},
        {GDK_KEY_Execute, 43},       {GDK_KEY_Insert, 45},
        {GDK_KEY_Delete, 46},        {GDK_KEY_Help, 47},
        {GDK_KEY_KP_Home, 36},       {GDK_KEY_KP_Left, 37},
        {GDK_KEY_KP_Up, 38},         {GDK_KEY_KP_Right, 39},
        {GDK_KEY_KP_Down, 40},       {GDK_KEY_KP_Page_Up, 33},
        {GDK_KEY_KP_Page_Down, 34},  {GDK_KEY_KP_End, 35},
        {GDK_KEY_KP_Insert, 45},     {GDK_KEY_KP_Delete, 46},
        {GDK_KEY_KP_Multiply, 106},  {GDK_KEY_KP_Add, 107},
        {GDK_KEY_KP_Separator, 108}, {GDK_KEY_KP_Subtract, 109},
        {GDK_KEY_KP_Decimal, 110},   {GDK_KEY_KP_Divide, 111},
        {GDK_KEY_Num_Lock, 144},     {GDK_KEY_Scroll_Lock, 145},
        {GDK_KEY_semicolon, 186},    {GDK_KEY_equal, 187},
        {GDK_KEY_comma, 188},        {GDK_KEY_minus, 189},
        {GDK_KEY_period, 190},       {GDK_KEY_slash, 191},
        {GDK_KEY_grave, 192},        {GDK_KEY_bracketleft, 219},
        {GDK_KEY_backslash, 220},    {GDK_KEY_bracketright, 221},
        {GDK_KEY_apostrophe, 222},
    };
    for (const Entry& e : kTable) {
        if (e.keyval == keyval) {
            return e.code;
        }
    }
    return 0;
}

std::int16_t KeyAsciiFromKeyval(guint keyval, GdkModifierType state) {
    if ((state & GDK_MOD1_MASK) != 0) {
        return 0; // Alt combinations are access keys, not typed characters
    }
    // These keys must be settled before the tests below: their characters lie under 0x20 and would
    // be dropped there, and with Ctrl held they would give 0.
    switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        return 13;
    case GDK_KEY_Escape:
        return 27;
    case GDK_KEY_BackSpace:
        return 8;
    case GDK_KEY_Tab:
        return 9;
    default:
        break;
    }
    const guint32 ch = gdk_keyval_to_unicode(keyval);
    if ((state & GDK_CONTROL_MASK) != 0) {
        // Ctrl+letter types the control character of that letter.
        if (ch >= 'a' && ch <= 'z') {
            // Ctrl+C gives 'c' - 'a' + 1 = 3; the upper-case branch gives the same 3 when Shift or
            // Caps Lock is on.
            return static_cast<std::int16_t>(ch - 'a' + 1);
        }
        if (ch >= 'A' && ch <= 'Z') {
            return static_cast<std::int16_t>(ch - 'A' + 1);
        }
        return 0;
    }
    // Control characters and DEL are not typed text, and from 0x8000 on a character would no
    // longer fit a positive std::int16_t.
    if (ch < 0x20 || ch == 0x7F || ch >= 0x8000) {
        return 0;
    }
    return static_cast<std::int16_t>(ch);
}

std::int16_t ShiftFromState(GdkModifierType state) {
    std::int16_t shift = 0;
    if ((state & GDK_SHIFT_MASK) != 0) {
        shift |= 1;
    }
    if ((state & GDK_CONTROL_MASK) != 0) {
        shift |= 2;
    }
    if ((state & GDK_MOD1_MASK) != 0) {
        shift |= 4;
    }
    return shift;
}

std::int16_t ButtonFromGdkButton(guint button) {
    switch (button) {
    case GDK_BUTTON_PRIMARY:
        return 1;
    case GDK_BUTTON_SECONDARY:
        return 2;
    case GDK_BUTTON_MIDDLE:
        return 4;
    default:
        return 0;
    }
}

// GDK numbers the middle button 2 and the right one 3, so the last two bits look swapped but agree
// with ButtonFromGdkButton. Left and middle held together give 1 | 4 = 5.
std::int16_t ButtonsFromState(GdkModifierType state) {
    std::int16_t buttons = 0;
    if ((state & GDK_BUTTON1_MASK) != 0) {
        buttons |= 1;
    }
    if ((state & GDK_BUTTON3_MASK) != 0) {
        buttons |= 2;
    }
    if ((state & GDK_BUTTON2_MASK) != 0) {
        buttons |= 4;
    }
    return buttons;
}

// Both sides are lowered before comparing, and the keys are walked by whole UTF-8 characters, so
// letters outside ASCII match too. An empty access_keys matches nothing.
bool MatchesAccessKey(std::string_view access_keys, guint32 key_char) {
    const guint32 wanted = g_unichar_tolower(key_char);
    for (std::size_t pos = 0; pos < access_keys.size();) {
        const Utf8Char c = DecodeUtf8Char(access_keys, pos);
        pos += c.length;
        // A stray byte is no key.
        if (c.valid && g_unichar_tolower(c.code_point) == wanted) {
            return true;
        }
    }
    return false;
}

// The names are string literals, so the caller must not free them. Codes 1, 4 and 10 name the
// default cursor outright, which differs from the null of an unknown code.
const char* CursorNameForPointer(std::int16_t pointer) {
    switch (pointer) {
    case 1:
        return "default";
    case 2:
        return "crosshair";
    case 3:
        return "text";
    case 4:
        return "default";
    case 5:
        return "all-scroll";
    case 6:
        return "nesw-resize";
    case 7:
        return "ns-resize";
    case 8:
        return "nwse-resize";
    case 9:
        return "ew-resize";
    case 10:
        return "default";
    case 11:
        return "wait";
    case 12:
        return "not-allowed";
    case 13:
        return "progress";
    case 14:
        return "help";
    case 15:
        return "move";
    default:
        return nullptr; // 0 default, 99 custom, unknown codes
    }
}

// Translates the hardware key again with no modifiers but in the event's own group, so the active
// layout still counts. The event needs a valid window, as its display supplies the keymap.
guint UnshiftedKeyval(const GdkEventKey& event) {
    guint keyval = event.keyval;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event.window));
    guint plain = 0;
    if (keymap != nullptr &&
        gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode,
                                            static_cast<GdkModifierType>(0), event.group, &plain,
                                            nullptr, nullptr, nullptr) &&
        plain != 0) {
        // The plain keyval is taken only if it has a key code; otherwise the event's own stands.
        // Keypad keys are left out because translating without modifiers also drops Num Lock,
        // which would turn a keypad 7 into Home.
        if (KeyCodeFromKeyval(plain) != 0 &&
            !(keyval >= GDK_KEY_KP_Space && keyval <= GDK_KEY_KP_9)) {
            keyval = plain;
        }
    }
    return keyval;
}

// Shift+Tab usually arrives as ISO_Left_Tab, hence the separate test. Shift alone does not count,
// since it is part of ordinary typing.
bool KeyStaysWithWindow(const GdkEventKey& event) {
    return event.keyval == GDK_KEY_Tab || event.keyval == GDK_KEY_ISO_Left_Tab ||
           event.keyval == GDK_KEY_KP_Tab || event.keyval == GDK_KEY_Escape ||
           (event.keyval >= GDK_KEY_F1 && event.keyval <= GDK_KEY_F35) ||
           (event.state & (GDK_MOD1_MASK | GDK_CONTROL_MASK)) != 0;
}

namespace {

ui::KeyChord WithModifiers(ui::KeyChord chord, GdkModifierType state) {
    chord.ctrl = (state & GDK_CONTROL_MASK) != 0;
    chord.shift = (state & GDK_SHIFT_MASK) != 0;
    chord.alt = (state & GDK_MOD1_MASK) != 0;
    return chord;
}

// Keys that make a chord even without a modifier. Keypad variants fold into the main key, so a
// shortcut need not list both.
std::optional<ui::Key> NamedKey(guint keyval) {
    switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        return ui::Key::Left;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        return ui::Key::Right;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
        return ui::Key::Home;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
        return ui::Key::End;
    case GDK_KEY_Escape:
        return ui::Key::Escape;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        return ui::Key::Return;
    case GDK_KEY_F3:
        return ui::Key::F3;
    case GDK_KEY_F5:
        return ui::Key::F5;
    case GDK_KEY_F7:
        return ui::Key::F7;
    case GDK_KEY_F11:
        return ui::Key::F11;
    case GDK_KEY_Back:
        return ui::Key::BrowserBack;
    case GDK_KEY_Forward:
        return ui::Key::BrowserForward;
    default:
        return std::nullopt;
    }
}

} // namespace

// Named keys are tried first, since the character path below refuses anything without Ctrl or Alt.
std::optional<ui::KeyChord> ChordFromKey(const GdkEventKey& event) {
    const auto state =
        static_cast<GdkModifierType>(event.state & gtk_accelerator_get_default_mod_mask());
    if (const std::optional<ui::Key> key = NamedKey(event.keyval))
        return WithModifiers({*key}, state);
    char32_t c = 0;
    switch (event.keyval) {
    case GDK_KEY_KP_Add:
        c = '+';
        break;
    case GDK_KEY_KP_Subtract:
        c = '-';
        break;
    case GDK_KEY_KP_0:
    // Keypad 0 arrives as KP_Insert when Num Lock is off, so Ctrl with that key gives '0' in
    // either state.
    case GDK_KEY_KP_Insert:
        c = '0';
        break;
    default:
        // Lowering makes Ctrl+Shift+F the character 'f' with the shift flag set, whatever Caps
        // Lock does. Modifier keys alone have no character and give 0, which the next test
        // rejects.
        c = gdk_keyval_to_unicode(gdk_keyval_to_lower(event.keyval));
        break;
    }
    // A bare character is typing, never a shortcut of the window.
    if (c < 0x20 || c == 0x7F || (state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) == 0)
        return std::nullopt;
    ui::KeyChord chord = WithModifiers({ui::Key::Character, c}, state);
    // Shift that makes the character ('+' on many keyboards) is part of it.
    const bool letter = gdk_keyval_to_lower(event.keyval) != gdk_keyval_to_upper(event.keyval);
    // A keyval whose lower and upper forms are equal is no letter. Where '+' is Shift+'=', Ctrl
    // with it therefore gives '+' without shift, the same chord as Ctrl and the keypad's plus.
    if (!letter)
        chord.shift = false;
    return chord;
}

std::optional<ui::KeyChord> ChordFromButton(guint button, GdkModifierType state) {
    if (button != 8 && button != 9)
        return std::nullopt;
    return WithModifiers(
        {button == 8 ? ui::Key::BrowserBack : ui::Key::BrowserForward},
        static_cast<GdkModifierType>(state & gtk_accelerator_get_default_mod_mask()));
}

// Unlike the other two, this gives a chord for every step, even with no modifier held, so plain
// scrolling yields one with all three flags false.
std::optional<ui::KeyChord> ChordFromWheel(bool up, GdkModifierType state) {
    return WithModifiers(
        {up ? ui::Key::WheelUp : ui::Key::WheelDown},
        static_cast<GdkModifierType>(state & gtk_accelerator_get_default_mod_mask()));
}

} // namespace vellumo::gtk

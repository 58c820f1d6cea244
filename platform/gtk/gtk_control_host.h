#pragma once
// The real host of one ButtonEx: a GTK 3 drawing area placed in a GtkFixed, which shows
// the control's retained image (a gdi memory context with a 32-bit colour bitmap) and
// turns GDK pointer, key and focus events into the control's notifications.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/control_host.h"
#include "platform/gdi/retained_surface.h"

namespace vellumo::gtk {

class GtkControlHost : public ControlHost {
public:
    ~GtkControlHost() override = default;

    // The drawing area; owned by the host (it holds a reference) and placed in the
    // container given at creation.
    virtual GtkWidget* widget() = 0;

    // The container's default-button signal; a change sends the ambient notification
    // "DisplayAsDefault".
    virtual void SetAmbientDisplayAsDefault(bool display_as_default) = 0;
    // Called with the key of every property the control reports as changed.
    virtual void OnPropertyChanged(std::function<void(std::string_view key)> hook) = 0;
};

// Puts a new host at (left, top) of container with the given outer size, all in twips
// (15 per pixel). The host's widget is shown unless SetVisible(false) follows.
std::unique_ptr<GtkControlHost> MakeGtkControlHost(GtkFixed* container, float left_twips,
                                                   float top_twips, float width_twips,
                                                   float height_twips);

// What the host does with GDK input, as plain functions so that they can be tested
// without a display.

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
// Pixel size of a twips extent at 15 twips per pixel, nearest (halves to even),
// never negative.
int PixelsFromTwips(float twips);
// True when key_char (any case) is one of access_keys.
bool MatchesAccessKey(std::string_view access_keys, guint32 key_char);
// Cursor name for a MousePointer code, or null for the default (and for 99, custom).
const char* CursorNameForPointer(std::int16_t pointer);

// Builds the A8 alpha of the shown image while BackStyle is 0 (shared with every host).
using vellumo::BuildShapeMask;

} // namespace vellumo::gtk

/*
 * Translates the GTK events of one control's widget into calls on a notification sink, with
 * positions divided by ControlScale() so that they are in the control's own pixels. The static
 * handlers get the object back through the signal's user data and cope with a null sink: their
 * bookkeeping and return values stay the same and only the notification is dropped. A second set
 * of handlers sits on the enclosing GtkWindow, for Alt access keys and for whether the pointer is
 * inside. That set follows the widget from window to window, so it is connected and released
 * separately from the widget's own.
 */
#include "platform/gtk/gtk_control_input.h"

#include "platform/gtk/screen_units.h"

#include <string>

#include "platform/gtk/gtk_input.h"

namespace vellumo::gtk {

// Keeps a bare pointer to the widget and a reference to the control, so both must outlive this
// object. The host builds it before placing the widget in its container; the AttachToplevel call
// at the end then finds no window, and "hierarchy-changed" makes the connection later.
ControlInput::ControlInput(GtkWidget* widget, const RetainedUserControl& control)
    : widget_(widget), control_(control) {
    gtk_widget_add_events(widget_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK |
                                       GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK |
                                       GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    signals_.Connect(widget_, "button-press-event", G_CALLBACK(&ControlInput::OnButtonPress), this);
    signals_.Connect(widget_, "button-release-event", G_CALLBACK(&ControlInput::OnButtonRelease),
                     this);
    signals_.Connect(widget_, "motion-notify-event", G_CALLBACK(&ControlInput::OnMotion), this);
    signals_.Connect(widget_, "key-press-event", G_CALLBACK(&ControlInput::OnKeyPress), this);
    signals_.Connect(widget_, "key-release-event", G_CALLBACK(&ControlInput::OnKeyRelease), this);
    signals_.Connect(widget_, "focus-in-event", G_CALLBACK(&ControlInput::OnFocusIn), this);
    signals_.Connect(widget_, "focus-out-event", G_CALLBACK(&ControlInput::OnFocusOut), this);
    signals_.Connect(widget_, "hierarchy-changed", G_CALLBACK(&ControlInput::OnHierarchyChanged),
                     this);
    signals_.Connect(widget_, "destroy", G_CALLBACK(&ControlInput::OnDestroy), this);
    AttachToplevel();
}

ControlInput::~ControlInput() {
    DetachToplevel();
    signals_.DisconnectAll();
}

// The top-level window tells us when the pointer leaves it altogether and carries the
// access keys of every control in it.
void ControlInput::AttachToplevel() {
    if (destroyed_) {
        return;
    }
    GtkWidget* top = gtk_widget_get_toplevel(widget_);
    // For a widget not yet in a window, gtk_widget_get_toplevel returns the topmost ancestor, or
    // the widget itself, so the result counts only if it really is a window.
    if (top == nullptr || !gtk_widget_is_toplevel(top) || !GTK_IS_WINDOW(top)) {
        top = nullptr;
    }
    // Staying in the same window keeps the handlers and, with them, the current
    // pointer_in_toplevel_, which a new attachment would set back to true.
    if (top == toplevel_) {
        return;
    }
    DetachToplevel();
    if (top == nullptr) {
        return;
    }
    toplevel_ = top;
    // GObject nulls toplevel_ if the window goes first. The registration is tied to this member's
    // address, so it must be removed before the member is reassigned or this object is freed.
    g_object_add_weak_pointer(G_OBJECT(toplevel_), reinterpret_cast<gpointer*>(&toplevel_));
    gtk_widget_add_events(toplevel_,
                          GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK);
    toplevel_signals_.Connect(toplevel_, "key-press-event",
                              G_CALLBACK(&ControlInput::OnToplevelKey), this);
    toplevel_signals_.Connect(toplevel_, "enter-notify-event",
                              G_CALLBACK(&ControlInput::OnToplevelCrossing), this);
    toplevel_signals_.Connect(toplevel_, "leave-notify-event",
                              G_CALLBACK(&ControlInput::OnToplevelCrossing), this);
    pointer_in_toplevel_ = true; // the query itself tells where the pointer is
}

void ControlInput::DetachToplevel() {
    // Comes before the null test because the weak pointer may already have cleared toplevel_ while
    // the signal holder still has entries.
    toplevel_signals_.DisconnectAll();
    if (toplevel_ == nullptr) {
        return;
    }
    g_object_remove_weak_pointer(G_OBJECT(toplevel_), reinterpret_cast<gpointer*>(&toplevel_));
    toplevel_ = nullptr;
}

gboolean ControlInput::OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<ControlInput*>(data);
    // A double click also delivers its second press as a plain GDK_BUTTON_PRESS, so the sink still
    // gets two OnMouseDown calls.
    if (event->type != GDK_BUTTON_PRESS) {
        return TRUE; // the extra double- and triple-click events
    }
    // Focus moves before the button is translated, so even a button that maps to 0 takes the
    // focus.
    if (gtk_widget_get_can_focus(widget) && !gtk_widget_has_focus(widget)) {
        gtk_widget_grab_focus(widget);
    }
    // The notifications take their arguments by reference, as the control's events do.
    std::int16_t button = ButtonFromGdkButton(event->button);
    if (button == 0) {
        return FALSE;
    }
    if (button == 1) {
        self->left_pressed_ = true;
    }
    std::int16_t shift = ShiftFromState(static_cast<GdkModifierType>(event->state));
    // In the control's pixels.
    float x = static_cast<float>(event->x / ControlScale());
    float y = static_cast<float>(event->y / ControlScale());
    if (self->sink_ != nullptr) {
        self->sink_->OnMouseDown(button, shift, x, y);
    }
    return TRUE;
}

gboolean ControlInput::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<ControlInput*>(data);
    std::int16_t button = ButtonFromGdkButton(event->button);
    if (button == 0) {
        return FALSE;
    }
    // Read before the flag is cleared below. A release whose press began elsewhere, or was
    // cancelled by a loss of focus, makes no click.
    const bool was_left_press = button == 1 && self->left_pressed_;
    if (button == 1) {
        self->left_pressed_ = false;
    }
    std::int16_t shift = ShiftFromState(static_cast<GdkModifierType>(event->state));
    // In the control's pixels.
    float x = static_cast<float>(event->x / ControlScale());
    float y = static_cast<float>(event->y / ControlScale());
    const RetainedImage& image = self->control_.image();
    // The right and bottom edges are outside. With a width of 100 and a ControlScale() of 1.5, an
    // event x of 149 gives 99.3 and is over; 150 gives 100 and is not.
    const bool over = x >= 0 && y >= 0 && x < image.width() && y < image.height();
    // OnMouseUp precedes OnClick. The hit test is already settled, so a resize made in OnMouseUp
    // does not change it, but sink_ is tested again in case that call replaced it.
    if (self->sink_ != nullptr) {
        self->sink_->OnMouseUp(button, shift, x, y);
    }
    // A click is a left press and release both on the control.
    if (was_left_press && over && self->sink_ != nullptr) {
        self->sink_->OnClick();
    }
    return TRUE;
}

gboolean ControlInput::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<ControlInput*>(data);
    const auto state = static_cast<GdkModifierType>(event->state);
    // A motion event names no button of its own, so the held ones come from the state mask.
    std::int16_t button = ButtonsFromState(state);
    std::int16_t shift = ShiftFromState(state);
    // In the control's pixels.
    float x = static_cast<float>(event->x / ControlScale());
    float y = static_cast<float>(event->y / ControlScale());
    if (self->sink_ != nullptr) {
        self->sink_->OnMouseMove(button, shift, x, y);
    }
    return TRUE;
}

gboolean ControlInput::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<ControlInput*>(data);
    const auto state = static_cast<GdkModifierType>(event->state);
    // The key code comes from the unshifted keyval, so Shift does not change it; the character
    // below comes from the keyval as typed. Either may be 0, and then its notification is skipped.
    std::int16_t code = KeyCodeFromKeyval(UnshiftedKeyval(*event));
    std::int16_t shift = ShiftFromState(state);
    if (self->sink_ != nullptr && code != 0) {
        self->sink_->OnKeyDown(code, shift);
    }
    std::int16_t ascii = KeyAsciiFromKeyval(event->keyval, state);
    if (self->sink_ != nullptr && ascii != 0) {
        self->sink_->OnKeyPress(ascii);
    }
    // The sink has been told either way; FALSE lets the window act on the key as well.
    return KeyStaysWithWindow(*event) ? FALSE : TRUE;
}

gboolean ControlInput::OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<ControlInput*>(data);
    std::int16_t code = KeyCodeFromKeyval(UnshiftedKeyval(*event));
    std::int16_t shift = ShiftFromState(static_cast<GdkModifierType>(event->state));
    if (self->sink_ != nullptr && code != 0) {
        self->sink_->OnKeyUp(code, shift);
    }
    return KeyStaysWithWindow(*event) ? FALSE : TRUE;
}

// Returning TRUE ends the emission, so handlers still to run, such as those of other controls in
// the window, do not see a key that matched here.
gboolean ControlInput::OnToplevelKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<ControlInput*>(data);
    const auto state = static_cast<GdkModifierType>(event->state);
    if ((state & GDK_MOD1_MASK) == 0 || (state & GDK_CONTROL_MASK) != 0) {
        return FALSE;
    }
    // A disabled or unmapped control passes the key on, so another control with the same letter
    // can take it.
    if (self->destroyed_ || !gtk_widget_is_sensitive(self->widget_) ||
        !gtk_widget_get_mapped(self->widget_)) {
        return FALSE;
    }
    const guint32 ch = gdk_keyval_to_unicode(UnshiftedKeyval(*event));
    if (ch == 0 || !MatchesAccessKey(self->control_.access_keys(), ch)) {
        return FALSE;
    }
    if (self->sink_ != nullptr) {
        // Characters from 0x8000 up do not fit a positive 16-bit value and are sent as 0: "a"
        // arrives as 97, U+AC00 as 0. The key counts as handled in both cases.
        self->sink_->OnAccessKeyPress(static_cast<std::int16_t>(ch < 0x8000 ? ch : 0));
    }
    return TRUE;
}

// The host's GetCursorPos reads this flag and reports a far-off point while it is false, without
// querying the pointer.
gboolean ControlInput::OnToplevelCrossing(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    auto* self = static_cast<ControlInput*>(data);
    if (event->type == GDK_ENTER_NOTIFY) {
        self->pointer_in_toplevel_ = true;
    } else if (event->detail != GDK_NOTIFY_INFERIOR) {
        // Into one of our own child windows is not away from the window.
        self->pointer_in_toplevel_ = false;
    }
    return FALSE;
}

gboolean ControlInput::OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
    auto* self = static_cast<ControlInput*>(data);
    if (self->sink_ != nullptr) {
        self->sink_->OnGotFocus();
    }
    // FALSE, here and in OnFocusOut, leaves the event to other handlers; the host has its own on
    // both signals to redraw the focus ring.
    return FALSE;
}

gboolean ControlInput::OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer data) {
    auto* self = static_cast<ControlInput*>(data);
    // Losing the focus between press and release cancels the click, though OnMouseUp is still
    // sent.
    self->left_pressed_ = false;
    if (self->sink_ != nullptr) {
        self->sink_->OnLostFocus();
    }
    return FALSE;
}

void ControlInput::OnHierarchyChanged(GtkWidget*, GtkWidget*, gpointer data) {
    static_cast<ControlInput*>(data)->AttachToplevel();
}

void ControlInput::OnDestroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<ControlInput*>(data);
    // The window can outlive the widget, so its handlers go now; destroyed_ then keeps a later
    // hierarchy change from attaching again.
    self->DetachToplevel();
    self->destroyed_ = true;
}

} // namespace vellumo::gtk

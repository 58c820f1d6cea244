#pragma once
// The input side of a control's widget: its pointer, keyboard and focus events, and the
// access keys and pointer crossings of its top-level window, turned into the control's
// notifications.

#include <gtk/gtk.h>

#include "platform/control_host.h"
#include "platform/gdi/retained_surface.h"
#include "platform/gtk/handles.h"

namespace vellumo::gtk {

class ControlInput {
public:
    // Connects to widget, which must outlive this object; control gives the shown size
    // (a click is a press and release both on it) and the access keys.
    ControlInput(GtkWidget* widget, const RetainedUserControl& control);
    ~ControlInput();
    ControlInput(const ControlInput&) = delete;
    ControlInput& operator=(const ControlInput&) = delete;

    void SetSink(ControlNotifications* sink) { sink_ = sink; }
    // The top-level window the widget is in, or null.
    GtkWidget* toplevel() const { return toplevel_; }
    // False once the pointer has left the top-level window (not only into a child).
    bool pointer_in_toplevel() const { return pointer_in_toplevel_; }

private:
    void AttachToplevel();
    void DetachToplevel();

    static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data);
    static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data);
    static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data);
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data);
    static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data);
    static gboolean OnToplevelKey(GtkWidget*, GdkEventKey* event, gpointer data);
    static gboolean OnToplevelCrossing(GtkWidget*, GdkEventCrossing* event, gpointer data);
    static gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data);
    static gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer data);
    static void OnHierarchyChanged(GtkWidget*, GtkWidget*, gpointer data);
    static void OnDestroy(GtkWidget*, gpointer data);

    GtkWidget* widget_;
    const RetainedUserControl& control_;
    ControlNotifications* sink_ = nullptr;
    GtkWidget* toplevel_ = nullptr; // a weak pointer
    Signals toplevel_signals_;
    Signals signals_; // on the widget
    bool destroyed_ = false;
    bool pointer_in_toplevel_ = true;
    bool left_pressed_ = false;
};

} // namespace vellumo::gtk

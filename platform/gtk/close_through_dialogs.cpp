#include "platform/gtk/close_through_dialogs.h"

#include "platform/gtk/handles.h"

namespace vellumo::gtk {

namespace {

constexpr char kHoldsOwnerOpen[] = "vellumo-holds-owner-open";

// The window a dialog (or a dialog of a dialog) belongs to.
GtkWindow* RootWindow(GtkWidget* widget) {
    GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
    if (!top || !GTK_IS_WINDOW(top))
        return nullptr;
    GtkWindow* window = GTK_WINDOW(top);
    for (int depth = 0; depth < 16 && gtk_window_get_transient_for(window); ++depth)
        window = gtk_window_get_transient_for(window);
    return window;
}

// Whether one of the program's own modal windows shows over root (or over a dialog of
// it): then root stays open, and so does every dialog above it.
bool HeldOpen(GtkWindow* root) {
    const GListRef list(gtk_window_list_toplevels());
    for (GList* l = list.get(); l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (GTK_WINDOW(w) != root && gtk_widget_get_visible(w) &&
            g_object_get_data(G_OBJECT(w), kHoldsOwnerOpen) && RootWindow(w) == root)
            return true;
    }
    return false;
}

// Hides whatever holds the grab in window's group, unless it is window itself. A dialog
// run by gtk_dialog_run returns when it is hidden; its owner then destroys it.
void ReleaseGrabs(GtkWindow* window) {
    GtkWindowGroup* group = gtk_window_get_group(window);
    for (int guard = 0; guard < 16; ++guard) {
        GtkWidget* grab = gtk_window_group_get_current_grab(group);
        if (!grab)
            return;
        GtkWidget* top = gtk_widget_get_toplevel(grab);
        if (top == GTK_WIDGET(window) || !gtk_widget_get_visible(top))
            return;
        gtk_widget_hide(top);
    }
}

bool IsQuitKey(const GdkEventKey& key) {
    const guint mods = key.state & gtk_accelerator_get_default_mod_mask();
    return mods == GDK_CONTROL_MASK && gdk_keyval_to_lower(key.keyval) == GDK_KEY_q;
}

void CloseRoot(GtkWindow* root) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(root));
    if (!gdk_window)
        return;
    ReleaseGrabs(root);
    // The event owns a reference to its window, given up when the event is freed.
    const Owned<GdkEvent, gdk_event_free> close(gdk_event_new(GDK_DELETE));
    close->any.window = GRef<GdkWindow>::Borrow(gdk_window).release();
    close->any.send_event = TRUE;
    gtk_main_do_event(close.get());
}

void FilterEvent(GdkEvent* event, gpointer) {
    if (event->type == GDK_KEY_PRESS && IsQuitKey(event->key)) {
        GtkWindow* root = RootWindow(gtk_get_event_widget(event));
        if (root && !HeldOpen(root)) {
            CloseRoot(root);
            return;
        }
    }
    if (event->type == GDK_DELETE) {
        GtkWidget* widget = gtk_get_event_widget(event);
        if (widget && GTK_IS_WINDOW(widget) && !gtk_window_get_transient_for(GTK_WINDOW(widget))) {
            // Outside the modal window's grab, GTK drops the request itself.
            if (!HeldOpen(GTK_WINDOW(widget)))
                ReleaseGrabs(GTK_WINDOW(widget));
        }
    }
    gtk_main_do_event(event);
}

} // namespace

void InstallCloseThroughDialogs() {
    gdk_event_handler_set(FilterEvent, nullptr, nullptr);
}

void HoldsOwnerOpen(GtkWidget* window) {
    g_object_set_data(G_OBJECT(window), kHoldsOwnerOpen, GINT_TO_POINTER(1));
}

} // namespace vellumo::gtk

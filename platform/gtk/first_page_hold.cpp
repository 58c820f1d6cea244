// The first page held back until it has something to draw.

#include "platform/gtk/first_page_hold.h"

#include "engine_functions.h"

namespace vellumo::gtk {

FirstPageHold::FirstPageHold(GtkWidget* overlay, GtkWidget* view) : widget_(overlay), view_(view) {
    // A browser that has shown nothing yet looks like an empty page, not a hole; one
    // whose first page is on its way shows the window's face (the hold below). Only the
    // page's own place is painted: the rows that bars above the page take show the
    // window's face too.
    g_signal_connect(widget_, "draw", G_CALLBACK(+[](GtkWidget* w, cairo_t* cr, gpointer self) {
                         auto* me = static_cast<FirstPageHold*>(self);
                         if (me->holding_)
                             return gboolean(FALSE);
                         int x = 0;
                         int y = 0;
                         if (!gtk_widget_translate_coordinates(me->view_, w, 0, 0, &x, &y)) {
                             x = 0;
                             y = 0;
                         }
                         cairo_set_source_rgb(cr, 1, 1, 1);
                         cairo_rectangle(cr, x, y, gtk_widget_get_allocated_width(me->view_),
                                         gtk_widget_get_allocated_height(me->view_));
                         cairo_fill(cr);
                         return gboolean(FALSE);
                     }),
                     this);
    g_signal_connect(view_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) {
                         auto* me = static_cast<FirstPageHold*>(self);
                         if (me->holding_ && me->loaded_)
                             me->Release();
                         return gboolean(me->holding_);
                     }),
                     this);
    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         auto* me = static_cast<FirstPageHold*>(self);
                         if (!me->holding_ || me->loaded_)
                             return;
                         if (event == WEBKIT_LOAD_COMMITTED && !me->release_timer_) {
                             me->ReleaseAfter(kReleaseAfterCommitMs);
                         } else if (event == WEBKIT_LOAD_FINISHED) {
                             me->loaded_ = true;
                             me->ReleaseAfter(kReleaseAfterLoadMs);
                         }
                     }),
                     this);
}

FirstPageHold::~FirstPageHold() {
    Release();
    DisconnectAll(view_, this);
    DisconnectAll(widget_, this);
}

void FirstPageHold::Ask() {
    if (!asked_) {
        asked_ = true;
        holding_ = true;
    }
}

void FirstPageHold::ReleaseAfter(guint ms) {
    if (release_timer_)
        g_source_remove(release_timer_);
    release_timer_ = g_timeout_add(
        ms,
        +[](gpointer self) {
            auto* me = static_cast<FirstPageHold*>(self);
            me->release_timer_ = 0;
            me->Release();
            gtk_widget_queue_draw(me->widget_);
            return gboolean(G_SOURCE_REMOVE);
        },
        this);
}

void FirstPageHold::Release() {
    holding_ = false;
    if (release_timer_) {
        g_source_remove(release_timer_);
        release_timer_ = 0;
    }
}

} // namespace vellumo::gtk

// The first page held back until it has something to draw.

#include "platform/gtk/first_page_hold.h"

#include "engine_functions.h"

namespace vellumo::gtk {

FirstPageHold::FirstPageHold(GtkWidget* overlay, GtkWidget* view) : widget_(overlay), view_(view) {
    // A browser that has shown nothing yet looks like an empty page, not a hole; one
    // whose first page is on its way shows the window's face (the hold below). Only the
    // page's own place is painted: the rows that bars above the page take show the
    // window's face too.
    signals_.Connect(widget_, "draw", G_CALLBACK(+[](GtkWidget* w, cairo_t* cr, gpointer self) {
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
    signals_.Connect(view_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) {
                         auto* me = static_cast<FirstPageHold*>(self);
                         if (me->holding_ && me->loaded_)
                             me->Release();
                         return gboolean(me->holding_);
                     }),
                     this);
    signals_.Connect(view_, "load-changed",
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
    signals_.DisconnectAll();
}

void FirstPageHold::Ask() {
    if (!asked_) {
        asked_ = true;
        holding_ = true;
    }
}

void FirstPageHold::ReleaseAfter(guint ms) {
    release_timer_.Timeout(
        ms,
        +[](gpointer self) {
            auto* me = static_cast<FirstPageHold*>(self);
            me->release_timer_.reset();
            me->Release();
            gtk_widget_queue_draw(me->widget_);
            return gboolean(G_SOURCE_REMOVE);
        },
        this);
}

void FirstPageHold::Release() {
    holding_ = false;
    release_timer_.reset();
}

} // namespace vellumo::gtk

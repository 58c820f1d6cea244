/*
 * Shows a one-line message at the bottom of the overlay. The first Show builds a framed label, and
 * later ones reuse it with new text, so Hide only hides the frame.
 */
#include "platform/gtk/page_notice.h"

#include "platform/gtk/gtk_internal.h"

namespace vellumo::gtk {

void PageNotice::Show(const char* text) {
    if (!label_) {
        label_ = gtk_label_new("");
        gtk_widget_set_name(label_, "page-notice");
        atk_object_set_accessible_id(gtk_widget_get_accessible(label_), "page-notice");
        GtkWidget* frame = gtk_frame_new(nullptr);
        gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
        gtk_widget_set_halign(frame, GTK_ALIGN_CENTER);
        gtk_widget_set_valign(frame, GTK_ALIGN_END);
        gtk_container_add(GTK_CONTAINER(frame), label_);
        state_.style(label_, "vellumo-findbar");
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), frame);
        frame_ = frame;
    }
    gtk_label_set_text(GTK_LABEL(label_), text);
    // Shows the label along with its frame, as both start out hidden.
    gtk_widget_show_all(frame_);
}

void PageNotice::Hide() {
    // Nothing to hide before the first Show.
    if (frame_)
        gtk_widget_hide(frame_);
}

} // namespace vellumo::gtk

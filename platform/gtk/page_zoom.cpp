// The page's zoom and its notice over the page.

#include "platform/gtk/page_zoom.h"

#include "engine_functions.h"

#include <cmath>

namespace vellumo::gtk {

namespace {

// Keeps one notice label for its whole life: the first ShowNotice builds it, later ones only
// change its text and show it again, and the timeout hides it without destroying it.
class ZoomImpl final : public PageZoom {
public:
    ZoomImpl(GtkWindowSystem::State& state, GtkWidget* view, GtkWidget* overlay)
        : state_(state), view_(view), widget_(overlay) {}
    ZoomImpl(const ZoomImpl&) = delete;
    ZoomImpl& operator=(const ZoomImpl&) = delete;

    bool SetZoom(double factor) override {
        // Written as a negated comparison so that NaN, which compares false with everything, is
        // refused along with 0 and negative factors; isfinite then stops infinity. A refused
        // factor leaves the current zoom as it was.
        if (!(factor > 0) || !std::isfinite(factor))
            return false;
        webkit_web_view_set_zoom_level(View(), factor);
        return true;
    }
    double Zoom() const override { return webkit_web_view_get_zoom_level(View()); }
    bool ShowNotice(const std::string& utf8) override {
        if (!notice_) {
            notice_ = gtk_label_new("");
            gtk_widget_set_name(notice_, "notice");
            atk_object_set_accessible_id(gtk_widget_get_accessible(notice_), "notice");
            state_.style(notice_, "vellumo-notice");
            gtk_style_context_add_class(gtk_widget_get_style_context(notice_), "app-notification");
            gtk_widget_set_halign(notice_, GTK_ALIGN_CENTER);
            gtk_widget_set_valign(notice_, GTK_ALIGN_START);
            gtk_overlay_add_overlay(GTK_OVERLAY(widget_), notice_);
            // Over the page, never in the way of a click.
            gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(widget_), notice_, TRUE);
        }
        gtk_label_set_text(GTK_LABEL(notice_), utf8.c_str());
        gtk_widget_show(notice_);
        // The lambda captures nothing so that it converts to a plain C callback; the object
        // travels as a raw pointer and must still exist when the timeout fires.
        notice_timer_.Timeout(
            1500,
            +[](gpointer self) {
                auto* me = static_cast<ZoomImpl*>(self);
                // The source ends with this call, so the member lets go of it here.
                me->notice_timer_.reset();
                gtk_widget_hide(me->notice_);
                return gboolean(G_SOURCE_REMOVE);
            },
            this);
        return true;
    }

private:
    WebKitWebView* View() const { return WEBKIT_WEB_VIEW(view_); }

    GtkWindowSystem::State& state_;
    GtkWidget* view_;
    GtkWidget* widget_; // the browser's overlay, which the notice goes over
    // Null until the first ShowNotice; after that the overlay, as its container, holds the
    // reference to the label.
    GtkWidget* notice_ = nullptr;
    Source notice_timer_;
};

} // namespace

std::unique_ptr<PageZoom> MakePageZoom(GtkWindowSystem::State& state, GtkWidget* view,
                                       GtkWidget* overlay) {
    return std::make_unique<ZoomImpl>(state, view, overlay);
}

} // namespace vellumo::gtk

// What the reader keeps of where the book was left, read from the page (its address,
// title and scroll position), and the continue bar that offers to go back there.

#include <cmath>
#include <cstdio>
#include <utility>

#include "book/address.h"
#include "platform/gtk/page_reading.h"

#include "engine_functions.h"

namespace vellumo::gtk {

namespace {

// Follows one web view and reports its changes through a single handler. Load signals and a
// one-second poll keep scroll_y_ current, and CurrentPage() combines it with the address and title
// asked of the view at that moment. The continue bar is separate: ShowOffer() stores a callback,
// which Accept() runs or HideOffer() drops. The signal handlers, the timer and the script replies
// all use a plain pointer to this object, so it cannot be copied.
class Reading final : public PageReading {
public:
    // place_bars is called without a check, so it must hold a function.
    Reading(GtkWindowSystem::State& state, GtkWidget* view, GtkWidget* overlay,
            GCancellable* scripts, std::function<void()> place_bars)
        : state_(state), view_(view), widget_(overlay),
          scripts_(GRef<GCancellable>::Borrow(scripts)), place_bars_(std::move(place_bars)) {
        ConnectReadingState();
    }
    // The timer and the handlers call into this object, so both are stopped before any member
    // goes.
    ~Reading() override {
        scroll_poll_.reset();
        signals_.DisconnectAll();
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    // The address and title are fresh, but scroll_y comes from the last poll and can lag the page
    // by about a second.
    ui::PageInfo CurrentPage() const override {
        ui::PageInfo page;
        const char* uri = webkit_web_view_get_uri(View());
        page.url = uri ? uri : "";
        // The scheme is matched in either case, so RES: counts too. For other addresses book_page
        // stays as PageInfo made it.
        if (g_ascii_strncasecmp(page.url.c_str(), "res:", 4) == 0)
            page.book_page = ResEntryName(page.url).value_or("");
        const char* title = webkit_web_view_get_title(View());
        page.title = title ? title : "";
        page.scroll_y = scroll_y_;
        return page;
    }
    void OnViewChanged(std::function<void(ui::ViewChange)> handler) override {
        view_changed_ = std::move(handler);
    }
    // A second offer replaces the text, button and callback of the first, as there is only one
    // bar.
    bool ShowOffer(const std::string& text, const std::string& button,
                   std::function<void()> accept) override {
        BuildOffer();
        gtk_label_set_text(GTK_LABEL(offer_text_), text.c_str());
        gtk_button_set_label(GTK_BUTTON(offer_button_), button.c_str());
        atk_object_set_name(gtk_widget_get_accessible(offer_text_), text.c_str());
        accept_ = std::move(accept);
        gtk_widget_show(offer_);
        // Comes after the show, so that whoever places the bars finds this one visible.
        PlaceBars();
        return true;
    }
    // Returns false and moves nothing when no bar is up. Otherwise the callback is dropped with
    // the bar, which frees whatever it captured.
    bool HideOffer() override {
        if (!OfferShown())
            return false;
        gtk_widget_hide(offer_);
        accept_ = nullptr;
        PlaceBars();
        return true;
    }
    bool OfferShown() const override { return offer_ && gtk_widget_get_visible(offer_); }
    void ScrollOnLoad(double scroll_y) override {
        // Zero stands for nothing to do, so NaN, infinite and negative positions all end up as no
        // scroll.
        pending_scroll_ = std::isfinite(scroll_y) && scroll_y > 0 ? scroll_y : 0;
    }
    // True means that a page was there and the script was handed over, not that the page has
    // moved. The new position arrives with a later poll.
    bool ScrollTo(ui::PageEnd end) override {
        if (!webkit_web_view_get_uri(View()))
            return false;
        // In a script world of the reader's own, where the page's scripts cannot stand in
        // for scrollTo.
        const char* script = end == ui::PageEnd::Top
                                 ? "window.scrollTo(window.scrollX, 0)"
                                 : "window.scrollTo(window.scrollX, document.scrollingElement ? "
                                   "document.scrollingElement.scrollHeight : 0)";
        webkit_web_view_evaluate_javascript(View(), script, -1, "vellumo-reader", nullptr,
                                            scripts_.get(), nullptr, nullptr);
        return true;
    }
    // Asks for the natural height rather than the allocated one, which GTK sets only when it lays
    // the bar out.
    int OfferHeight() const override {
        int offer = 0;
        gtk_widget_get_preferred_height(offer_, nullptr, &offer);
        return offer;
    }

private:
    WebKitWebView* View() const { return WEBKIT_WEB_VIEW(view_); }
    void PlaceBars() { place_bars_(); }

    // Every report goes through here, and none goes out before a handler is set or once the
    // program is quitting.
    void Changed(ui::ViewChange change) {
        if (view_changed_ && !state_.quitting)
            view_changed_(change);
    }

    // Page changes, and the page's scroll position, read from the page once a second
    // (the engine tells no scrolling): the reader keeps where the book was left.
    void ConnectReadingState() {
        signals_.Connect(view_, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             auto* me = static_cast<Reading*>(self);
                             if (event == WEBKIT_LOAD_COMMITTED) {
                                 // Reset before the report, or a handler calling CurrentPage()
                                 // would get the new address with the old page's position.
                                 me->scroll_y_ = 0;
                                 me->Changed(ui::ViewChange::Navigated);
                             } else if (event == WEBKIT_LOAD_FINISHED) {
                                 // The scroll is requested before Loaded is reported, but it runs
                                 // asynchronously: with 1200 pending, CurrentPage() can still say
                                 // 0 in that handler, until a poll reads 1200.
                                 me->ApplyPendingScroll();
                                 me->Changed(ui::ViewChange::Loaded);
                             }
                         }),
                         this);
        signals_.Connect(view_, "notify::title",
                         G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                             // A title can change without a load, for instance from a script, and
                             // is reported as Loaded too.
                             static_cast<Reading*>(self)->Changed(ui::ViewChange::Loaded);
                         }),
                         this);
        scroll_poll_.TimeoutSeconds(
            1,
            +[](gpointer self) {
                static_cast<Reading*>(self)->PollScroll();
                return gboolean(G_SOURCE_CONTINUE);
            },
            this);
    }

    // Asks the page for its offset and returns; the answer comes later in the callback. A view
    // with no page or one still loading is skipped, as its offset is not yet worth keeping.
    void PollScroll() {
        if (!webkit_web_view_get_uri(View()) || webkit_web_view_is_loading(View()))
            return;
        static const char kScript[] = "window.scrollY";
        EvaluateNumber(
            View(), kScript, scripts_.get(),
            +[](double y, gpointer self) {
                auto* me = static_cast<Reading*>(self);
                // Only a real change is reported: readings of 340, 340 and 355 give two reports,
                // not three. NaN, infinite and negative answers leave the last good position in
                // place.
                if (std::isfinite(y) && y >= 0 && y != me->scroll_y_) {
                    me->scroll_y_ = y;
                    me->Changed(ui::ViewChange::Scrolled);
                }
            },
            this);
    }

    void ApplyPendingScroll() {
        if (pending_scroll_ <= 0)
            return;
        char script[64];
        // Whole pixels are enough, and without decimals the locale's decimal comma cannot get into
        // the script: 812.6 becomes window.scrollTo(0, 813).
        std::snprintf(script, sizeof script, "window.scrollTo(0, %.0f)", pending_scroll_);
        // Used once, so that a reload or the next page does not jump to the same place.
        pending_scroll_ = 0;
        webkit_web_view_evaluate_javascript(View(), script, -1, nullptr, nullptr, scripts_.get(),
                                            nullptr, nullptr);
    }

    // The continue bar across the top of the page: text, a button and a close box.
    void BuildOffer() {
        if (offer_)
            return;
        offer_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_name(offer_, "continue-bar");
        atk_object_set_accessible_id(gtk_widget_get_accessible(offer_), "continue-bar");
        state_.style(offer_, "vellumo-offer");
        gtk_widget_set_halign(offer_, GTK_ALIGN_FILL);
        gtk_widget_set_valign(offer_, GTK_ALIGN_START);
        offer_text_ = gtk_label_new("");
        gtk_label_set_ellipsize(GTK_LABEL(offer_text_), PANGO_ELLIPSIZE_END);
        gtk_label_set_xalign(GTK_LABEL(offer_text_), 0);
        atk_object_set_accessible_id(gtk_widget_get_accessible(offer_text_), "continue-text");
        offer_button_ = gtk_button_new_with_label("");
        atk_object_set_accessible_id(gtk_widget_get_accessible(offer_button_), "continue-button");
        GtkWidget* close = gtk_button_new_with_label("\u00D7");
        gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
        gtk_widget_set_tooltip_text(close, "Close this bar");
        atk_object_set_name(gtk_widget_get_accessible(close), "Close this bar");
        atk_object_set_accessible_id(gtk_widget_get_accessible(close), "continue-close");
        gtk_box_pack_start(GTK_BOX(offer_), offer_text_, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(offer_), offer_button_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(offer_), close, FALSE, FALSE, 0);
        gtk_overlay_add_overlay(GTK_OVERLAY(widget_), offer_);
        // Showing all and then hiding the box leaves the children visible inside it, so a plain
        // show of offer_ is enough later.
        gtk_widget_show_all(offer_);
        gtk_widget_hide(offer_);
        signals_.Connect(offer_button_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             static_cast<Reading*>(self)->Accept();
                         }),
                         this);
        signals_.Connect(close, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             auto* me = static_cast<Reading*>(self);
                             me->HideOffer();
                             // The focused button has just been hidden, so the keyboard goes back
                             // to the page.
                             gtk_widget_grab_focus(me->view_);
                         }),
                         this);
        // Enter anywhere in the bar takes the offer.
        signals_.Connect(offer_, "key-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) {
                             // Other keys pass on, so Tab and Space keep working in the bar.
                             if (e->keyval != GDK_KEY_Return && e->keyval != GDK_KEY_KP_Enter)
                                 return gboolean(FALSE);
                             static_cast<Reading*>(self)->Accept();
                             return gboolean(TRUE);
                         }),
                         this);
    }

    // Takes the callback out before hiding, because HideOffer() clears accept_. Running it from
    // the local copy, with the bar already gone, also lets it call ShowOffer() and replace accept_
    // without destroying the function that is running.
    void Accept() {
        std::function<void()> accept = std::move(accept_);
        HideOffer();
        if (accept)
            accept();
    }

    GtkWindowSystem::State& state_;
    GtkWidget* view_;
    GtkWidget* widget_;          // the browser's overlay, which the continue bar goes over
    GRef<GCancellable> scripts_; // the browser's, cancelled when it goes
    std::function<void()> place_bars_;
    std::function<void(ui::ViewChange)> view_changed_;
    // The last offset read from the page, zero from the moment a new page is committed.
    double scroll_y_ = 0;
    double pending_scroll_ = 0; // where the page that is loading goes once loaded
    Source scroll_poll_;
    // Null until the first offer, which OfferShown() allows for.
    GtkWidget* offer_ = nullptr;
    GtkWidget* offer_text_ = nullptr;
    GtkWidget* offer_button_ = nullptr;
    // Set by ShowOffer() and emptied by HideOffer() or Accept().
    std::function<void()> accept_;
    Signals signals_; // on the view and the continue bar
};

} // namespace

std::unique_ptr<PageReading> MakePageReading(GtkWindowSystem::State& state, GtkWidget* view,
                                             GtkWidget* overlay, GCancellable* scripts,
                                             std::function<void()> place_bars) {
    return std::make_unique<Reading>(state, view, overlay, scripts, std::move(place_bars));
}

} // namespace vellumo::gtk

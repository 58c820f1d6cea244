// The embedded browser: the control that comes up before the engine, and the web view
// once the engine is in. What else the browser does lives beside it: the find bar
// (gtk_find_bar), the first page's hold (first_page_hold), links (page_links), the guards
// against hostile pages (page_guards), chords (page_chords), Tab in and out (page_focus), zoom and
// its notice (page_zoom), the reading state and continue bar (page_reading), where a link leads
// (page_link_target); the web context and res: scheme (web_context).

#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/gtk/display_kind.h"
#include "platform/gtk/engine_library.h"
#include "platform/gtk/first_page_hold.h"
#include "platform/gtk/gtk_find_bar.h"
#include "platform/gtk/gtk_internal.h"
#include "platform/gtk/page_chords.h"
#include "platform/gtk/page_focus.h"
#include "platform/gtk/page_guards.h"
#include "platform/gtk/page_link_target.h"
#include "platform/gtk/page_links.h"
#include "platform/gtk/page_reading.h"
#include "platform/gtk/page_zoom.h"

#include "engine_functions.h"

namespace vellumo::gtk {

namespace {

// The browser once the engine is up: the web view in the control's overlay, and what
// works over it.
class PageBrowser {
public:
    PageBrowser(GtkWindowSystem::State& state, GtkWidget* overlay)
        : state_(state), widget_(overlay) {
        GRef<GtkWidget> view = MakeWebView(state);
        view_ = view.get();
        gtk_container_add(GTK_CONTAINER(widget_), view_);
        gtk_widget_show(view_);
        scripts_.reset(g_cancellable_new());
        hold_ = std::make_unique<FirstPageHold>(widget_, view_);
        find_ = MakeFindBar(state_, view_, widget_, scripts_.get(), [this] { PlaceBars(); });
        ConnectLinks(view_, signals_);
        state_.probe.WatchFirstPaint(view_, WEBKIT_LOAD_FINISHED);
        guards_ = MakePageGuards(state_, view_, widget_);
        chords_ = ForwardPageChords(state_, view_);
        focus_ = MakePageFocus(view_, scripts_.get());
        zoom_ = MakePageZoom(state_, view_, widget_);
        reading_ = MakePageReading(state_, view_, widget_, scripts_.get(), [this] { PlaceBars(); });
        link_target_ = MakePageLinkTarget(state_, view_, widget_);
    }
    ~PageBrowser() {
        hold_.reset();
        // Page scripts still running report to no one.
        g_cancellable_cancel(scripts_.get());
        link_target_.reset();
        find_.reset();
        signals_.DisconnectAll();
        reading_.reset();
        zoom_.reset();
        focus_.reset();
        chords_.reset();
        guards_.reset();
    }

    // ui::BrowserNavigation
    bool Navigate(const std::string& url) {
        if (url.empty() || state_.quitting)
            return false;
        state_.probe.Mark("NAVIGATE");
        guards_->UserNavigates();
        hold_->Ask();
        webkit_web_view_load_uri(View(), url.c_str());
        return true;
    }
    bool GoBack() {
        if (!webkit_web_view_can_go_back(View()))
            return false;
        guards_->UserNavigates();
        webkit_web_view_go_back(View());
        return true;
    }
    bool GoForward() {
        if (!webkit_web_view_can_go_forward(View()))
            return false;
        guards_->UserNavigates();
        webkit_web_view_go_forward(View());
        return true;
    }
    bool Refresh() {
        if (!webkit_web_view_get_uri(View()))
            return false;
        guards_->UserNavigates();
        webkit_web_view_reload(View());
        return true;
    }
    bool Stop() {
        if (!webkit_web_view_is_loading(View()))
            return false;
        webkit_web_view_stop_loading(View());
        return true;
    }

    // ui::BrowserPage
    bool SetFocus() {
        if (!gtk_widget_get_can_focus(view_))
            return false;
        gtk_widget_grab_focus(view_);
        return true;
    }
    bool SetCaretBrowsing(bool on) {
        webkit_settings_set_enable_caret_browsing(webkit_web_view_get_settings(View()), on);
        return true;
    }
    bool SetZoom(double factor) { return zoom_->SetZoom(factor); }
    double Zoom() const { return zoom_->Zoom(); }
    bool ShowPrint() { return guards_->ShowPrint(); }
    bool ScrollTo(ui::PageEnd end) { return reading_->ScrollTo(end); }

    // ui::BrowserFind
    bool ShowFind() { return find_->Show(); }
    bool FindOpen() const { return find_->IsOpen(); }
    bool CloseFind() { return find_->Close(); }
    bool FindNext(bool forward) { return find_->Next(forward); }

    // ui::BrowserBookSearch
    bool ShowBookSearch() { return find_->ShowBookSearch(); }

    // ui::BrowserNotices
    bool ShowNotice(const std::string& utf8) { return zoom_->ShowNotice(utf8); }
    bool ShowOffer(const std::string& text, const std::string& button,
                   std::function<void()> accept) {
        return reading_->ShowOffer(text, button, std::move(accept));
    }
    bool HideOffer() { return reading_->HideOffer(); }
    bool OfferShown() const { return reading_->OfferShown(); }

    // ui::BrowserReadingState
    ui::PageInfo CurrentPage() const { return reading_->CurrentPage(); }
    void OnViewChanged(std::function<void(ui::ViewChange)> handler) {
        reading_->OnViewChanged(std::move(handler));
    }
    bool NavigateAt(const std::string& url, double scroll_y) {
        if (!Navigate(url))
            return false;
        reading_->ScrollOnLoad(scroll_y);
        return true;
    }

private:
    WebKitWebView* View() const { return WEBKIT_WEB_VIEW(view_); }

    // The bars at the top take their own rows, the page moves down below them: a bar
    // never covers the page's text. The find bar stands under the continue bar.
    void PlaceBars() {
        int offer = 0;
        if (OfferShown())
            offer = reading_->OfferHeight();
        const int find = find_->Place(offer);
        gtk_widget_set_margin_top(view_, offer + find);
    }

    GtkWindowSystem::State& state_;
    GtkWidget* widget_; // the control's overlay
    std::unique_ptr<FirstPageHold> hold_;
    GtkWidget* view_ = nullptr;
    GRef<GCancellable> scripts_; // the page scripts the browser's parts run
    std::unique_ptr<FindBar> find_;
    std::unique_ptr<PageGuards> guards_;
    std::unique_ptr<PageChords> chords_;
    std::unique_ptr<PageFocus> focus_;
    std::unique_ptr<PageZoom> zoom_;
    std::unique_ptr<PageReading> reading_;
    std::unique_ptr<PageLinkTarget> link_target_;
    Signals signals_; // the view's links
};

// The browser control. The window comes up before the engine: until the window has been
// drawn once, the control is its overlay alone, showing the window's face, and keeps
// what it is asked at start-up (the page, zoom, focus, the continue bar) for the engine's
// part. Anything else asked of it brings the engine in at once.
class BrowserImpl final : public Placed<ui::Browser> {
public:
    BrowserImpl(GtkWindowSystem::State& state, GtkFixed* parent, ui::Rect rect)
        : Placed(parent, gtk_overlay_new(), rect), state_(state) {
        GtkWidget* top = gtk_widget_get_toplevel(widget_);
        if (GTK_IS_WINDOW(top)) {
            // The engine's libraries load while the window manager puts the window up.
            // Not sooner: while they load, the dynamic loader holds a lock that every new
            // thread waits for, and the font machinery starts threads as the toolbar
            // measures its captions.
            waiting_.Connect(top, "map", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                 StartEngine(static_cast<BrowserImpl*>(self)->state_);
                             }),
                             this);
            if (IsX11Display(gtk_widget_get_display(top))) {
                viewable_ = false;
                gtk_widget_add_events(top, GDK_VISIBILITY_NOTIFY_MASK);
                waiting_.Connect(top, "visibility-notify-event",
                                 G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                                     static_cast<BrowserImpl*>(self)->viewable_ = true;
                                     return gboolean(FALSE);
                                 }),
                                 this);
            }
        }
        waiting_.ConnectAfter(widget_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) {
                                  static_cast<BrowserImpl*>(self)->Drawn();
                                  return gboolean(FALSE);
                              }),
                              this);
        // A window that is never drawn (started minimised, or on no screen) gets its
        // engine all the same.
        AttachAfter(kAttachAnywayMs);
    }
    ~BrowserImpl() override {
        waiting_.DisconnectAll();
        attach_idle_.reset();
        fallback_.reset();
        page_.reset();
    }

    // ui::BrowserNavigation
    bool Navigate(const std::string& url) override {
        if (page_)
            return page_->Navigate(url);
        if (url.empty() || state_.quitting)
            return false;
        pending_.url = url;
        pending_.scroll_y.reset();
        return true;
    }
    // No page has been shown yet: there is no history, and a reload or stop concerns
    // the page waiting for the engine.
    bool GoBack() override { return page_ && page_->GoBack(); }
    bool GoForward() override { return page_ && page_->GoForward(); }
    bool Refresh() override { return page_ ? page_->Refresh() : !pending_.url.empty(); }
    bool Stop() override {
        if (page_)
            return page_->Stop();
        const bool waiting = !pending_.url.empty();
        pending_.url.clear();
        return waiting;
    }

    // ui::BrowserPage
    bool SetFocus() override {
        if (page_)
            return page_->SetFocus();
        // The overlay holds the keyboard for the page meanwhile, so that the window does
        // not hand it to the first toolbar button as it shows.
        gtk_widget_set_can_focus(widget_, TRUE);
        gtk_widget_grab_focus(widget_);
        return true;
    }
    bool SetCaretBrowsing(bool on) override { return Attach() && page_->SetCaretBrowsing(on); }
    bool SetZoom(double factor) override {
        if (page_)
            return page_->SetZoom(factor);
        if (!(factor > 0) || !std::isfinite(factor))
            return false;
        pending_.zoom = factor;
        return true;
    }
    double Zoom() const override { return page_ ? page_->Zoom() : pending_.zoom; }
    bool ShowPrint() override { return Attach() && page_->ShowPrint(); }
    // Until a page shows, there is nothing to scroll.
    bool ScrollTo(ui::PageEnd end) override { return page_ && page_->ScrollTo(end); }

    // ui::BrowserFind
    bool ShowFind() override { return Attach() && page_->ShowFind(); }
    bool FindOpen() const override { return page_ && page_->FindOpen(); }
    bool CloseFind() override { return page_ && page_->CloseFind(); }
    bool FindNext(bool forward) override { return Attach() && page_->FindNext(forward); }

    // ui::BrowserBookSearch
    bool ShowBookSearch() override { return Attach() && page_->ShowBookSearch(); }

    // ui::BrowserNotices
    bool ShowNotice(const std::string& utf8) override {
        if (page_)
            return page_->ShowNotice(utf8);
        pending_.notice = utf8;
        return true;
    }
    bool ShowOffer(const std::string& text, const std::string& button,
                   std::function<void()> accept) override {
        if (page_)
            return page_->ShowOffer(text, button, std::move(accept));
        pending_.offer = Offer{text, button, std::move(accept)};
        return true;
    }
    bool HideOffer() override {
        if (page_)
            return page_->HideOffer();
        return std::exchange(pending_.offer, std::nullopt).has_value();
    }
    bool OfferShown() const override {
        return page_ ? page_->OfferShown() : pending_.offer.has_value();
    }

    // ui::BrowserReadingState
    ui::PageInfo CurrentPage() const override {
        return page_ ? page_->CurrentPage() : ui::PageInfo{};
    }
    void OnViewChanged(std::function<void(ui::ViewChange)> handler) override {
        if (page_)
            page_->OnViewChanged(std::move(handler));
        else
            pending_.view_changed = std::move(handler);
    }
    bool NavigateAt(const std::string& url, double scroll_y) override {
        if (page_)
            return page_->NavigateAt(url, scroll_y);
        if (!Navigate(url))
            return false;
        pending_.scroll_y = scroll_y;
        return true;
    }

private:
    static constexpr guint kAttachAnywayMs = 1000;
    static constexpr guint kAttachUnseenMs = 100;

    struct Offer {
        std::string text, button;
        std::function<void()> accept;
    };
    // What start-up asked before the engine came, in the order it is handed on.
    struct Pending {
        std::function<void(ui::ViewChange)> view_changed;
        double zoom = 1.0;
        std::optional<std::string> notice;
        std::string url;
        std::optional<double> scroll_y;
        std::optional<Offer> offer;
    };

    // The window's first frame on screen is on its way: the engine comes in next, once
    // that frame has gone out. On X, frames drawn before the window manager has made the
    // window viewable are lost, and it is drawn again then; a frame drawn before the
    // window's layout has followed its new size is followed by another.
    void Drawn() {
        if (page_ || attach_idle_ || loaded_ ||
            !WindowLaidOut(state_, gtk_widget_get_toplevel(widget_)))
            return;
        // Some window managers (compositing ones) may never report the window viewable:
        // a window drawn laid out gets its engine soon all the same.
        if (!viewable_) {
            if (!unseen_)
                AttachAfter(kAttachUnseenMs);
            unseen_ = true;
            return;
        }
        attach_idle_.Idle(
            +[](gpointer self) {
                auto* me = static_cast<BrowserImpl*>(self);
                me->attach_idle_.reset();
                gdk_display_flush(gtk_widget_get_display(me->widget_));
                me->AttachOnceLoaded();
                return gboolean(G_SOURCE_REMOVE);
            },
            this);
    }

    void AttachAfter(guint ms) {
        fallback_.Timeout(
            ms,
            +[](gpointer self) {
                auto* me = static_cast<BrowserImpl*>(self);
                me->fallback_.reset();
                me->AttachOnceLoaded();
                return gboolean(G_SOURCE_REMOVE);
            },
            this);
    }

    // Attaches once the engine's libraries are loaded, without waiting for them here: the
    // window goes on answering meanwhile.
    void AttachOnceLoaded() {
        if (page_ || loaded_ || failed_ || state_.quitting)
            return;
        if (EngineLoadEnded()) {
            static_cast<void>(Attach());
            return;
        }
        StartEngine(state_); // a window never mapped has not started it
        loaded_.emplace([this] {
            loaded_.reset();
            static_cast<void>(Attach());
        });
    }

    // Waits for the engine if it is not loaded yet; false when it cannot start, which
    // ends the program with a message.
    bool Attach() {
        if (page_)
            return true;
        if (failed_ || state_.quitting)
            return false;
        loaded_.reset();
        attach_idle_.reset();
        fallback_.reset();
        waiting_.DisconnectAll();
        state_.probe.Mark("ENGINE");
        try {
            page_ = std::make_unique<PageBrowser>(state_, widget_);
        } catch (const Error& e) {
            failed_ = true;
            EngineFailed(state_, e.what());
            return false;
        }
        Pending pending = std::move(pending_);
        if (pending.view_changed)
            page_->OnViewChanged(std::move(pending.view_changed));
        if (pending.zoom != 1.0)
            static_cast<void>(page_->SetZoom(pending.zoom));
        if (pending.notice)
            static_cast<void>(page_->ShowNotice(*pending.notice));
        if (!pending.url.empty()) {
            if (pending.scroll_y)
                static_cast<void>(page_->NavigateAt(pending.url, *pending.scroll_y));
            else
                static_cast<void>(page_->Navigate(pending.url));
        }
        // The keyboard goes on to the page, unless the user has since put it somewhere
        // else in the window.
        if (gtk_widget_is_focus(widget_))
            static_cast<void>(page_->SetFocus());
        gtk_widget_set_can_focus(widget_, FALSE);
        if (pending.offer)
            static_cast<void>(page_->ShowOffer(pending.offer->text, pending.offer->button,
                                               std::move(pending.offer->accept)));
        return true;
    }

    GtkWindowSystem::State& state_;
    std::unique_ptr<PageBrowser> page_;
    Pending pending_;
    Signals waiting_; // the window and the overlay, watched until the engine is in
    bool viewable_ = true;
    bool unseen_ = false; // drawn laid out, not yet reported viewable
    Source attach_idle_;
    Source fallback_;
    std::optional<AfterEngineLoad> loaded_; // waiting for the engine's load to end
    bool failed_ = false;
};

} // namespace

std::unique_ptr<ui::Browser> MakeBrowser(GtkWindowSystem::State& state, GtkFixed* container,
                                         ui::Rect rect) {
    return std::make_unique<BrowserImpl>(state, container, rect);
}

} // namespace vellumo::gtk

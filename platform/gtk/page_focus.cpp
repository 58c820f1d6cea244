// Tab into and out of the page.
//
// The engine lets the focus leave the page itself: past the page's last stop it moves the
// window's focus on, then hands the same key back to the window as one the page did not
// use. The window would move the focus a second time, and the view, which waits to see
// that key pass once more, would let the next key it gets go by unread (an empty stop).
// Coming back, the engine would start from the stop it left by and skip the page's own
// stops; the first (or last) one is chosen here instead.

#include "platform/gtk/page_focus.h"

#include <gdk/gdkkeysyms.h>

#include <optional>

#include "engine_functions.h"

namespace vellumo::gtk {

namespace {

// The page's first or last stop in Tab order: positive tab indexes first, in their order,
// then the rest in document order; only what shows. Run in a world of its own, so that
// the page's scripts cannot change what it calls.
constexpr char kFocusEdge[] = R"JS((function (forward) {
  var found = document.querySelectorAll("a[href], area[href], button, input, select, " +
      "textarea, iframe, summary, [tabindex], [contenteditable]");
  var best = null;
  for (var i = 0; i < found.length; i++) {
    var e = found[i];
    if (e.tabIndex < 0 || e.disabled || e.type === "hidden" || !e.getClientRects().length ||
        getComputedStyle(e).visibility !== "visible")
      continue;
    var key = e.tabIndex > 0 ? e.tabIndex : Infinity;
    if (!best || (forward ? key < best.key : key >= best.key))
      best = {element: e, key: key};
  }
  if (best) {
    best.element.focus();
    return 1;
  }
  return 0;
}))JS";

bool IsTab(guint keyval) {
    return keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_KP_Tab;
}

class Focus final : public PageFocus {
public:
    Focus(GtkWidget* view, GCancellable* scripts)
        : view_(view), scripts_(GRef<GCancellable>::Borrow(scripts)) {
        signals_.Connect(view_, "focus",
                         G_CALLBACK(+[](GtkWidget*, GtkDirectionType direction, gpointer self) {
                             return gboolean(static_cast<Focus*>(self)->Enter(direction));
                         }),
                         this);
        signals_.Connect(view_, "key-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) {
                             auto* me = static_cast<Focus*>(self);
                             if (IsTab(e->keyval) && gtk_widget_has_focus(me->view_))
                                 me->tab_time_ = e->time;
                             return gboolean(FALSE);
                         }),
                         this);
        signals_.Connect(view_, "hierarchy-changed",
                         G_CALLBACK(+[](GtkWidget*, GtkWidget*, gpointer self) {
                             static_cast<Focus*>(self)->WatchWindow();
                         }),
                         this);
        WatchWindow();
    }
    ~Focus() override {
        window_signals_.DisconnectAll();
        signals_.DisconnectAll();
    }
    Focus(const Focus&) = delete;
    Focus& operator=(const Focus&) = delete;

private:
    WebKitWebView* View() const { return WEBKIT_WEB_VIEW(view_); }

    // Tab from outside into the page: the page itself takes the keyboard, at its edge.
    bool Enter(GtkDirectionType direction) {
        const bool forward = direction == GTK_DIR_TAB_FORWARD;
        if (gtk_widget_has_focus(view_) || (!forward && direction != GTK_DIR_TAB_BACKWARD))
            return false;
        gtk_widget_grab_focus(view_);
        const std::string script = std::string(kFocusEdge) + (forward ? "(true)" : "(false)");
        webkit_web_view_evaluate_javascript(View(), script.c_str(), -1, "vellumo-focus", nullptr,
                                            scripts_.get(), nullptr, nullptr);
        return true;
    }

    void WatchWindow() {
        GtkWidget* top = gtk_widget_get_toplevel(view_);
        if (!GTK_IS_WINDOW(top))
            top = nullptr;
        if (top == window_)
            return;
        window_signals_.DisconnectAll();
        window_ = top;
        if (!window_)
            return;
        // Before the window's own key handling, which would move the focus again.
        window_signals_.Connect(window_, "key-press-event",
                                G_CALLBACK(+[](GtkWidget* w, GdkEventKey* e, gpointer self) {
                                    return gboolean(
                                        static_cast<Focus*>(self)->HandedBack(GTK_WINDOW(w), *e));
                                }),
                                this);
    }

    // The Tab the page used to move the focus out, handed back to the window: it goes to
    // the view, which expects it back once and would otherwise pass its next key on
    // unread, and no further.
    bool HandedBack(GtkWindow* window, GdkEventKey& e) {
        if (!IsTab(e.keyval) || !tab_time_ || e.time != *tab_time_ ||
            gtk_window_get_focus(window) == view_)
            return false;
        tab_time_.reset();
        gtk_widget_event(view_, reinterpret_cast<GdkEvent*>(&e));
        return true;
    }

    GtkWidget* view_;
    GRef<GCancellable> scripts_;
    GtkWidget* window_ = nullptr;     // the view's window, while it is in one
    std::optional<guint32> tab_time_; // of the last Tab the page was given
    Signals window_signals_;
    Signals signals_; // on the view
};

} // namespace

std::unique_ptr<PageFocus> MakePageFocus(GtkWidget* view, GCancellable* scripts) {
    return std::make_unique<Focus>(view, scripts);
}

} // namespace vellumo::gtk

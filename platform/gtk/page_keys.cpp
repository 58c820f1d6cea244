// What the keyboard, the wheel and the mouse's side buttons do over the page, and the
// zoom with its notice over the page.

#include <cmath>
#include <string_view>
#include <utility>

#include "platform/gtk/gtk_input.h"
#include "platform/gtk/page_keys.h"

#include "engine_functions.h"

namespace vellumo::gtk {

namespace {

class Keys final : public PageKeys {
public:
    Keys(GtkWindowSystem::State& state, GtkWidget* view, GtkWidget* overlay)
        : state_(state), view_(view), widget_(overlay) {
        ConnectChords();
    }
    ~Keys() override {
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(View());
        DisconnectAll(content, this);
        if (notice_timer_)
            g_source_remove(notice_timer_);
        DisconnectAll(view_, this);
    }
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;

    bool SetZoom(double factor) override {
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
        if (notice_timer_)
            g_source_remove(notice_timer_);
        notice_timer_ = g_timeout_add(
            1500,
            +[](gpointer self) {
                auto* me = static_cast<Keys*>(self);
                me->notice_timer_ = 0;
                gtk_widget_hide(me->notice_);
                return gboolean(G_SOURCE_REMOVE);
            },
            this);
        return true;
    }

private:
    WebKitWebView* View() const { return WEBKIT_WEB_VIEW(view_); }

    // Ctrl and the wheel, and the mouse's back and forward buttons, over the page go to
    // the window's shortcuts before the page scrolls or takes the press.
    void ConnectChords() {
        g_signal_connect(view_, "scroll-event",
                         G_CALLBACK(+[](GtkWidget* w, GdkEventScroll* e, gpointer self) {
                             auto* me = static_cast<Keys*>(self);
                             if (!(e->state & GDK_CONTROL_MASK))
                                 return gboolean(FALSE);
                             bool up = false;
                             if (e->direction == GDK_SCROLL_UP || e->direction == GDK_SCROLL_DOWN) {
                                 up = e->direction == GDK_SCROLL_UP;
                             } else if (e->direction == GDK_SCROLL_SMOOTH) {
                                 // Smooth wheels and touchpads: one step per whole unit.
                                 me->wheel_ += e->delta_y;
                                 if (std::fabs(me->wheel_) < 1.0)
                                     return gboolean(TRUE);
                                 up = me->wheel_ < 0;
                                 me->wheel_ = 0;
                             } else {
                                 return gboolean(FALSE);
                             }
                             const std::optional<ui::KeyChord> chord =
                                 ChordFromWheel(up, static_cast<GdkModifierType>(e->state));
                             DeliverChord(me->state_, gtk_widget_get_toplevel(w), *chord);
                             return gboolean(TRUE);
                         }),
                         this);
        // The engine's own default for Alt and an arrow or Home is a scroll, which it
        // reports as handled, so these chords never come back from the page as other
        // keys do. A script of ours in the page hands them over once the page's own
        // scripts have had them and did not keep them.
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(View());
        g_signal_connect(
            content, "script-message-received::vellumoKey",
            G_CALLBACK(+[](WebKitUserContentManager*, gpointer message, gpointer self) {
                static_cast<Keys*>(self)->PageLeftKey(message);
            }),
            this);
        webkit_user_content_manager_register_script_message_handler(content, "vellumoKey");
        const Owned<WebKitUserScript, [](WebKitUserScript* s) { webkit_user_script_unref(s); }>
            script(webkit_user_script_new(
                R"JS(addEventListener("keydown", function (e) {
  if (!e.altKey || e.ctrlKey || e.metaKey || e.shiftKey ||
      (e.key != "ArrowLeft" && e.key != "ArrowRight" && e.key != "Home"))
    return;
  setTimeout(function () {
    if (!e.defaultPrevented) window.webkit.messageHandlers.vellumoKey.postMessage(e.key);
  }, 0);
});)JS",
                WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                nullptr, nullptr));
        webkit_user_content_manager_add_script(content, script.get());
        g_signal_connect(view_, "button-press-event",
                         G_CALLBACK(+[](GtkWidget* w, GdkEventButton* e, gpointer self) {
                             auto* me = static_cast<Keys*>(self);
                             if (e->type != GDK_BUTTON_PRESS)
                                 return gboolean(FALSE);
                             const std::optional<ui::KeyChord> chord =
                                 ChordFromButton(e->button, static_cast<GdkModifierType>(e->state));
                             return gboolean(
                                 chord &&
                                 DeliverChord(me->state_, gtk_widget_get_toplevel(w), *chord));
                         }),
                         this);
    }

    // A chord the page's scripts left alone; the message is the key's DOM name.
    void PageLeftKey(gpointer message) {
        // The signal's argument is a JSCValue in newer engines, a JavaScript result
        // around one in older ones.
        static const GType argument = [] {
            GSignalQuery query;
            g_signal_query(
                g_signal_lookup("script-message-received", WEBKIT_TYPE_USER_CONTENT_MANAGER),
                &query);
            return query.n_params > 0 ? query.param_types[0] & ~G_SIGNAL_TYPE_STATIC_SCOPE
                                      : G_TYPE_INVALID;
        }();
        JSCValue* value = argument == JSC_TYPE_VALUE
                              ? JSC_VALUE(message)
                              : webkit_javascript_result_get_js_value(
                                    static_cast<WebKitJavascriptResult*>(message));
        if (!value || !jsc_value_is_string(value))
            return;
        const GChars owned(jsc_value_to_string(value));
        const char* key = owned.get();
        ui::KeyChord chord{ui::Key::Left, 0, false, false, true};
        if (std::string_view(key) == "ArrowRight")
            chord.key = ui::Key::Right;
        else if (std::string_view(key) == "Home")
            chord.key = ui::Key::Home;
        else if (std::string_view(key) != "ArrowLeft")
            chord.alt = false;
        if (chord.alt)
            DeliverChord(state_, gtk_widget_get_toplevel(view_), chord);
    }

    GtkWindowSystem::State& state_;
    GtkWidget* view_;
    GtkWidget* widget_; // the browser's overlay, which the notice goes over
    double wheel_ = 0;  // smooth wheel travel not yet a whole step
    GtkWidget* notice_ = nullptr;
    guint notice_timer_ = 0;
};

} // namespace

std::unique_ptr<PageKeys> MakePageKeys(GtkWindowSystem::State& state, GtkWidget* view,
                                       GtkWidget* overlay) {
    return std::make_unique<Keys>(state, view, overlay);
}

} // namespace vellumo::gtk

// Chords over the page for the window's shortcuts: Ctrl and the wheel, the mouse's back
// and forward buttons, and Alt with an arrow or Home that the page's scripts left alone.

#include "platform/gtk/page_chords.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "platform/gtk/gtk_input.h"

#include "engine_functions.h"

namespace vellumo::gtk {

namespace {

class Chords final : public PageChords {
public:
    Chords(GtkWindowSystem::State& state, GtkWidget* view) : state_(state), view_(view) {
        Connect();
    }
    ~Chords() override { signals_.DisconnectAll(); }
    Chords(const Chords&) = delete;
    Chords& operator=(const Chords&) = delete;

private:
    WebKitWebView* View() const { return WEBKIT_WEB_VIEW(view_); }

    // Ctrl and the wheel, and the mouse's back and forward buttons, over the page go to
    // the window's shortcuts before the page scrolls or takes the press.
    void Connect() {
        signals_.Connect(view_, "scroll-event",
                         G_CALLBACK(+[](GtkWidget* w, GdkEventScroll* e, gpointer self) {
                             auto* me = static_cast<Chords*>(self);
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
        signals_.Connect(
            content, "script-message-received::vellumoKey",
            G_CALLBACK(+[](WebKitUserContentManager*, gpointer message, gpointer self) {
                static_cast<Chords*>(self)->PageLeftKey(message);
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
        signals_.Connect(view_, "button-press-event",
                         G_CALLBACK(+[](GtkWidget* w, GdkEventButton* e, gpointer self) {
                             auto* me = static_cast<Chords*>(self);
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
    double wheel_ = 0; // smooth wheel travel not yet a whole step
    Signals signals_;  // on the view and its content manager
};

} // namespace

std::unique_ptr<PageChords> ForwardPageChords(GtkWindowSystem::State& state, GtkWidget* view) {
    return std::make_unique<Chords>(state, view);
}

} // namespace vellumo::gtk

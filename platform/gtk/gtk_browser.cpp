// The embedded browser: a WebKitWebView with a find bar over it, and the res: scheme
// that serves the book's files from the package.

#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/gtk/gtk_input.h"
#include "platform/gtk/gtk_internal.h"
#include "platform/gtk/res_scheme.h"

namespace vellumo::gtk {

namespace {

void ServeRes(WebKitURISchemeRequest* request, gpointer data) {
    auto* state = static_cast<GtkWindowSystem::State*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const std::optional<std::string> name = ResEntryName(uri ? uri : "");
    std::optional<Bytes> bytes;
    std::string problem;
    if (!name) {
        problem = "The address names no page of this book.";
    } else {
        try {
            bytes = state->package().find_book_file(*name);
        } catch (const Error& e) {
            problem = e.what();
        }
        if (!bytes && problem.empty())
            problem = "This book has no page or picture named \"" + *name + "\".";
    }
    if (!bytes) {
        const GErrorRef error(
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, problem.c_str()));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    // The mapping lives as long as the window system, which outlives every view.
    const GBytesRef view(g_bytes_new_static(bytes->data(), bytes->size()));
    const GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(view.get()));
    const std::string type(MimeTypeForName(*name));
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(bytes->size()),
                                     type.c_str());
}

} // namespace

WebKitWebContext* GtkWindowSystem::State::context() {
    if (!web_context) {
        // Ephemeral: the reader writes no files, not even the engine's caches.
        web_context.reset(webkit_web_context_new_ephemeral());
        webkit_web_context_set_cache_model(web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        webkit_web_context_register_uri_scheme(web_context.get(), "res", ServeRes, this, nullptr);
        WebKitSecurityManager* security =
            webkit_web_context_get_security_manager(web_context.get());
        // The book's own files: a page's script may read its sibling files, as from disk.
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "res");
    }
    return web_context.get();
}

GtkWidget* NewWebView(GtkWindowSystem::State& state) {
    const GRef<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_hardware_acceleration_policy(
        settings.get(), state.probe.accelerated() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                  : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.context(), "settings",
                                   settings.get(), nullptr));
}

void PrepareWebView(GtkWindowSystem::State& state) {
    if (!state.spare_view)
        state.spare_view = GRef<GtkWidget>::Sink(NewWebView(state));
}

GRef<GtkWidget> TakeSpareView(GtkWindowSystem::State& state) {
    PrepareWebView(state);
    return std::move(state.spare_view);
}

namespace {

class BrowserImpl final : public Placed<ui::Browser> {
public:
    BrowserImpl(GtkWindowSystem::State& state, GtkFixed* parent, ui::Rect rect)
        : Placed(parent, gtk_overlay_new(), rect), state_(state) {
        GRef<GtkWidget> view = TakeSpareView(state);
        view_ = view.get();
        gtk_container_add(GTK_CONTAINER(widget_), view_);
        gtk_widget_show(view_);
        // A browser that has shown nothing yet looks like an empty page, not a hole.
        g_signal_connect(widget_, "draw", G_CALLBACK(+[](GtkWidget* w, cairo_t* cr, gpointer) {
                             cairo_set_source_rgb(cr, 1, 1, 1);
                             cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(w),
                                             gtk_widget_get_allocated_height(w));
                             cairo_fill(cr);
                             return gboolean(FALSE);
                         }),
                         this);
        ConnectFind();
        Connect();
        ConnectChords();
        ConnectReadingState();
    }
    ~BrowserImpl() override {
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(View());
        DisconnectAll(content, this);
        if (notice_timer_)
            g_source_remove(notice_timer_);
        if (scroll_poll_)
            g_source_remove(scroll_poll_);
        if (match_style_)
            webkit_user_style_sheet_unref(match_style_);
        if (select_idle_)
            g_source_remove(select_idle_);
        g_cancellable_cancel(scripts_.get());
        if (offer_)
            DisconnectAll(offer_, this);
        DisconnectAll(view_, this);
        DisconnectAll(widget_, this);
        DisconnectAll(find_, this);
        if (entry_)
            DisconnectAll(entry_, this);
        if (print_)
            DisconnectAll(print_.get(), this);
    }

    bool Navigate(const std::string& url) override {
        if (url.empty() || state_.quitting)
            return false;
        state_.probe.Mark("NAVIGATE");
        webkit_web_view_load_uri(View(), url.c_str());
        return true;
    }
    bool GoBack() override {
        if (!webkit_web_view_can_go_back(View()))
            return false;
        webkit_web_view_go_back(View());
        return true;
    }
    bool GoForward() override {
        if (!webkit_web_view_can_go_forward(View()))
            return false;
        webkit_web_view_go_forward(View());
        return true;
    }
    bool Refresh() override {
        if (!webkit_web_view_get_uri(View()))
            return false;
        webkit_web_view_reload(View());
        return true;
    }
    bool Stop() override {
        if (!webkit_web_view_is_loading(View()))
            return false;
        webkit_web_view_stop_loading(View());
        return true;
    }
    bool SetFocus() override {
        if (!gtk_widget_get_can_focus(view_))
            return false;
        gtk_widget_grab_focus(view_);
        return true;
    }
    bool ShowFind() override {
        BuildFindBar();
        gtk_widget_show(bar_);
        gtk_revealer_set_reveal_child(GTK_REVEALER(bar_), TRUE);
        gtk_widget_grab_focus(entry_);
        // Typing replaces the last search. The text is shown selected, but the page's
        // selection of the match takes the X primary selection, and an entry drops its
        // own selection then; so the first typed text replaces it all the same.
        replace_on_type_ = true;
        reselect_ = true;
        SelectSearchText();
        MarkCurrentMatch(true);
        PlaceBars();
        const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
        if (text && *text)
            Search(text);
        return true;
    }
    bool ShowPrint() override {
        if (print_ || state_.quitting)
            return false; // one print dialog at a time
        print_.reset(webkit_print_operation_new(View()));
        g_signal_connect(print_.get(), "finished",
                         G_CALLBACK(+[](WebKitPrintOperation* op, gpointer self) {
                             auto* me = static_cast<BrowserImpl*>(self);
                             if (me->print_.get() == op) {
                                 DisconnectAll(op, me);
                                 me->print_.reset();
                             }
                         }),
                         this);
        g_signal_connect(print_.get(), "failed",
                         G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer) {
                             std::fprintf(stderr, "vellumo-reader: printing failed: %s\n",
                                          error ? error->message : "unknown error");
                         }),
                         this);
        GtkWidget* top = gtk_widget_get_toplevel(view_);
        const WebKitPrintOperationResponse response = webkit_print_operation_run_dialog(
            print_.get(), GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
        // Cancelled: no "finished" follows, so the operation goes here.
        if (response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL && print_) {
            DisconnectAll(print_.get(), this);
            print_.reset();
        }
        return true;
    }
    bool FindOpen() const override { return bar_ && gtk_widget_get_visible(bar_); }
    bool FindNext(bool forward) override {
        if (!FindOpen() || !*gtk_entry_get_text(GTK_ENTRY(entry_)))
            return ShowFind();
        Step(forward);
        return true;
    }
    bool SetCaretBrowsing(bool on) override {
        webkit_settings_set_enable_caret_browsing(webkit_web_view_get_settings(View()), on);
        return true;
    }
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
                auto* me = static_cast<BrowserImpl*>(self);
                me->notice_timer_ = 0;
                gtk_widget_hide(me->notice_);
                return gboolean(G_SOURCE_REMOVE);
            },
            this);
        return true;
    }
    ui::PageInfo CurrentPage() const override {
        ui::PageInfo page;
        const char* uri = webkit_web_view_get_uri(View());
        page.url = uri ? uri : "";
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
    bool NavigateAt(const std::string& url, double scroll_y) override {
        if (!Navigate(url))
            return false;
        pending_scroll_ = std::isfinite(scroll_y) && scroll_y > 0 ? scroll_y : 0;
        return true;
    }
    bool ShowOffer(const std::string& text, const std::string& button,
                   std::function<void()> accept) override {
        BuildOffer();
        gtk_label_set_text(GTK_LABEL(offer_text_), text.c_str());
        gtk_button_set_label(GTK_BUTTON(offer_button_), button.c_str());
        atk_object_set_name(gtk_widget_get_accessible(offer_text_), text.c_str());
        accept_ = std::move(accept);
        gtk_widget_show(offer_);
        PlaceBars();
        return true;
    }
    bool HideOffer() override {
        if (!OfferShown())
            return false;
        gtk_widget_hide(offer_);
        accept_ = nullptr;
        PlaceBars();
        return true;
    }
    bool OfferShown() const override { return offer_ && gtk_widget_get_visible(offer_); }
    bool CloseFind() override {
        if (!FindOpen())
            return false;
        webkit_find_controller_search_finish(find_);
        gtk_revealer_set_reveal_child(GTK_REVEALER(bar_), FALSE);
        gtk_widget_hide(bar_);
        MarkCurrentMatch(false);
        PlaceBars();
        gtk_widget_grab_focus(view_);
        return true;
    }

private:
    WebKitWebView* View() const { return WEBKIT_WEB_VIEW(view_); }

    // The bars at the top take their own rows, the page moves down below them: a bar
    // never covers the page's text. The find bar stands under the continue bar.
    void PlaceBars() {
        int offer = 0;
        if (OfferShown())
            gtk_widget_get_preferred_height(offer_, nullptr, &offer);
        int find = 0;
        if (FindOpen()) {
            gtk_widget_set_margin_top(bar_, offer);
            gtk_widget_get_preferred_height(bar_, nullptr, &find);
        }
        gtk_widget_set_margin_top(view_, offer + find);
    }

    // The current match in a strong colour while the bar is open: the engine shows it as
    // the page's selection, which is pale while the keyboard is in the bar.
    void MarkCurrentMatch(bool on) {
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(View());
        if (on && !match_style_) {
            match_style_ = webkit_user_style_sheet_new(
                "::selection { background-color: #f5a400 !important; color: #000000 "
                "!important; }",
                WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr,
                nullptr);
            webkit_user_content_manager_add_style_sheet(content, match_style_);
        } else if (!on && match_style_) {
            webkit_user_content_manager_remove_style_sheet(content, match_style_);
            webkit_user_style_sheet_unref(match_style_);
            match_style_ = nullptr;
        }
    }

    // Which match the selection is, counted in the page's text the way the bar searches
    // (ignoring case); 0 when the page cannot tell (a match across elements).
    void ShowMatchIndex() {
        const char* text = entry_ ? gtk_entry_get_text(GTK_ENTRY(entry_)) : nullptr;
        if (!text || !*text || total_ == 0)
            return;
        const std::string script = std::string(R"JS((function (q) {
  var s = window.getSelection();
  if (!s.rangeCount || !document.body) return 0;
  var r = s.getRangeAt(0), n = 0, w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  q = q.toLowerCase();
  while (w.nextNode()) {
    var t = w.currentNode.data.toLowerCase();
    for (var i = t.indexOf(q); i >= 0; i = t.indexOf(q, i + 1)) {
      n++;
      if (w.currentNode === r.startContainer && i === r.startOffset) return n;
    }
  }
  return 0;
})()JS") + JsonString(text) + ")";
        webkit_web_view_evaluate_javascript(
            View(), script.c_str(), -1, nullptr, nullptr, scripts_.get(),
            +[](GObject* view, GAsyncResult* result, gpointer self) {
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view),
                                                                             result, &error);
                if (!value) {
                    g_clear_error(&error);
                    return;
                }
                const double index = jsc_value_is_number(value) ? jsc_value_to_double(value) : 0;
                g_object_unref(value);
                auto* me = static_cast<BrowserImpl*>(self);
                if (me->total_ == 0 || index < 1 || index > me->total_)
                    return;
                char label[48];
                std::snprintf(label, sizeof label, "%u of %u", static_cast<guint>(index),
                              me->total_);
                gtk_label_set_text(GTK_LABEL(me->count_), label);
            },
            this);
    }

    // Selects the bar's text once the entry has settled in its focus.
    void SelectSearchText() {
        if (select_idle_ || !replace_on_type_)
            return;
        select_idle_ = g_idle_add(
            +[](gpointer self) {
                auto* me = static_cast<BrowserImpl*>(self);
                me->select_idle_ = 0;
                if (me->replace_on_type_ && gtk_widget_has_focus(me->entry_))
                    gtk_editable_select_region(GTK_EDITABLE(me->entry_), 0, -1);
                return gboolean(G_SOURCE_REMOVE);
            },
            this);
    }

    // The first text typed after reopening replaces the old one; moving the cursor or
    // deleting first means editing it.
    void ConnectReplaceOnType() {
        g_signal_connect(
            entry_, "insert-text",
            G_CALLBACK(+[](GtkEditable* e, gchar*, gint, gint* position, gpointer self) {
                auto* me = static_cast<BrowserImpl*>(self);
                if (!me->replace_on_type_)
                    return;
                me->replace_on_type_ = false;
                if (!gtk_editable_get_selection_bounds(e, nullptr, nullptr)) {
                    gtk_editable_delete_text(e, 0, -1);
                    *position = 0;
                }
            }),
            this);
        // Swapped: the handler takes only its data, whatever the signal passes.
        const auto edited =
            +[](gpointer self) { static_cast<BrowserImpl*>(self)->replace_on_type_ = false; };
        for (const char* signal : {"move-cursor", "delete-from-cursor", "backspace"})
            g_signal_connect_swapped(entry_, signal, G_CALLBACK(edited), this);
        g_signal_connect(entry_, "button-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer self) {
                             static_cast<BrowserImpl*>(self)->replace_on_type_ = false;
                             return gboolean(FALSE);
                         }),
                         this);
    }

    static std::string JsonString(const char* text) {
        std::string out = "\"";
        for (const char* p = text; *p; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out + "\"";
    }

    void Changed(ui::ViewChange change) {
        if (view_changed_ && !state_.quitting)
            view_changed_(change);
    }

    // Page changes, and the page's scroll position, read from the page once a second
    // (the engine tells no scrolling): the reader keeps where the book was left.
    void ConnectReadingState() {
        scripts_.reset(g_cancellable_new());
        g_signal_connect(view_, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             auto* me = static_cast<BrowserImpl*>(self);
                             if (event == WEBKIT_LOAD_COMMITTED) {
                                 me->scroll_y_ = 0;
                                 me->Changed(ui::ViewChange::Navigated);
                             } else if (event == WEBKIT_LOAD_FINISHED) {
                                 me->ApplyPendingScroll();
                                 me->Changed(ui::ViewChange::Loaded);
                             }
                         }),
                         this);
        g_signal_connect(view_, "notify::title",
                         G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                             static_cast<BrowserImpl*>(self)->Changed(ui::ViewChange::Loaded);
                         }),
                         this);
        scroll_poll_ = g_timeout_add_seconds(
            1,
            +[](gpointer self) {
                static_cast<BrowserImpl*>(self)->PollScroll();
                return gboolean(G_SOURCE_CONTINUE);
            },
            this);
    }

    void PollScroll() {
        if (!webkit_web_view_get_uri(View()) || webkit_web_view_is_loading(View()))
            return;
        static const char kScript[] = "window.scrollY";
        webkit_web_view_evaluate_javascript(
            View(), kScript, -1, nullptr, nullptr, scripts_.get(),
            +[](GObject* view, GAsyncResult* result, gpointer self) {
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view),
                                                                             result, &error);
                if (!value) {
                    // Cancelled: the browser is gone, self with it.
                    g_clear_error(&error);
                    return;
                }
                const double y = jsc_value_is_number(value) ? jsc_value_to_double(value) : 0;
                g_object_unref(value);
                auto* me = static_cast<BrowserImpl*>(self);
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
        std::snprintf(script, sizeof script, "window.scrollTo(0, %.0f)", pending_scroll_);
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
        gtk_widget_show_all(offer_);
        gtk_widget_hide(offer_);
        g_signal_connect(offer_button_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             static_cast<BrowserImpl*>(self)->Accept();
                         }),
                         this);
        g_signal_connect(close, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             auto* me = static_cast<BrowserImpl*>(self);
                             me->HideOffer();
                             gtk_widget_grab_focus(me->view_);
                         }),
                         this);
        // Enter anywhere in the bar takes the offer.
        g_signal_connect(offer_, "key-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) {
                             if (e->keyval != GDK_KEY_Return && e->keyval != GDK_KEY_KP_Enter)
                                 return gboolean(FALSE);
                             static_cast<BrowserImpl*>(self)->Accept();
                             return gboolean(TRUE);
                         }),
                         this);
    }

    void Accept() {
        std::function<void()> accept = std::move(accept_);
        HideOffer();
        if (accept)
            accept();
    }

    // Ctrl and the wheel, and the mouse's back and forward buttons, over the page go to
    // the window's shortcuts before the page scrolls or takes the press.
    void ConnectChords() {
        g_signal_connect(view_, "scroll-event",
                         G_CALLBACK(+[](GtkWidget* w, GdkEventScroll* e, gpointer self) {
                             auto* me = static_cast<BrowserImpl*>(self);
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
                static_cast<BrowserImpl*>(self)->PageLeftKey(message);
            }),
            this);
        webkit_user_content_manager_register_script_message_handler(content, "vellumoKey");
        WebKitUserScript* script = webkit_user_script_new(
            R"JS(addEventListener("keydown", function (e) {
  if (!e.altKey || e.ctrlKey || e.metaKey || e.shiftKey ||
      (e.key != "ArrowLeft" && e.key != "ArrowRight" && e.key != "Home"))
    return;
  setTimeout(function () {
    if (!e.defaultPrevented) window.webkit.messageHandlers.vellumoKey.postMessage(e.key);
  }, 0);
});)JS",
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
            nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        g_signal_connect(view_, "button-press-event",
                         G_CALLBACK(+[](GtkWidget* w, GdkEventButton* e, gpointer self) {
                             auto* me = static_cast<BrowserImpl*>(self);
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

    void ConnectFind() {
        find_ = webkit_web_view_get_find_controller(View());
        g_signal_connect(find_, "counted-matches",
                         G_CALLBACK(+[](WebKitFindController*, guint count, gpointer self) {
                             static_cast<BrowserImpl*>(self)->ShowCount(count);
                         }),
                         this);
        // Every step lands on a match: which one it is. On reopening, the bar's text is
        // selected again after the page took the selection for the match.
        g_signal_connect(find_, "found-text",
                         G_CALLBACK(+[](WebKitFindController*, guint, gpointer self) {
                             auto* me = static_cast<BrowserImpl*>(self);
                             me->ShowMatchIndex();
                             if (std::exchange(me->reselect_, false))
                                 me->SelectSearchText();
                         }),
                         this);
        g_signal_connect(find_, "failed-to-find-text",
                         G_CALLBACK(+[](WebKitFindController*, gpointer self) {
                             static_cast<BrowserImpl*>(self)->ShowCount(0);
                         }),
                         this);
    }

    // The bar is made when it is first wanted: its search entry loads icons and styles
    // that would otherwise hold up the first page.
    void BuildFindBar() {
        if (bar_)
            return;
        bar_ = gtk_revealer_new();
        gtk_revealer_set_transition_type(GTK_REVEALER(bar_), GTK_REVEALER_TRANSITION_TYPE_NONE);
        gtk_widget_set_halign(bar_, GTK_ALIGN_END);
        gtk_widget_set_valign(bar_, GTK_ALIGN_START);
        GtkWidget* frame = gtk_frame_new(nullptr);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        state_.style(box, "vellumo-findbar");
        gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
        entry_ = gtk_search_entry_new();
        gtk_widget_set_name(entry_, "find-entry");
        atk_object_set_accessible_id(gtk_widget_get_accessible(entry_), "find-entry");
        gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "Find in page");
        GtkWidget* prev = gtk_button_new_with_mnemonic("_Previous");
        GtkWidget* next = gtk_button_new_with_mnemonic("_Next");
        GtkWidget* close = gtk_button_new_with_label("\u00D7");
        gtk_widget_set_tooltip_text(close, "Close the find bar (Esc)");
        // Screen readers name the controls by what they do, not by their glyphs.
        atk_object_set_name(gtk_widget_get_accessible(entry_), "Find in page");
        atk_object_set_name(gtk_widget_get_accessible(close), "Close the find bar");
        atk_object_set_accessible_id(gtk_widget_get_accessible(close), "find-close");
        count_ = gtk_label_new("");
        gtk_widget_set_name(count_, "find-count");
        atk_object_set_accessible_id(gtk_widget_get_accessible(count_), "find-count");
        // Narrow windows: the entry gives way before the bar is cut off.
        gtk_widget_set_size_request(count_, -1, -1);
        gtk_entry_set_width_chars(GTK_ENTRY(entry_), 4);
        gtk_entry_set_max_width_chars(GTK_ENTRY(entry_), 22);
        gtk_box_pack_start(GTK_BOX(box), entry_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), prev, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), next, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), count_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), close, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(frame), box);
        gtk_container_add(GTK_CONTAINER(bar_), frame);
        gtk_overlay_add_overlay(GTK_OVERLAY(widget_), bar_);
        gtk_widget_show_all(bar_);
        gtk_revealer_set_reveal_child(GTK_REVEALER(bar_), FALSE);
        // Out of the layout while closed, so that a narrow view does not squeeze it.
        gtk_widget_hide(bar_);

        ConnectReplaceOnType();
        g_signal_connect(
            entry_, "search-changed", G_CALLBACK(+[](GtkSearchEntry* e, gpointer self) {
                static_cast<BrowserImpl*>(self)->Search(gtk_entry_get_text(GTK_ENTRY(e)));
            }),
            this);
        g_signal_connect(entry_, "activate", G_CALLBACK(+[](GtkEntry*, gpointer self) {
                             static_cast<BrowserImpl*>(self)->Step(true);
                         }),
                         this);
        // The search entry's own Ctrl+G and Shift+Ctrl+G.
        g_signal_connect(entry_, "next-match", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                             static_cast<BrowserImpl*>(self)->Step(true);
                         }),
                         this);
        g_signal_connect(entry_, "previous-match", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                             static_cast<BrowserImpl*>(self)->Step(false);
                         }),
                         this);
        g_signal_connect(entry_, "stop-search", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                             static_cast<BrowserImpl*>(self)->CloseFind();
                         }),
                         this);
        g_signal_connect(entry_, "key-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) {
                             auto* me = static_cast<BrowserImpl*>(self);
                             if (e->keyval == GDK_KEY_Escape) {
                                 me->CloseFind();
                                 return gboolean(TRUE);
                             }
                             if ((e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter) &&
                                 (e->state & GDK_SHIFT_MASK)) {
                                 me->Step(false);
                                 return gboolean(TRUE);
                             }
                             return gboolean(FALSE);
                         }),
                         this);
        g_signal_connect(prev, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             static_cast<BrowserImpl*>(self)->Step(false);
                         }),
                         this);
        g_signal_connect(next, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             static_cast<BrowserImpl*>(self)->Step(true);
                         }),
                         this);
        g_signal_connect(close, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             static_cast<BrowserImpl*>(self)->CloseFind();
                         }),
                         this);
    }

    static constexpr guint kFindOptions =
        WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

    void Search(const char* text) {
        if (!text || !*text) {
            webkit_find_controller_search_finish(find_);
            gtk_label_set_text(GTK_LABEL(count_), "");
            return;
        }
        webkit_find_controller_search(find_, text, kFindOptions, G_MAXUINT);
        webkit_find_controller_count_matches(find_, text, kFindOptions, G_MAXUINT);
    }
    void Step(bool forward) {
        const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
        if (!text || !*text)
            return;
        // After a page change the controller has forgotten the text.
        const char* current = webkit_find_controller_get_search_text(find_);
        if (!current || std::string_view(current) != text) {
            Search(text);
            return;
        }
        if (forward)
            webkit_find_controller_search_next(find_);
        else
            webkit_find_controller_search_previous(find_);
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
        char* key = jsc_value_to_string(value);
        ui::KeyChord chord{ui::Key::Left, 0, false, false, true};
        if (std::string_view(key) == "ArrowRight")
            chord.key = ui::Key::Right;
        else if (std::string_view(key) == "Home")
            chord.key = ui::Key::Home;
        else if (std::string_view(key) != "ArrowLeft")
            chord.alt = false;
        g_free(key);
        if (chord.alt)
            DeliverChord(state_, gtk_widget_get_toplevel(view_), chord);
    }

    void ShowCount(guint count) {
        if (!entry_)
            return; // a count that no bar asked for
        total_ = count;
        GtkStyleContext* style = gtk_widget_get_style_context(entry_);
        if (count == 0) {
            gtk_label_set_text(GTK_LABEL(count_), "No matches");
            gtk_style_context_add_class(style, "error");
        } else {
            gtk_style_context_remove_class(style, "error");
            char text[48];
            std::snprintf(text, sizeof text, count == 1 ? "%u match" : "%u matches", count);
            gtk_label_set_text(GTK_LABEL(count_), text);
            ShowMatchIndex();
        }
    }
    void Connect() {
        // Links that ask for a new window open in this one: the reader has only one view.
        g_signal_connect(
            view_, "create",
            G_CALLBACK(+[](WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
                WebKitURIRequest* req = webkit_navigation_action_get_request(action);
                if (const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr)
                    webkit_web_view_load_uri(view, uri);
                return static_cast<GtkWidget*>(nullptr);
            }),
            this);
        g_signal_connect(view_, "decide-policy",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer) {
                             return gboolean(DecidePolicy(view, decision, type));
                         }),
                         this);
        state_.probe.WatchFirstPaint(view_);
    }

    // mailto: goes to the desktop's mail program; the view cannot show it.
    static bool DecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                             WebKitPolicyDecisionType type) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return false;
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* req = webkit_navigation_action_get_request(action);
        const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
        if (!uri)
            return false;
        if (g_ascii_strncasecmp(uri, "mailto:", 7) == 0) {
            GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
            gtk_show_uri_on_window(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, uri,
                                   GDK_CURRENT_TIME, nullptr);
            webkit_policy_decision_ignore(decision);
            return true;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_web_view_load_request(view, req);
            webkit_policy_decision_ignore(decision);
            return true;
        }
        return false;
    }

    GtkWindowSystem::State& state_;
    GtkWidget* view_ = nullptr;
    GtkWidget* bar_ = nullptr;
    GtkWidget* entry_ = nullptr;
    GtkWidget* count_ = nullptr;
    WebKitFindController* find_ = nullptr;
    GRef<WebKitPrintOperation> print_;
    double wheel_ = 0; // smooth wheel travel not yet a whole step
    GtkWidget* notice_ = nullptr;
    guint notice_timer_ = 0;
    std::function<void(ui::ViewChange)> view_changed_;
    double scroll_y_ = 0;
    double pending_scroll_ = 0; // where the page that is loading goes once loaded
    guint scroll_poll_ = 0;
    GRef<GCancellable> scripts_;
    WebKitUserStyleSheet* match_style_ = nullptr;
    guint total_ = 0; // matches of the bar's text in the page
    guint select_idle_ = 0;
    bool replace_on_type_ = false;
    bool reselect_ = false; // once more after the reopened bar's first match
    GtkWidget* offer_ = nullptr;
    GtkWidget* offer_text_ = nullptr;
    GtkWidget* offer_button_ = nullptr;
    std::function<void()> accept_;
};

} // namespace

std::unique_ptr<ui::Browser> MakeBrowser(GtkWindowSystem::State& state, GtkFixed* container,
                                         ui::Rect rect) {
    return std::make_unique<BrowserImpl>(state, container, rect);
}

} // namespace vellumo::gtk

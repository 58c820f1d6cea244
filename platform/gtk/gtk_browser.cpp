// The embedded browser: a WebKitWebView with a find bar over it, the res: scheme that
// serves the book's files from the package, and the guards that keep a page from harming
// the reader or trapping it (sandbox, memory limit, hung pages, dialogs, downloads).

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/gtk/dialog_flood.h"
#include "platform/gtk/gtk_book_search.h"
#include "platform/gtk/gtk_input.h"
#include "platform/gtk/gtk_internal.h"
#include "platform/gtk/message_page.h"
#include "platform/gtk/page_charset.h"
#include "platform/gtk/res_scheme.h"
#include "platform/gtk/web_limits.h"

namespace vellumo::gtk {

namespace {

// A res: address that names nothing gets a page of our own, not the engine's error page,
// which would show the address's text as markup.
void ServeProblem(WebKitURISchemeRequest* request, const std::string& problem) {
    const std::string html = MessagePageHtml("Not in this book", problem);
    const GBytesRef page(g_bytes_new(html.data(), html.size()));
    const GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(page.get()));
    const GRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(g_bytes_get_size(page.get()))));
    webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(response.get(), "text/html; charset=utf-8");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::uint64_t PhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

// The engine's web process is ended once it passes this limit; the view then shows our
// page for a stopped page.
WebKitWebContext* NewWebContext() {
    const Owned<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free> memory(
        webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_memory_limit(memory.get(),
                                                     WebProcessMemoryLimitMb(PhysicalMemory()));
    webkit_memory_pressure_settings_set_strict_threshold(memory.get(), 0.75);
    webkit_memory_pressure_settings_set_conservative_threshold(memory.get(), 0.5);
    webkit_memory_pressure_settings_set_kill_threshold(memory.get(), 1.0);
    // The default of half a minute lets a runaway page take gigabytes before a check.
    webkit_memory_pressure_settings_set_poll_interval(memory.get(), 1.0);
    // Ephemeral: the reader writes no files, not even the engine's caches.
    const GRef<WebKitWebsiteDataManager> data(webkit_website_data_manager_new_ephemeral());
    auto* context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                        "memory-pressure-settings", memory.get(), nullptr));
    // A book's pages run in the engine's sandbox (own namespaces, a system-call filter,
    // no view of the reader's files), which must be chosen before the first web process.
    // Where it cannot start, the engine would end the program; the book then opens
    // without it, and says so.
    const GChars bwrap(g_find_program_in_path("bwrap"));
    const GChars proxy(g_find_program_in_path("xdg-dbus-proxy"));
    const char* unusable = !bwrap || !proxy ? "bubblewrap or xdg-dbus-proxy is not installed"
                           : !SandboxSocketsFit(g_get_user_runtime_dir())
                               ? "the runtime folder's path is too long for its sockets"
                               : nullptr;
    if (unusable)
        std::fprintf(stderr, "vellumo-reader: pages run without the sandbox: %s\n", unusable);
    else
        webkit_web_context_set_sandbox_enabled(context, TRUE);
    return context;
}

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
        ServeProblem(request, problem);
        return;
    }
    // The mapping lives as long as the window system, which outlives every view.
    const GBytesRef view(g_bytes_new_static(bytes->data(), bytes->size()));
    const GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(view.get()));
    const std::string type = ServedContentType(
        *name, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(bytes->size()),
                                     type.c_str());
}

} // namespace

WebKitWebContext* GtkWindowSystem::State::context() {
    if (!web_context) {
        web_context.reset(NewWebContext());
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
        // A browser that has shown nothing yet looks like an empty page, not a hole; one
        // whose first page is on its way shows the window's face (HoldFirstPage).
        g_signal_connect(widget_, "draw", G_CALLBACK(+[](GtkWidget* w, cairo_t* cr, gpointer self) {
                             if (static_cast<BrowserImpl*>(self)->holding_)
                                 return gboolean(FALSE);
                             cairo_set_source_rgb(cr, 1, 1, 1);
                             cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(w),
                                             gtk_widget_get_allocated_height(w));
                             cairo_fill(cr);
                             return gboolean(FALSE);
                         }),
                         this);
        HoldFirstPage();
        ConnectFind();
        Connect();
        ConnectGuards();
        ConnectChords();
        ConnectReadingState();
    }
    ~BrowserImpl() override {
        Release();
        book_search_.reset();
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
        ReleaseGuards();
    }

    bool Navigate(const std::string& url) override {
        if (url.empty() || state_.quitting)
            return false;
        state_.probe.Mark("NAVIGATE");
        user_navigation_ = true;
        if (!asked_) {
            asked_ = true;
            holding_ = true;
        }
        webkit_web_view_load_uri(View(), url.c_str());
        return true;
    }
    bool GoBack() override {
        if (!webkit_web_view_can_go_back(View()))
            return false;
        user_navigation_ = true;
        webkit_web_view_go_back(View());
        return true;
    }
    bool GoForward() override {
        if (!webkit_web_view_can_go_forward(View()))
            return false;
        user_navigation_ = true;
        webkit_web_view_go_forward(View());
        return true;
    }
    bool Refresh() override {
        if (!webkit_web_view_get_uri(View()))
            return false;
        user_navigation_ = true;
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
        book_search_->TextChanged(text); // in whole-book mode
        return true;
    }
    bool ShowBookSearch() override {
        BuildFindBar();
        book_search_->SetWholeBook(true);
        return ShowFind();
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
        if (book_search_)
            book_search_->Closed();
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

    // Until the first page asked for has something to draw, the view draws nothing, so
    // that the window's face shows through instead of the engine's empty white page (the
    // window comes up before the engine is ready). A committed page is still white until
    // the engine has drawn it, so the view is drawn from the first draw after the load
    // has finished, which the engine's drawing of the page asks for; failing that, a
    // moment later, and half a second after the commit at the latest, for a page that waits
    // on a slow picture.
    void HoldFirstPage() {
        g_signal_connect(view_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) {
                             auto* me = static_cast<BrowserImpl*>(self);
                             if (me->holding_ && me->loaded_)
                                 me->Release();
                             return gboolean(me->holding_);
                         }),
                         this);
        g_signal_connect(view_, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             auto* me = static_cast<BrowserImpl*>(self);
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
    void ReleaseAfter(guint ms) {
        if (release_timer_)
            g_source_remove(release_timer_);
        release_timer_ = g_timeout_add(
            ms,
            +[](gpointer self) {
                auto* me = static_cast<BrowserImpl*>(self);
                me->release_timer_ = 0;
                me->Release();
                gtk_widget_queue_draw(me->widget_);
                return gboolean(G_SOURCE_REMOVE);
            },
            this);
    }
    void Release() {
        holding_ = false;
        if (release_timer_) {
            g_source_remove(release_timer_);
            release_timer_ = 0;
        }
    }
    static constexpr guint kReleaseAfterLoadMs = 150;
    static constexpr guint kReleaseAfterCommitMs = 500;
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
        BuildBookSearch();
        gtk_box_pack_start(GTK_BOX(box), book_search_->mode_widget(), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), entry_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), prev, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), next, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), count_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), close, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(frame), book_search_->Wrap(box));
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
                             if (me->BookSearchKey(e))
                                 return gboolean(TRUE);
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

    // The bar's whole-book mode; its entry is searched at every keystroke, without the
    // search entry's pause, since each keystroke cancels the last query anyway.
    void BuildBookSearch() {
        book_search_ = std::make_unique<BookSearchBar>(state_, View(), entry_, [this](bool whole) {
            // The page's own find steps aside while the whole book is searched.
            webkit_find_controller_search_finish(find_);
            gtk_label_set_text(GTK_LABEL(count_), "");
            gtk_style_context_remove_class(gtk_widget_get_style_context(entry_), "error");
            if (!whole)
                Search(gtk_entry_get_text(GTK_ENTRY(entry_)));
        });
        g_signal_connect(entry_, "changed", G_CALLBACK(+[](GtkEditable* e, gpointer self) {
                             static_cast<BrowserImpl*>(self)->book_search_->TextChanged(
                                 gtk_entry_get_text(GTK_ENTRY(e)));
                         }),
                         this);
    }
    // Ctrl+Shift+F, and the keys that move through the whole book's results.
    bool BookSearchKey(const GdkEventKey* e) {
        const guint mods = e->state & gtk_accelerator_get_default_mod_mask();
        if (mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) &&
            gdk_keyval_to_lower(e->keyval) == GDK_KEY_f)
            return ShowBookSearch();
        return mods == 0 && book_search_->KeyPress(e->keyval);
    }

    static constexpr guint kFindOptions =
        WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

    void Search(const char* text) {
        if (book_search_ && book_search_->whole_book())
            return;
        if (!text || !*text) {
            webkit_find_controller_search_finish(find_);
            gtk_label_set_text(GTK_LABEL(count_), "");
            return;
        }
        webkit_find_controller_search(find_, text, kFindOptions, G_MAXUINT);
        webkit_find_controller_count_matches(find_, text, kFindOptions, G_MAXUINT);
    }
    void Step(bool forward) {
        if (book_search_ && book_search_->whole_book()) {
            // Through the words found on the page a result opened, if one did.
            if (webkit_find_controller_get_search_text(find_) == nullptr)
                return;
            if (forward)
                webkit_find_controller_search_next(find_);
            else
                webkit_find_controller_search_previous(find_);
            return;
        }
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

    // ---- What keeps a hostile or broken page from harming the reader or trapping it.

    // While the page waits for one of our dialogs (alert, print, save) its process answers
    // nothing, and is not hung.
    struct PageBlocked {
        explicit PageBlocked(BrowserImpl& browser) : me(browser) { ++me.page_blocked_; }
        ~PageBlocked() {
            --me.page_blocked_;
            me.ping_sent_ = Clock::now();
        }
        PageBlocked(const PageBlocked&) = delete;
        PageBlocked& operator=(const PageBlocked&) = delete;
        BrowserImpl& me;
    };

    using Clock = std::chrono::steady_clock;
    // A web process that answers nothing for this long is ended.
    static constexpr std::chrono::seconds kHangTime{5};
    static constexpr guint kPingSeconds = 1;
    // A download counts as clicked when it starts this soon after the click on its link.
    static constexpr std::chrono::seconds kClickToDownload{10};

    void ConnectGuards() {
        // Every press in the page is a user action: it allows one print from a script and
        // lets the next page loaded show dialogs again.
        const auto acted = +[](GtkWidget*, GdkEvent*, gpointer self) {
            auto* me = static_cast<BrowserImpl*>(self);
            me->user_acted_ = true;
            me->user_navigation_ = true;
            return gboolean(FALSE);
        };
        g_signal_connect(view_, "button-press-event", G_CALLBACK(acted), this);
        g_signal_connect(view_, "key-press-event", G_CALLBACK(acted), this);
        g_signal_connect(view_, "print",
                         G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer self) {
                             static_cast<BrowserImpl*>(self)->ScriptPrint();
                             return gboolean(TRUE);
                         }),
                         this);
        g_signal_connect(view_, "script-dialog",
                         G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
                             static_cast<BrowserImpl*>(self)->ScriptDialog(dialog);
                             return gboolean(TRUE);
                         }),
                         this);
        g_signal_connect(view_, "context-menu",
                         G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                        WebKitHitTestResult*, gpointer) {
                             PruneContextMenu(menu);
                             return gboolean(webkit_context_menu_get_n_items(menu) == 0);
                         }),
                         this);
        g_signal_connect(view_, "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self) {
                             static_cast<BrowserImpl*>(self)->ProcessStopped(reason);
                         }),
                         this);
        ping_cancel_.reset(g_cancellable_new());
        ping_timer_ = g_timeout_add_seconds(
            kPingSeconds,
            +[](gpointer self) {
                static_cast<BrowserImpl*>(self)->Ping();
                return gboolean(G_SOURCE_CONTINUE);
            },
            this);
        // Ahead of the navigation policy: only records a user's click on a link.
        g_signal_connect(view_, "decide-policy",
                         G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
                             static_cast<BrowserImpl*>(self)->NoteClick(decision, type);
                             return gboolean(FALSE);
                         }),
                         this);
        g_signal_connect(view_, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             if (event == WEBKIT_LOAD_STARTED)
                                 static_cast<BrowserImpl*>(self)->PageStarted();
                         }),
                         this);
        g_signal_connect(
            state_.context(), "download-started",
            G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer self) {
                static_cast<BrowserImpl*>(self)->DownloadStarted(download);
            }),
            this);
#ifndef NDEBUG
        webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(View()), TRUE);
#endif
    }

    void ReleaseGuards() {
        if (pending_save_)
            g_source_remove(pending_save_);
        pending_save_ = 0;
        if (ping_timer_)
            g_source_remove(ping_timer_);
        ping_timer_ = 0;
        if (ping_cancel_)
            g_cancellable_cancel(ping_cancel_.get());
        if (state_.web_context)
            DisconnectAll(state_.web_context.get(), this);
        for (const auto& download : downloads_)
            DisconnectAll(download.get(), this);
        downloads_.clear();
    }

    GtkWindow* TopWindow() const {
        GtkWidget* top = gtk_widget_get_toplevel(view_);
        return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
    }

    // A page's print() goes through once per user action; the Print button and Ctrl+P
    // always do.
    void ScriptPrint() {
        if (!user_acted_) {
            ShowPageNotice("This page asked to print without a click; the reader ignored it.");
            return;
        }
        user_acted_ = false;
        const PageBlocked blocked(*this);
        static_cast<void>(ShowPrint());
    }

    // Only what works in the reader; Inspect only where the inspector is built in.
    static bool OffersAction(WebKitContextMenuAction action) {
        switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
            return true;
#ifndef NDEBUG
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
            return true;
#endif
        default:
            return false;
        }
    }

    static void PruneContextMenu(WebKitContextMenu* menu) {
        std::vector<WebKitContextMenuItem*> items;
        for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next)
            items.push_back(WEBKIT_CONTEXT_MENU_ITEM(l->data));
        bool last_kept_separator = true; // no separator at the top
        WebKitContextMenuItem* trailing = nullptr;
        for (WebKitContextMenuItem* item : items) {
            const bool separator = webkit_context_menu_item_is_separator(item);
            const bool keep = separator
                                  ? !last_kept_separator
                                  : OffersAction(webkit_context_menu_item_get_stock_action(item));
            if (!keep) {
                webkit_context_menu_remove(menu, item);
                continue;
            }
            last_kept_separator = separator;
            trailing = separator ? item : nullptr;
        }
        if (trailing)
            webkit_context_menu_remove(menu, trailing);
    }

    // alert, confirm and prompt in our own dialog, titled with the book's title (the
    // main window's caption) and refused once the page floods the reader with them.
    void ScriptDialog(WebKitScriptDialog* dialog) {
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
        if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
            // Leaving a page is never up to the page.
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            return;
        }
        if (state_.quitting || !flood_.Allow(Clock::now())) {
            if (flood_.Suppressing())
                ShowPageNotice("This page keeps opening dialogs; the reader blocks further ones.");
            return; // alert returns, confirm answers false, prompt null
        }
        GtkWindow* top = TopWindow();
        const GtkButtonsType buttons =
            type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL;
        GtkWidget* box = gtk_message_dialog_new(
            top, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, buttons,
            "%s", webkit_script_dialog_get_message(dialog));
        const char* title = top ? gtk_window_get_title(top) : nullptr;
        gtk_window_set_title(GTK_WINDOW(box), title ? title : "");
        GtkWidget* entry = nullptr;
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
            entry = gtk_entry_new();
            gtk_entry_set_text(GTK_ENTRY(entry),
                               webkit_script_dialog_prompt_get_default_text(dialog));
            gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
            gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
            gtk_box_pack_end(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(box))), entry, FALSE,
                             FALSE, 6);
            gtk_widget_show(entry);
        }
        int response = GTK_RESPONSE_NONE;
        {
            const PageBlocked blocked(*this);
            response = gtk_dialog_run(GTK_DIALOG(box));
        }
        flood_.Dismissed(Clock::now());
        const bool ok = response == GTK_RESPONSE_OK;
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, ok);
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && ok)
            webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(GTK_ENTRY(entry)));
        gtk_widget_destroy(box);
    }

    // One line over the bottom of the page, of our own, that the page cannot hide.
    void ShowPageNotice(const char* text) {
        if (!page_notice_) {
            page_notice_ = gtk_label_new("");
            gtk_widget_set_name(page_notice_, "page-notice");
            atk_object_set_accessible_id(gtk_widget_get_accessible(page_notice_), "page-notice");
            GtkWidget* frame = gtk_frame_new(nullptr);
            gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
            gtk_widget_set_halign(frame, GTK_ALIGN_CENTER);
            gtk_widget_set_valign(frame, GTK_ALIGN_END);
            gtk_container_add(GTK_CONTAINER(frame), page_notice_);
            state_.style(page_notice_, "vellumo-findbar");
            gtk_overlay_add_overlay(GTK_OVERLAY(widget_), frame);
            page_notice_frame_ = frame;
        }
        gtk_label_set_text(GTK_LABEL(page_notice_), text);
        gtk_widget_show_all(page_notice_frame_);
    }
    void HidePageNotice() {
        if (page_notice_frame_)
            gtk_widget_hide(page_notice_frame_);
    }

    void PageStarted() {
        // The click that led here was spent on the way: it allows the new page no print.
        user_acted_ = false;
        // A page the user went to starts with a clean slate; one a script loaded does not.
        if (user_navigation_) {
            flood_.Reset();
            HidePageNotice();
        }
        user_navigation_ = false;
    }

    void NoteClick(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return;
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (!webkit_navigation_action_is_user_gesture(action) ||
            webkit_navigation_action_get_navigation_type(action) !=
                WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
            return;
        WebKitURIRequest* req = webkit_navigation_action_get_request(action);
        const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
        clicked_uri_ = uri ? uri : "";
        clicked_at_ = Clock::now();
    }

    // Only a download the user asked for by clicking its link goes on, and only to a
    // file the user picks; everything else is cancelled before it writes anything.
    void DownloadStarted(WebKitDownload* download) {
        if (webkit_download_get_web_view(download) != View())
            return;
        WebKitURIRequest* req = webkit_download_get_request(download);
        const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
        const bool clicked = uri && !clicked_uri_.empty() && clicked_uri_ == uri &&
                             Clock::now() - clicked_at_ <= kClickToDownload;
        clicked_uri_.clear();
        if (!clicked || state_.quitting) {
            std::fprintf(stderr, "vellumo-reader: refused a download the page started itself: %s\n",
                         uri ? uri : "");
            webkit_download_cancel(download);
            ShowPageNotice("This page tried to save a file without a click; the reader refused.");
            return;
        }
        if (g_str_has_prefix(uri, "res:")) {
            webkit_download_cancel(download);
            // After this signal: the dialog's own loop must not run inside the engine's.
            pending_save_uri_ = uri;
            if (!pending_save_)
                pending_save_ = g_idle_add(
                    +[](gpointer self) {
                        auto* me = static_cast<BrowserImpl*>(self);
                        me->pending_save_ = 0;
                        const std::string target = std::move(me->pending_save_uri_);
                        me->SaveBookFile(target.c_str());
                        return gboolean(G_SOURCE_REMOVE);
                    },
                    this);
            return;
        }
        downloads_.push_back(GRef<WebKitDownload>::Borrow(download));
        g_signal_connect(download, "decide-destination",
                         G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer self) {
                             static_cast<BrowserImpl*>(self)->ChooseDestination(d, suggested);
                             return gboolean(TRUE);
                         }),
                         this);
        const auto done = +[](WebKitDownload* d, gpointer self) {
            static_cast<BrowserImpl*>(self)->DownloadEnded(d);
        };
        g_signal_connect(download, "finished", G_CALLBACK(done), this);
        g_signal_connect(
            download, "failed", G_CALLBACK(+[](WebKitDownload* d, GError* error, gpointer self) {
                if (error && !g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                              WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
                    std::fprintf(stderr, "vellumo-reader: download failed: %s\n", error->message);
                static_cast<BrowserImpl*>(self)->DownloadEnded(d);
            }),
            this);
    }

    // The save dialog, in the Downloads folder (the home folder without one), asking
    // before it replaces a file. The chosen path, or empty when cancelled.
    std::string AskSavePath(const char* suggested) {
        GtkWidget* chooser = gtk_file_chooser_dialog_new(
            "Save File", TopWindow(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL,
            "_Save", GTK_RESPONSE_ACCEPT, nullptr);
        gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
        GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
        gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
        const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        if (!folder || !g_file_test(folder, G_FILE_TEST_IS_DIR))
            folder = g_get_home_dir();
        gtk_file_chooser_set_current_folder(files, folder);
        // Only a file name: a suggested path never picks the folder.
        const GChars base(g_path_get_basename(suggested && *suggested ? suggested : "download"));
        const std::string_view base_name(base.get());
        gtk_file_chooser_set_current_name(files, base_name == "/" || base_name == "." ? "download"
                                                                                      : base.get());
        const int response = gtk_dialog_run(GTK_DIALOG(chooser));
        const GChars file(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(files)
                                                          : nullptr);
        gtk_widget_destroy(chooser);
        return file && !state_.quitting ? std::string(file.get()) : std::string();
    }

    void ChooseDestination(WebKitDownload* download, const char* suggested) {
        std::string path;
        {
            const PageBlocked blocked(*this);
            path = AskSavePath(suggested);
        }
        const GChars uri(path.empty() ? nullptr
                                      : g_filename_to_uri(path.c_str(), nullptr, nullptr));
        if (!uri) {
            webkit_download_cancel(download);
            return;
        }
        // The chooser has asked before replacing a file.
        webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, uri.get());
    }

    // The engine cannot fetch our own scheme for a download, so a book file the user
    // saves is written from the package here.
    void SaveBookFile(const char* uri) {
        const std::optional<std::string> name = ResEntryName(uri);
        std::optional<Bytes> bytes;
        try {
            if (name)
                bytes = state_.package().find_book_file(*name);
        } catch (const Error&) {
        }
        if (!bytes) {
            ShowPageNotice("This book has no such file to save.");
            return;
        }
        const std::string path = AskSavePath(name->c_str());
        if (path.empty())
            return;
        GError* error = nullptr;
        if (!g_file_set_contents(path.c_str(), reinterpret_cast<const gchar*>(bytes->data()),
                                 static_cast<gssize>(bytes->size()), &error)) {
            const GErrorRef owned(error);
            std::fprintf(stderr, "vellumo-reader: cannot save %s: %s\n", path.c_str(),
                         error ? error->message : "unknown error");
        }
    }

    void DownloadEnded(WebKitDownload* download) {
        DisconnectAll(download, this);
        std::erase_if(downloads_,
                      [download](const GRef<WebKitDownload>& d) { return d.get() == download; });
    }

    // A web process that crashed, was killed, ran out of memory or hung: our own page in
    // its place, with a link that loads the page again. The view makes a new process for
    // the next load, so every command works again.
    void ProcessStopped(WebKitWebProcessTerminationReason reason) {
        ping_pending_ = false;
        const char* why = "The page's process ended unexpectedly.";
        if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT)
            why = "The page used more memory than the reader allows, so the reader ended it.";
        else if (hung_)
            why = "The page stopped responding, so the reader ended it.";
        else if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
            why = "The page was ended.";
        hung_ = false;
        std::fprintf(stderr, "vellumo-reader: %s\n", why);
        if (state_.quitting)
            return;
        const char* uri = webkit_web_view_get_uri(View());
        const std::string failed = uri ? uri : "";
        const std::string html = StoppedPageHtml(why, failed);
        webkit_web_view_load_alternate_html(View(), html.c_str(),
                                            failed.empty() ? nullptr : failed.c_str(), nullptr);
    }

    // The engine does not notice a page whose script never ends unless input is waiting,
    // so the view asks its web process for a trivial answer, in a script world of its own
    // that the page cannot touch; one that stays unanswered too long is ended.
    void Ping() {
        if (state_.quitting || !webkit_web_view_get_uri(View()))
            return;
        const auto now = Clock::now();
        if (page_blocked_ > 0) {
            ping_sent_ = now; // waiting for the user, not hung
            return;
        }
        if (ping_pending_) {
            if (now - ping_sent_ >= kHangTime) {
                ping_pending_ = false;
                hung_ = true;
                webkit_web_view_terminate_web_process(View());
            }
            return;
        }
        ping_pending_ = true;
        ping_sent_ = now;
        webkit_web_view_evaluate_javascript(
            View(), "0", -1, "vellumo-ping", nullptr, ping_cancel_.get(),
            +[](GObject* view, GAsyncResult* result, gpointer self) {
                GError* error = nullptr;
                const GRef<JSCValue> value(webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(view), result, &error));
                const GErrorRef owned(error);
                const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                if (!cancelled) // a cancelled ping's view may be gone
                    static_cast<BrowserImpl*>(self)->ping_pending_ = false;
            },
            this);
    }

    GtkWindowSystem::State& state_;
    bool asked_ = false;   // a page has been asked for
    bool holding_ = false; // the first page asked for is not drawn yet
    bool loaded_ = false;  // that page has finished loading
    guint release_timer_ = 0;
    GtkWidget* view_ = nullptr;
    GtkWidget* bar_ = nullptr;
    GtkWidget* entry_ = nullptr;
    GtkWidget* count_ = nullptr;
    WebKitFindController* find_ = nullptr;
    std::unique_ptr<BookSearchBar> book_search_; // the bar's whole-book mode
    GRef<WebKitPrintOperation> print_;
    // The guards' state.
    bool user_acted_ = false;      // a press in the page since the last script print
    bool user_navigation_ = false; // the next page comes from the user, not a script
    DialogFlood flood_;
    std::string clicked_uri_; // the link the user clicked last
    Clock::time_point clicked_at_{};
    std::vector<GRef<WebKitDownload>> downloads_;
    guint pending_save_ = 0;
    std::string pending_save_uri_;
    guint ping_timer_ = 0;
    GRef<GCancellable> ping_cancel_;
    bool ping_pending_ = false;
    int page_blocked_ = 0;
    Clock::time_point ping_sent_{};
    bool hung_ = false;
    GtkWidget* page_notice_ = nullptr;
    GtkWidget* page_notice_frame_ = nullptr;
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

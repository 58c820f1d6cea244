// The embedded browser: a WebKitWebView with a find bar over it, the res: scheme that
// serves the book's files from the package, and the guards that keep a page from harming
// the reader or trapping it (sandbox, memory limit, hung pages, dialogs, downloads).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string_view>

#include "platform/error.h"
#include "platform/gtk/dialog_flood.h"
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
    }
    ~BrowserImpl() override {
        Release();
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

    void ConnectFind() {
        find_ = webkit_web_view_get_find_controller(View());
        g_signal_connect(find_, "counted-matches",
                         G_CALLBACK(+[](WebKitFindController*, guint count, gpointer self) {
                             static_cast<BrowserImpl*>(self)->ShowCount(count);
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
        count_ = gtk_label_new("");
        gtk_widget_set_name(count_, "find-count");
        atk_object_set_accessible_id(gtk_widget_get_accessible(count_), "find-count");
        gtk_widget_set_size_request(count_, 80, -1);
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

        g_signal_connect(
            entry_, "search-changed", G_CALLBACK(+[](GtkSearchEntry* e, gpointer self) {
                static_cast<BrowserImpl*>(self)->Search(gtk_entry_get_text(GTK_ENTRY(e)));
            }),
            this);
        g_signal_connect(entry_, "activate", G_CALLBACK(+[](GtkEntry*, gpointer self) {
                             static_cast<BrowserImpl*>(self)->Step(true);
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
    void ShowCount(guint count) {
        if (!entry_)
            return; // a count that no bar asked for
        GtkStyleContext* style = gtk_widget_get_style_context(entry_);
        if (count == 0) {
            gtk_label_set_text(GTK_LABEL(count_), "No matches");
            gtk_style_context_add_class(style, "error");
        } else {
            gtk_style_context_remove_class(style, "error");
            char text[48];
            std::snprintf(text, sizeof text, count == 1 ? "%u match" : "%u matches", count);
            gtk_label_set_text(GTK_LABEL(count_), text);
        }
    }
    void CloseFind() {
        webkit_find_controller_search_finish(find_);
        gtk_revealer_set_reveal_child(GTK_REVEALER(bar_), FALSE);
        gtk_widget_hide(bar_);
        gtk_widget_grab_focus(view_);
    }

    void Connect() {
        // Ctrl+F and Ctrl+P in the page open the same bar and dialog as the toolbar.
        g_signal_connect(view_, "key-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) {
                             auto* me = static_cast<BrowserImpl*>(self);
                             const guint mods = e->state & gtk_accelerator_get_default_mod_mask();
                             if (mods != GDK_CONTROL_MASK)
                                 return gboolean(FALSE);
                             const guint key = gdk_keyval_to_lower(e->keyval);
                             if (key == GDK_KEY_f)
                                 return gboolean(me->ShowFind());
                             if (key == GDK_KEY_p)
                                 return gboolean(me->ShowPrint());
                             return gboolean(FALSE);
                         }),
                         this);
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
};

} // namespace

std::unique_ptr<ui::Browser> MakeBrowser(GtkWindowSystem::State& state, GtkFixed* container,
                                         ui::Rect rect) {
    return std::make_unique<BrowserImpl>(state, container, rect);
}

} // namespace vellumo::gtk

// The embedded browser: a WebKitWebView with a find bar over it, and the res: scheme
// that serves the book's files from the package.

#include <cstdio>
#include <string_view>

#include "platform/error.h"
#include "platform/gtk/gtk_book_search.h"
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
    }
    ~BrowserImpl() override {
        book_search_.reset();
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
        const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
        if (text && *text)
            Search(text);
        book_search_->TextChanged(text); // in whole-book mode
        return true;
    }
    // Ctrl+Shift+F: the bar in whole-book mode.
    bool ShowBookSearch() {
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

private:
    WebKitWebView* View() const { return WEBKIT_WEB_VIEW(view_); }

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
        book_search_->Closed();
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
                             if (mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) &&
                                 gdk_keyval_to_lower(e->keyval) == GDK_KEY_f)
                                 return gboolean(me->ShowBookSearch());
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

    GtkWindowSystem::State& state_;
    GtkWidget* view_ = nullptr;
    GtkWidget* bar_ = nullptr;
    GtkWidget* entry_ = nullptr;
    GtkWidget* count_ = nullptr;
    WebKitFindController* find_ = nullptr;
    std::unique_ptr<BookSearchBar> book_search_; // the bar's whole-book mode
    GRef<WebKitPrintOperation> print_;
};

} // namespace

std::unique_ptr<ui::Browser> MakeBrowser(GtkWindowSystem::State& state, GtkFixed* container,
                                         ui::Rect rect) {
    return std::make_unique<BrowserImpl>(state, container, rect);
}

} // namespace vellumo::gtk

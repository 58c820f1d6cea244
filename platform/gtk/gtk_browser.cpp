// The embedded browser: a WebKitWebView with a find bar over it. What else the browser
// does lives beside it: the first page's hold (first_page_hold), links (page_links), the
// guards against hostile pages (page_guards), chords and zoom (page_keys), the reading
// state and continue bar (page_reading); the web context and res: scheme (web_context).

#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/gtk/display_kind.h"
#include "platform/gtk/engine_library.h"
#include "platform/gtk/first_page_hold.h"
#include "platform/gtk/gtk_book_search.h"
#include "platform/gtk/gtk_internal.h"
#include "platform/gtk/page_guards.h"
#include "platform/gtk/page_keys.h"
#include "platform/gtk/page_links.h"
#include "platform/gtk/page_reading.h"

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
        hold_ = std::make_unique<FirstPageHold>(widget_, view_);
        ConnectFind();
        Connect();
        guards_ = MakePageGuards(state_, view_, widget_);
        keys_ = MakePageKeys(state_, view_, widget_);
        scripts_.reset(g_cancellable_new());
        reading_ =
            MakeReadingState(state_, view_, widget_, scripts_.get(), [this] { PlaceBars(); });
    }
    ~PageBrowser() {
        hold_.reset();
        book_search_.reset();
        if (select_idle_)
            g_source_remove(select_idle_);
        g_cancellable_cancel(scripts_.get());
        DisconnectAll(view_, this);
        DisconnectAll(widget_, this);
        DisconnectAll(find_, this);
        if (entry_)
            DisconnectAll(entry_, this);
        reading_.reset();
        keys_.reset();
        guards_.reset();
    }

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
    bool SetFocus() {
        if (!gtk_widget_get_can_focus(view_))
            return false;
        gtk_widget_grab_focus(view_);
        return true;
    }
    bool ShowFind() {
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
    bool ShowBookSearch() {
        BuildFindBar();
        book_search_->SetWholeBook(true);
        return ShowFind();
    }
    bool ShowPrint() { return guards_->ShowPrint(); }
    bool FindOpen() const { return bar_ && gtk_widget_get_visible(bar_); }
    bool FindNext(bool forward) {
        if (!FindOpen() || !*gtk_entry_get_text(GTK_ENTRY(entry_)))
            return ShowFind();
        Step(forward);
        return true;
    }
    bool SetCaretBrowsing(bool on) {
        webkit_settings_set_enable_caret_browsing(webkit_web_view_get_settings(View()), on);
        return true;
    }
    bool SetZoom(double factor) { return keys_->SetZoom(factor); }
    double Zoom() const { return keys_->Zoom(); }
    bool ShowNotice(const std::string& utf8) { return keys_->ShowNotice(utf8); }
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
    bool ShowOffer(const std::string& text, const std::string& button,
                   std::function<void()> accept) {
        return reading_->ShowOffer(text, button, std::move(accept));
    }
    bool HideOffer() { return reading_->HideOffer(); }
    bool OfferShown() const { return reading_->OfferShown(); }
    bool CloseFind() {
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

    // The bars at the top take their own rows, the page moves down below them: a bar
    // never covers the page's text. The find bar stands under the continue bar.
    void PlaceBars() {
        int offer = 0;
        if (OfferShown())
            offer = reading_->OfferHeight();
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
            match_style_.reset(webkit_user_style_sheet_new(
                "::selection { background-color: #f5a400 !important; color: #000000 "
                "!important; }",
                WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr,
                nullptr));
            webkit_user_content_manager_add_style_sheet(content, match_style_.get());
        } else if (!on && match_style_) {
            webkit_user_content_manager_remove_style_sheet(content, match_style_.get());
            match_style_.reset();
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
        EvaluateNumber(
            View(), script.c_str(), scripts_.get(),
            +[](double index, gpointer self) {
                auto* me = static_cast<PageBrowser*>(self);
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
                auto* me = static_cast<PageBrowser*>(self);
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
                auto* me = static_cast<PageBrowser*>(self);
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
            +[](gpointer self) { static_cast<PageBrowser*>(self)->replace_on_type_ = false; };
        for (const char* signal : {"move-cursor", "delete-from-cursor", "backspace"})
            g_signal_connect_swapped(entry_, signal, G_CALLBACK(edited), this);
        g_signal_connect(entry_, "button-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer self) {
                             static_cast<PageBrowser*>(self)->replace_on_type_ = false;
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

    void ConnectFind() {
        find_ = webkit_web_view_get_find_controller(View());
        g_signal_connect(find_, "counted-matches",
                         G_CALLBACK(+[](WebKitFindController*, guint count, gpointer self) {
                             static_cast<PageBrowser*>(self)->ShowCount(count);
                         }),
                         this);
        // Every step lands on a match: which one it is. On reopening, the bar's text is
        // selected again after the page took the selection for the match.
        g_signal_connect(find_, "found-text",
                         G_CALLBACK(+[](WebKitFindController*, guint, gpointer self) {
                             auto* me = static_cast<PageBrowser*>(self);
                             me->ShowMatchIndex();
                             if (std::exchange(me->reselect_, false))
                                 me->SelectSearchText();
                         }),
                         this);
        g_signal_connect(find_, "failed-to-find-text",
                         G_CALLBACK(+[](WebKitFindController*, gpointer self) {
                             static_cast<PageBrowser*>(self)->ShowCount(0);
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
                static_cast<PageBrowser*>(self)->Search(gtk_entry_get_text(GTK_ENTRY(e)));
            }),
            this);
        g_signal_connect(entry_, "activate", G_CALLBACK(+[](GtkEntry*, gpointer self) {
                             static_cast<PageBrowser*>(self)->Step(true);
                         }),
                         this);
        // The search entry's own Ctrl+G and Shift+Ctrl+G.
        g_signal_connect(entry_, "next-match", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                             static_cast<PageBrowser*>(self)->Step(true);
                         }),
                         this);
        g_signal_connect(entry_, "previous-match", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                             static_cast<PageBrowser*>(self)->Step(false);
                         }),
                         this);
        g_signal_connect(entry_, "stop-search", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                             static_cast<PageBrowser*>(self)->CloseFind();
                         }),
                         this);
        g_signal_connect(entry_, "key-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) {
                             auto* me = static_cast<PageBrowser*>(self);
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
                             static_cast<PageBrowser*>(self)->Step(false);
                         }),
                         this);
        g_signal_connect(next, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             static_cast<PageBrowser*>(self)->Step(true);
                         }),
                         this);
        g_signal_connect(close, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             static_cast<PageBrowser*>(self)->CloseFind();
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
                             static_cast<PageBrowser*>(self)->book_search_->TextChanged(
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
        ConnectLinks(view_, this);
        state_.probe.WatchFirstPaint(view_, WEBKIT_LOAD_FINISHED);
    }

    GtkWindowSystem::State& state_;
    GtkWidget* widget_; // the control's overlay
    std::unique_ptr<FirstPageHold> hold_;
    GtkWidget* view_ = nullptr;
    GtkWidget* bar_ = nullptr;
    GtkWidget* entry_ = nullptr;
    GtkWidget* count_ = nullptr;
    WebKitFindController* find_ = nullptr;
    std::unique_ptr<BookSearchBar> book_search_; // the bar's whole-book mode
    std::unique_ptr<PageGuards> guards_;
    std::unique_ptr<PageKeys> keys_;
    std::unique_ptr<ReadingState> reading_;
    GRef<GCancellable> scripts_;
    Owned<WebKitUserStyleSheet, [](WebKitUserStyleSheet* s) { webkit_user_style_sheet_unref(s); }>
        match_style_;
    guint total_ = 0; // matches of the bar's text in the page
    guint select_idle_ = 0;
    bool replace_on_type_ = false;
    bool reselect_ = false; // once more after the reopened bar's first match
};

// The browser control. The window comes up before the engine: until the window has been
// drawn once and the engine's libraries are loaded, the control is its overlay alone,
// showing the window's face, and keeps what it is asked at start-up (the page, zoom and
// its notice, focus, the continue bar) for the engine's part. Anything else asked of it
// (find, print, caret browsing) brings the engine in at once, waiting for its load.
class BrowserImpl final : public Placed<ui::Browser> {
public:
    BrowserImpl(GtkWindowSystem::State& state, GtkFixed* parent, ui::Rect rect)
        : Placed(parent, gtk_overlay_new(), rect), state_(state) {
        GtkWidget* top = gtk_widget_get_toplevel(widget_);
        if (GTK_IS_WINDOW(top)) {
            toplevel_ = top;
            // The engine's libraries load while the window manager puts the window up.
            // Not sooner: while they load, the dynamic loader holds a lock that every new
            // thread waits for, and the font machinery starts threads as the toolbar
            // measures its captions.
            g_signal_connect(top, "map", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                 StartEngine(static_cast<BrowserImpl*>(self)->state_);
                             }),
                             this);
            if (IsX11Display(gtk_widget_get_display(top))) {
                viewable_ = false;
                gtk_widget_add_events(top, GDK_VISIBILITY_NOTIFY_MASK);
                g_signal_connect(top, "visibility-notify-event",
                                 G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                                     static_cast<BrowserImpl*>(self)->viewable_ = true;
                                     return gboolean(FALSE);
                                 }),
                                 this);
            }
        }
        g_signal_connect_after(widget_, "draw",
                               G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) {
                                   static_cast<BrowserImpl*>(self)->Drawn();
                                   return gboolean(FALSE);
                               }),
                               this);
        // A window that is never drawn (started minimised, or on no screen) gets its
        // engine all the same.
        AttachAfter(kAttachAnywayMs);
    }
    ~BrowserImpl() override {
        DisconnectAll(toplevel_, this);
        if (attach_idle_)
            g_source_remove(attach_idle_);
        if (fallback_)
            g_source_remove(fallback_);
        page_.reset();
    }

    bool Navigate(const std::string& url) override {
        if (page_)
            return page_->Navigate(url);
        if (url.empty() || state_.quitting)
            return false;
        pending_.url = url;
        pending_.scroll_y.reset();
        return true;
    }
    bool NavigateAt(const std::string& url, double scroll_y) override {
        if (page_)
            return page_->NavigateAt(url, scroll_y);
        if (!Navigate(url))
            return false;
        pending_.scroll_y = scroll_y;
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
    bool SetFocus() override {
        if (page_)
            return page_->SetFocus();
        // The overlay holds the keyboard for the page meanwhile, so that the window does
        // not hand it to the first toolbar button as it shows.
        gtk_widget_set_can_focus(widget_, TRUE);
        gtk_widget_grab_focus(widget_);
        return true;
    }
    bool ShowFind() override { return Attach() && page_->ShowFind(); }
    bool ShowPrint() override { return Attach() && page_->ShowPrint(); }
    bool ShowBookSearch() override { return Attach() && page_->ShowBookSearch(); }
    bool FindOpen() const override { return page_ && page_->FindOpen(); }
    bool CloseFind() override { return page_ && page_->CloseFind(); }
    bool FindNext(bool forward) override { return Attach() && page_->FindNext(forward); }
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
    bool ShowNotice(const std::string& utf8) override {
        if (page_)
            return page_->ShowNotice(utf8);
        pending_.notice = utf8;
        return true;
    }
    ui::PageInfo CurrentPage() const override {
        return page_ ? page_->CurrentPage() : ui::PageInfo{};
    }
    void OnViewChanged(std::function<void(ui::ViewChange)> handler) override {
        if (page_)
            page_->OnViewChanged(std::move(handler));
        else
            pending_.view_changed = std::move(handler);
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
        attach_idle_ = g_idle_add(
            +[](gpointer self) {
                auto* me = static_cast<BrowserImpl*>(self);
                me->attach_idle_ = 0;
                gdk_display_flush(gtk_widget_get_display(me->widget_));
                me->AttachOnceLoaded();
                return gboolean(G_SOURCE_REMOVE);
            },
            this);
    }

    void AttachAfter(guint ms) {
        if (fallback_)
            g_source_remove(fallback_);
        fallback_ = g_timeout_add(
            ms,
            +[](gpointer self) {
                auto* me = static_cast<BrowserImpl*>(self);
                me->fallback_ = 0;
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
        if (attach_idle_)
            g_source_remove(std::exchange(attach_idle_, 0));
        if (fallback_)
            g_source_remove(std::exchange(fallback_, 0));
        DisconnectAll(widget_, this);
        DisconnectAll(toplevel_, this);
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
    GtkWidget* toplevel_ = nullptr; // watched until the engine is in
    bool viewable_ = true;
    bool unseen_ = false; // drawn laid out, not yet reported viewable
    guint attach_idle_ = 0;
    guint fallback_ = 0;
    std::optional<AfterEngineLoad> loaded_; // waiting for the engine's load to end
    bool failed_ = false;
};

} // namespace

std::unique_ptr<ui::Browser> MakeBrowser(GtkWindowSystem::State& state, GtkFixed* container,
                                         ui::Rect rect) {
    return std::make_unique<BrowserImpl>(state, container, rect);
}

} // namespace vellumo::gtk

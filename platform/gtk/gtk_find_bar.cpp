// The find bar over the page and its search of the page with the engine's find
// controller; the whole-book mode is BookSearchBar's.

#include "platform/gtk/gtk_find_bar.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "platform/gtk/gtk_book_search.h"
#include "platform/gtk/gtk_internal.h"

#include "engine_functions.h"

namespace vellumo::gtk {

namespace {

class Bar final : public FindBar {
public:
    Bar(GtkWindowSystem::State& state, GtkWidget* view, GtkWidget* overlay, GCancellable* scripts,
        std::function<void()> place_bars)
        : state_(state), view_(view), overlay_(overlay),
          scripts_(GRef<GCancellable>::Borrow(scripts)), place_bars_(std::move(place_bars)) {
        ConnectFind();
    }
    ~Bar() override {
        book_search_.reset();
        select_idle_.reset();
        fit_idle_.reset();
        signals_.DisconnectAll();
    }
    Bar(const Bar&) = delete;
    Bar& operator=(const Bar&) = delete;

    bool Show() override { return Open(false); }
    bool ShowBookSearch() override { return Open(true); }
    bool IsOpen() const override { return bar_ && gtk_widget_get_visible(bar_); }
    bool Next(bool forward) override {
        if (!IsOpen())
            return Show();
        if (!*gtk_entry_get_text(GTK_ENTRY(entry_)))
            return Reveal(); // in the mode it is in
        Step(forward);
        return true;
    }
    bool Close() override {
        if (!IsOpen())
            return false;
        if (book_search_)
            book_search_->Closed();
        webkit_find_controller_search_finish(find_);
        gtk_revealer_set_reveal_child(GTK_REVEALER(bar_), FALSE);
        gtk_widget_hide(bar_);
        MarkCurrentMatch(false);
        place_bars_();
        gtk_widget_grab_focus(view_);
        return true;
    }

    int Place(int top) override {
        if (!IsOpen())
            return 0;
        gtk_widget_set_margin_top(bar_, top);
        // The row and the frame around it; the whole book's results under the row drop
        // over the page as a menu does, and take none of its rows, shown or hidden.
        int bar = 0, body = 0, row = 0;
        gtk_widget_get_preferred_height(bar_, nullptr, &bar);
        gtk_widget_get_preferred_height(body_, nullptr, &body);
        gtk_widget_get_preferred_height(row_, nullptr, &row);
        return bar - body + row;
    }

private:
    WebKitWebView* View() const { return WEBKIT_WEB_VIEW(view_); }

    // Each opening says which search it is for; the bar's choice switches while it is open.
    bool Open(bool whole_book) {
        BuildFindBar();
        // The page is searched once the bar is open, not as the mode switches too: a
        // second search would step past the first match.
        opening_ = true;
        book_search_->SetWholeBook(whole_book);
        opening_ = false;
        return Reveal();
    }
    // Opens the built bar in the mode it is in, with the keyboard in its entry.
    bool Reveal() {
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
        place_bars_();
        const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
        if (text && *text)
            Search(text);
        book_search_->TextChanged(text); // in whole-book mode
        return true;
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
                auto* me = static_cast<Bar*>(self);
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
        select_idle_.Idle(
            +[](gpointer self) {
                auto* me = static_cast<Bar*>(self);
                me->select_idle_.reset();
                if (me->replace_on_type_ && gtk_widget_has_focus(me->entry_))
                    gtk_editable_select_region(GTK_EDITABLE(me->entry_), 0, -1);
                return gboolean(G_SOURCE_REMOVE);
            },
            this);
    }

    // The first text typed after reopening replaces the old one; moving the cursor or
    // deleting first means editing it.
    void ConnectReplaceOnType() {
        signals_.Connect(
            entry_, "insert-text",
            G_CALLBACK(+[](GtkEditable* e, gchar*, gint, gint* position, gpointer self) {
                auto* me = static_cast<Bar*>(self);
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
            +[](gpointer self) { static_cast<Bar*>(self)->replace_on_type_ = false; };
        for (const char* signal : {"move-cursor", "delete-from-cursor", "backspace"})
            signals_.ConnectSwapped(entry_, signal, G_CALLBACK(edited), this);
        signals_.Connect(entry_, "button-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer self) {
                             static_cast<Bar*>(self)->replace_on_type_ = false;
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
        signals_.Connect(find_, "counted-matches",
                         G_CALLBACK(+[](WebKitFindController*, guint count, gpointer self) {
                             static_cast<Bar*>(self)->ShowCount(count);
                         }),
                         this);
        // Every step lands on a match: which one it is. On reopening, the bar's text is
        // selected again after the page took the selection for the match.
        signals_.Connect(find_, "found-text",
                         G_CALLBACK(+[](WebKitFindController*, guint, gpointer self) {
                             auto* me = static_cast<Bar*>(self);
                             me->ShowMatchIndex();
                             if (std::exchange(me->reselect_, false))
                                 me->SelectSearchText();
                         }),
                         this);
        signals_.Connect(find_, "failed-to-find-text",
                         G_CALLBACK(+[](WebKitFindController*, gpointer self) {
                             static_cast<Bar*>(self)->ShowCount(0);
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
        prev_ = prev;
        next_ = next;
        GtkWidget* close = gtk_button_new_with_label("\u00D7");
        gtk_widget_set_tooltip_text(close, "Close the find bar (Esc)");
        // Screen readers name the controls by what they do, not by their glyphs.
        atk_object_set_name(gtk_widget_get_accessible(entry_), "Find in page");
        atk_object_set_name(gtk_widget_get_accessible(close), "Close the find bar");
        atk_object_set_accessible_id(gtk_widget_get_accessible(close), "find-close");
        count_ = gtk_label_new("");
        gtk_widget_set_name(count_, "find-count");
        atk_object_set_accessible_id(gtk_widget_get_accessible(count_), "find-count");
        // Narrow windows: the entry and the count give way before the bar is cut off (and
        // then the words of the step buttons, see Fit).
        gtk_widget_set_size_request(count_, -1, -1);
        gtk_label_set_ellipsize(GTK_LABEL(count_), PANGO_ELLIPSIZE_END);
        gtk_entry_set_width_chars(GTK_ENTRY(entry_), 4);
        gtk_entry_set_max_width_chars(GTK_ENTRY(entry_), 22);
        BuildBookSearch();
        gtk_box_pack_start(GTK_BOX(box), book_search_->mode_widget(), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), entry_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), prev, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), next, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), count_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), close, FALSE, FALSE, 0);
        row_ = box;
        body_ = book_search_->Wrap(box);
        gtk_container_add(GTK_CONTAINER(frame), body_);
        gtk_container_add(GTK_CONTAINER(bar_), frame);
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), bar_);
        gtk_widget_show_all(bar_);
        gtk_revealer_set_reveal_child(GTK_REVEALER(bar_), FALSE);
        // Out of the layout while closed, so that a narrow view does not squeeze it.
        gtk_widget_hide(bar_);
        MeasureForFit(frame, box);
        signals_.Connect(overlay_, "size-allocate",
                         G_CALLBACK(+[](GtkWidget*, GdkRectangle* a, gpointer self) {
                             static_cast<Bar*>(self)->FitLater(a->width);
                         }),
                         this);
        FitLater(gtk_widget_get_allocated_width(overlay_));

        ConnectReplaceOnType();
        signals_.Connect(entry_, "search-changed",
                         G_CALLBACK(+[](GtkSearchEntry* e, gpointer self) {
                             static_cast<Bar*>(self)->Search(gtk_entry_get_text(GTK_ENTRY(e)));
                         }),
                         this);
        signals_.Connect(entry_, "activate", G_CALLBACK(+[](GtkEntry*, gpointer self) {
                             static_cast<Bar*>(self)->Step(true);
                         }),
                         this);
        // The search entry's own Ctrl+G and Shift+Ctrl+G.
        signals_.Connect(entry_, "next-match", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                             static_cast<Bar*>(self)->Step(true);
                         }),
                         this);
        signals_.Connect(entry_, "previous-match", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                             static_cast<Bar*>(self)->Step(false);
                         }),
                         this);
        signals_.Connect(entry_, "stop-search", G_CALLBACK(+[](GtkSearchEntry*, gpointer self) {
                             static_cast<Bar*>(self)->Close();
                         }),
                         this);
        signals_.Connect(entry_, "key-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) {
                             auto* me = static_cast<Bar*>(self);
                             if (e->keyval == GDK_KEY_Escape) {
                                 me->Close();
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
        signals_.Connect(prev, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             static_cast<Bar*>(self)->Step(false);
                         }),
                         this);
        signals_.Connect(next, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             static_cast<Bar*>(self)->Step(true);
                         }),
                         this);
        signals_.Connect(
            close, "clicked",
            G_CALLBACK(+[](GtkButton*, gpointer self) { static_cast<Bar*>(self)->Close(); }), this);
    }

    // What the bar needs across, with the words on its step buttons, and what its frame
    // and padding take around its row.
    void MeasureForFit(GtkWidget* frame, GtkWidget* row) {
        for (GtkWidget* step : {prev_, next_})
            atk_object_set_name(gtk_widget_get_accessible(step),
                                step == prev_ ? "Previous" : "Next");
        int row_min = 0;
        // The frame, not the bar: the bar is closed, and then measures nothing.
        gtk_widget_get_preferred_width(frame, &labelled_min_, nullptr);
        gtk_widget_get_preferred_width(row, &row_min, nullptr);
        frame_width_ = std::max(0, labelled_min_ - row_min);
    }

    // Narrow windows: once the page is narrower than the bar with its words, the step
    // buttons show arrows only, and the results list takes no more than the page's width.
    // After the allocation that told the width, since sizes set during it would be lost.
    void FitLater(int width) {
        fit_width_ = width;
        if (fit_idle_ || width <= 1)
            return;
        fit_idle_.Idle(
            +[](gpointer self) {
                auto* me = static_cast<Bar*>(self);
                me->fit_idle_.reset();
                me->Fit(me->fit_width_);
                return gboolean(G_SOURCE_REMOVE);
            },
            this);
    }
    void Fit(int width) {
        const bool compact = width < labelled_min_;
        book_search_->FitWidth(width - frame_width_);
        if (compact == compact_)
            return;
        compact_ = compact;
        struct Step {
            GtkWidget* button;
            const char* label;
            const char* icon;
        };
        for (const Step& s : {Step{prev_, "_Previous", "go-up-symbolic"},
                              Step{next_, "_Next", "go-down-symbolic"}}) {
            if (compact) {
                gtk_button_set_label(GTK_BUTTON(s.button), nullptr);
                gtk_button_set_image(GTK_BUTTON(s.button),
                                     gtk_image_new_from_icon_name(s.icon, GTK_ICON_SIZE_BUTTON));
                gtk_button_set_always_show_image(GTK_BUTTON(s.button), TRUE);
                gtk_widget_set_tooltip_text(s.button, s.label + 1);
            } else {
                gtk_button_set_image(GTK_BUTTON(s.button), nullptr);
                gtk_button_set_always_show_image(GTK_BUTTON(s.button), FALSE);
                gtk_button_set_label(GTK_BUTTON(s.button), s.label);
                gtk_button_set_use_underline(GTK_BUTTON(s.button), TRUE);
                gtk_widget_set_tooltip_text(s.button, nullptr);
            }
        }
    }

    // The bar's whole-book mode; its entry is searched at every keystroke, without the
    // search entry's pause, since each keystroke cancels the last query anyway.
    void BuildBookSearch() {
        book_search_ = std::make_unique<BookSearchBar>(state_, View(), entry_, [this](bool whole) {
            // The page's own find steps aside while the whole book is searched.
            webkit_find_controller_search_finish(find_);
            gtk_label_set_text(GTK_LABEL(count_), "");
            gtk_style_context_remove_class(gtk_widget_get_style_context(entry_), "error");
            if (!whole && !opening_)
                Search(gtk_entry_get_text(GTK_ENTRY(entry_)));
        });
        signals_.Connect(entry_, "changed", G_CALLBACK(+[](GtkEditable* e, gpointer self) {
                             static_cast<Bar*>(self)->book_search_->TextChanged(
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
    GtkWindowSystem::State& state_;
    GtkWidget* view_;
    GtkWidget* overlay_;         // the browser's, which the bar goes over
    GRef<GCancellable> scripts_; // the browser's, cancelled when it goes
    std::function<void()> place_bars_;
    GtkWidget* bar_ = nullptr;
    GtkWidget* body_ = nullptr; // in the bar's frame: the row, and the results under it
    GtkWidget* row_ = nullptr;  // the entry and the buttons
    GtkWidget* entry_ = nullptr;
    GtkWidget* count_ = nullptr;
    GtkWidget* prev_ = nullptr;
    GtkWidget* next_ = nullptr;
    int labelled_min_ = 0; // the bar's least width with words on its step buttons
    int frame_width_ = 0;  // what the bar takes across around its row
    int fit_width_ = 0;
    bool compact_ = false;
    Source fit_idle_;
    WebKitFindController* find_ = nullptr;
    std::unique_ptr<BookSearchBar> book_search_; // the bar's whole-book mode
    Owned<WebKitUserStyleSheet, [](WebKitUserStyleSheet* s) { webkit_user_style_sheet_unref(s); }>
        match_style_;
    guint total_ = 0; // matches of the bar's text in the page
    Source select_idle_;
    bool replace_on_type_ = false;
    bool opening_ = false;  // Open is setting the mode
    bool reselect_ = false; // once more after the reopened bar's first match
    Signals signals_;       // on the find controller and the bar's widgets
};

} // namespace

std::unique_ptr<FindBar> MakeFindBar(GtkWindowSystem::State& state, GtkWidget* view,
                                     GtkWidget* overlay, GCancellable* scripts,
                                     std::function<void()> place_bars) {
    return std::make_unique<Bar>(state, view, overlay, scripts, std::move(place_bars));
}

} // namespace vellumo::gtk

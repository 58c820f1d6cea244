/*
 * Searches a whole book from a find bar's entry and lists the answers under it. Text enters
 * through TextChanged and goes to a BookSearch, made at the first real query; its events come back
 * as tasks on the main loop, where an answer is shown if its query still equals typed_. Rows are
 * kept and refilled, the first few at once and the rest after a drawing. Opening a hit loads its
 * page and leaves the matched word in pending_highlight_ for OnLoadFinished to find there. Wrap
 * must have built the panel before text is searched.
 */
#include "platform/gtk/gtk_book_search.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "book/address.h"
#include "platform/error.h"

#include "engine_functions.h"

namespace vellumo::gtk {

namespace {

constexpr int kResultsWidth = 440;
constexpr int kResultsHeight = 320;
// Rows filled at once when results arrive, more than the list shows; the rest follow
// once those are drawn, so a keystroke's answer appears sooner.
constexpr std::size_t kFirstRows = 10;
constexpr guint kPageFindOptions =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// The worker's events, run on the main loop. GLib owns each task until it has run, and
// its destroy notify frees it.
void PostToMainLoop(std::function<void()> task) {
    // Called on the thread that already runs the main loop, g_main_context_invoke_full may run the
    // task before it returns, so callers must not count on a delay.
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        +[](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return gboolean(G_SOURCE_REMOVE);
        },
        owned.release(),
        +[](gpointer data) {
            // Takes the task back just to delete it at the end of the scope.
            const std::unique_ptr<std::function<void()>> done(
                static_cast<std::function<void()>*>(data));
        });
}

std::string Escaped(std::string_view text) {
    // The length is passed because a string_view need not end in a null character.
    const GChars escaped(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
    return escaped.get();
}

// The snippet as Pango markup, the matched words marked.
std::string SnippetMarkup(const SearchHit& hit) {
    std::string markup;
    // The end of the snippet text written so far, in bytes. For "a cat sat" with a match at 2 of
    // length 3, "a " is written plain, "cat" marked, and at becomes 5 for the remaining " sat".
    std::size_t at = 0;
    for (const TextRange& m : hit.matches) {
        // A match that starts before at would make the subtraction below wrap around, and one past
        // the end would mark text that is not there; both are left unmarked.
        if (m.offset < at || m.offset + m.length > hit.snippet.size())
            continue;
        markup += Escaped(std::string_view(hit.snippet).substr(at, m.offset - at));
        markup += "<span weight=\"bold\" background=\"#fce94f\" foreground=\"#000000\">";
        markup += Escaped(std::string_view(hit.snippet).substr(m.offset, m.length));
        markup += "</span>";
        at = m.offset + m.length;
    }
    markup += Escaped(std::string_view(hit.snippet).substr(at));
    return markup;
}

void SetAccessible(GtkWidget* widget, const char* id, const char* name) {
    AtkObject* a = gtk_widget_get_accessible(widget);
    // A null name is for widgets named later, as the status line is by SetStatus and the rows are
    // by FillRows.
    atk_object_set_accessible_id(a, id);
    if (name)
        atk_object_set_name(a, name);
}

} // namespace

BookSearchBar::BookSearchBar(GtkWindowSystem::State& state, WebKitWebView* view, GtkWidget* entry,
                             std::function<void(bool)> on_mode_changed)
    : state_(state), view_(view), entry_(entry), on_mode_changed_(std::move(on_mode_changed)) {
    mode_ = gtk_combo_box_text_new();
    gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(mode_), "page", "This page");
    gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(mode_), "book", "Whole book");
    // Chosen before "changed" is connected, so that building the bar does not run SetWholeBook.
    gtk_combo_box_set_active(GTK_COMBO_BOX(mode_), 0);
    gtk_widget_set_name(mode_, "find-mode");
    SetAccessible(mode_, "find-mode", "Search in");
    gtk_widget_set_tooltip_text(mode_, "Search this page or the whole book (Ctrl+Shift+F)");
    atk_object_set_name(gtk_widget_get_accessible(entry_), "Find in page");
    signals_.Connect(mode_, "changed", G_CALLBACK(+[](GtkComboBox* box, gpointer self) {
                         // 1 is the position of "Whole book", appended second; SetWholeBook counts
                         // on the same order.
                         static_cast<BookSearchBar*>(self)->SetWholeBook(
                             gtk_combo_box_get_active(box) == 1);
                     }),
                     this);
    signals_.Connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         if (event == WEBKIT_LOAD_FINISHED)
                             static_cast<BookSearchBar*>(self)->OnLoadFinished();
                     }),
                     this);
}

void BookSearchBar::FitWidth(int width) {
    // Before Wrap there is no list to size, and the width is not remembered. Afterwards 300 gives
    // 300, 600 gives 440 and 0 gives 1; the height stays the list's own.
    if (scroller_)
        gtk_widget_set_size_request(scroller_, std::clamp(width, 1, kResultsWidth), -1);
}

BookSearchBar::~BookSearchBar() {
    // The idle fill and the signal handlers hold a plain pointer to this bar, so they are cut off
    // before its members go.
    fill_idle_.reset();
    signals_.DisconnectAll();
    search_.reset(); // joins the worker before the widgets it reports to go
}

GtkWidget* BookSearchBar::Wrap(GtkWidget* row) {
    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_pack_start(GTK_BOX(outer), row, FALSE, FALSE, 0);

    panel_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    progress_ = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(progress_), TRUE);
    SetAccessible(progress_, "book-search-progress", "Indexing the book");
    status_ = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(status_), 0);
    gtk_widget_set_name(status_, "book-search-status");
    SetAccessible(status_, "book-search-status", nullptr);
    list_ = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list_), GTK_SELECTION_BROWSE);
    gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(list_), TRUE);
    // The keyboard focus stays in the entry, so typing can go on while KeyPress moves the
    // selection.
    gtk_widget_set_can_focus(list_, FALSE);
    SetAccessible(list_, "book-search-results", "Search results");
    scroller_ = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    // A short list takes just the height it needs; a long one stops at kResultsHeight and scrolls.
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller_), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller_), kResultsHeight);
    gtk_widget_set_size_request(scroller_, kResultsWidth, -1);
    gtk_container_add(GTK_CONTAINER(scroller_), list_);
    gtk_box_pack_start(GTK_BOX(panel_), progress_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(panel_), status_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(panel_), scroller_, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(outer), panel_, TRUE, TRUE, 0);
    // The order matters: show_all first makes the panel's children visible, then no_show_all keeps
    // a later show_all on an enclosing widget from revealing the panel or the progress bar. Set
    // the other way round, the children would be skipped and the panel would open empty.
    gtk_widget_show_all(outer);
    gtk_widget_set_no_show_all(panel_, TRUE);
    gtk_widget_set_no_show_all(progress_, TRUE);
    gtk_widget_hide(panel_);
    gtk_widget_hide(progress_);

    signals_.Connect(list_, "row-activated",
                     G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer self) {
                         auto* me = static_cast<BookSearchBar*>(self);
                         const int i = gtk_list_box_row_get_index(row);
                         // A row's position is its hit's index. Rows outlast the hits that filled
                         // them, so the index is checked.
                         if (i >= 0 && static_cast<std::size_t>(i) < me->hits_.size())
                             me->Open(me->hits_[static_cast<std::size_t>(i)]);
                     }),
                     this);
    // For the benchmark: the first frame drawn after results arrived.
    signals_.ConnectAfter(panel_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) {
                              auto* me = static_cast<BookSearchBar*>(self);
                              if (me->mark_drawn_) {
                                  me->mark_drawn_ = false;
                                  me->state_.probe.Mark("SEARCH_DRAWN");
                              }
                              // Filling is put off to an idle call, as adding rows here would
                              // change the layout in the middle of a drawing.
                              if (me->fill_after_draw_)
                                  me->FillRestSoon();
                              return gboolean(FALSE);
                          }),
                          this);
    return outer;
}

void BookSearchBar::SetWholeBook(bool whole_book) {
    // The combo box leads: when it disagrees, setting it emits "changed", which calls this method
    // again with both in step, and that inner call does the work. Choice and whole_book_ thus
    // cannot drift apart.
    if (gtk_combo_box_get_active(GTK_COMBO_BOX(mode_)) != (whole_book ? 1 : 0)) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(mode_), whole_book ? 1 : 0); // comes back here
        return;
    }
    if (whole_book == whole_book_)
        return;
    whole_book_ = whole_book;
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry_),
                                   whole_book ? "Search the whole book" : "Find in page");
    atk_object_set_name(gtk_widget_get_accessible(entry_),
                        whole_book ? "Search the whole book" : "Find in page");
    if (!whole_book) {
        typed_.clear();
        if (search_)
            search_->Query(""); // whatever is still running is not wanted
        ClearResults();
        if (panel_)
            gtk_widget_hide(panel_);
    }
    // Told after whole_book_ has changed but before the search below starts, so the callback sees
    // the new mode.
    if (on_mode_changed_)
        on_mode_changed_(whole_book);
    // Text already in the entry is searched at once, without waiting for another key.
    if (whole_book)
        TextChanged(gtk_entry_get_text(GTK_ENTRY(entry_)));
}

void BookSearchBar::EnsureSearch() {
    // One search serves the bar from the first query on. If making it throws, search_ stays null
    // and the next change of text tries again.
    if (search_)
        return;
    try {
        // A damaged package can throw here, as it can for the first page shown.
        search_ = MakeSearch(state_.package());
    } catch (const Error& e) {
        SetStatus(std::string("This book cannot be searched: ") + e.what());
    }
}

std::unique_ptr<BookSearch> BookSearchBar::MakeSearch(const ResourcePackage& package) {
    // The handlers touch widgets, which GTK allows on the main thread alone, hence PostToMainLoop.
    // They also capture this, so the search must not outlive the bar.
    return std::make_unique<BookSearch>(
        package, PostToMainLoop,
        BookSearchEvents{
            .progress = [this](std::size_t done, std::size_t total) { ShowProgress(done, total); },
            .ready =
                [this] {
                    gtk_widget_hide(progress_);
                    state_.probe.Mark("SEARCH_READY");
                },
            .results = [this](const BookSearchResults& r) { ShowResults(r); },
            .failed =
                [this](const std::string& message) {
                    gtk_widget_hide(progress_);
                    // ClearResults blanks the status, so the message has to be set after it.
                    ClearResults();
                    SetStatus("This book cannot be searched: " + message);
                },
            .damaged =
                [this](const std::string& reason) {
                    // Escaping turns line breaks and control characters into visible codes, which
                    // keeps the message on one line of the terminal.
                    const GChars said(g_strescape(reason.c_str(), nullptr)); // the book's text
                    std::fprintf(stderr, "vellumo-reader: %s\n", said.get());
                    // Set before ClearResults, whose SetStatus call then already puts up the
                    // notice about the damaged index.
                    damaged_ = true;
                    ClearResults();
                },
            // The window is gone by now and the reading state saved: what remains is the
            // program's own ending, which a worker inside a call that cannot be cut short
            // must not hold up.
            .stuck =
                [this] {
                    if (!state_.quitting)
                        return;
                    // _Exit skips destructors and leaves stdio buffers unwritten, so they are
                    // flushed by hand.
                    std::fflush(nullptr);
                    std::_Exit(state_.exit_status);
                }});
}

void BookSearchBar::TextChanged(const char* text) {
    if (!whole_book_ || !panel_)
        return;
    // Recorded before the query is sent, because ShowResults compares each answer with it.
    typed_ = text ? text : "";
    if (typed_.find_first_not_of(" \t") == std::string::npos) {
        // Nothing to look for: nothing shown, and the last query's answer is not wanted.
        if (search_)
            search_->Query("");
        ClearResults();
        gtk_widget_hide(panel_);
        return;
    }
    state_.probe.Mark("SEARCH_TYPED");
    EnsureSearch();
    // The panel is shown even without a search, since its status line holds the reason.
    if (!search_) {
        gtk_widget_show(panel_);
        return;
    }
    // The previous hits stay in the list until the new answer replaces them, so it does not
    // flicker empty between keystrokes.
    gtk_widget_show(panel_);
    search_->Query(typed_);
}

void BookSearchBar::ShowProgress(std::size_t done, std::size_t total) {
    if (!progress_)
        return;
    // A total of 0 counts as done, which avoids dividing by zero. The percentage is cut, not
    // rounded: 199 of 200 reads 99%, so 100% waits for the last one.
    const double fraction = total == 0 ? 1.0 : static_cast<double>(done) / total;
    char text[64];
    std::snprintf(text, sizeof text, "Indexing the book\u2026 %d%%",
                  static_cast<int>(fraction * 100));
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), fraction);
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(progress_), text);
    // Indexing can go on after the user has left the mode or emptied the entry; the bar is then
    // kept up to date but not brought up.
    if (whole_book_ && !typed_.empty())
        gtk_widget_show(progress_);
}

void BookSearchBar::SetStatus(const std::string& text) {
    // Said before whatever the search says, for as long as the bar searches this book.
    const std::string shown =
        damaged_ ? "This book's search index is damaged; searching its pages directly" +
                       std::string(text.empty() ? "" : "\n") + text
                 : text;
    gtk_label_set_text(GTK_LABEL(status_), shown.c_str());
    // Repeated as the accessible name, so that a screen reader gets the same words.
    atk_object_set_name(gtk_widget_get_accessible(status_), shown.c_str());
}

void BookSearchBar::ClearResults() {
    // A fill still waiting was meant for the old hits. filled_ goes back to 0 together with hits_,
    // as it counts how many of them have rows.
    fill_idle_.reset();
    hits_.clear();
    filled_ = 0;
    fill_after_draw_ = false;
    for (const ResultRow& r : rows_)
        gtk_widget_hide(r.row);
    // There is no label before Wrap, yet SetWholeBook may already come through here.
    if (status_)
        SetStatus("");
}

// Rows are made once and then only refilled: making and laying out 50 new rows at every
// keystroke would cost more than the search.
BookSearchBar::ResultRow& BookSearchBar::Row(std::size_t i) {
    // Rows are appended in order, so rows_[i] is also the list's row i. Adding one may move the
    // vector's storage: a reference returned earlier must not be used after a call that makes more
    // rows.
    while (rows_.size() <= i) {
        ResultRow r;
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        r.title = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(r.title), 0);
        gtk_label_set_ellipsize(GTK_LABEL(r.title), PANGO_ELLIPSIZE_END);
        r.snippet = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(r.snippet), 0);
        gtk_label_set_line_wrap(GTK_LABEL(r.snippet), TRUE);
        gtk_label_set_max_width_chars(GTK_LABEL(r.snippet), 50);
        gtk_box_pack_start(GTK_BOX(box), r.title, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), r.snippet, FALSE, FALSE, 0);
        gtk_widget_set_margin_start(box, 4);
        gtk_widget_set_margin_end(box, 4);
        gtk_widget_set_margin_top(box, 3);
        gtk_widget_set_margin_bottom(box, 3);
        r.row = gtk_list_box_row_new();
        gtk_container_add(GTK_CONTAINER(r.row), box);
        const std::string id = "book-search-result-" + std::to_string(rows_.size());
        SetAccessible(r.row, id.c_str(), nullptr);
        // Shows the contents but not the row itself, which stays hidden until FillRows has given
        // it text.
        gtk_widget_show_all(box);
        gtk_list_box_insert(GTK_LIST_BOX(list_), r.row, -1);
        rows_.push_back(r);
    }
    return rows_[i];
}

// The rest of the rows, once the first ones are on the screen.
void BookSearchBar::FillRestSoon() {
    fill_after_draw_ = false;
    // Several drawings may come before the idle call runs; one waiting fill is enough.
    if (fill_idle_)
        return;
    fill_idle_.Idle(
        +[](gpointer self) {
            auto* me = static_cast<BookSearchBar*>(self);
            // Emptied first, so that fill_idle_ does not look busy to the next FillRestSoon.
            me->fill_idle_.reset();
            me->FillRows(me->hits_.size());
            return gboolean(G_SOURCE_REMOVE);
        },
        this, G_PRIORITY_LOW);
}

void BookSearchBar::FillRows(std::size_t until) {
    // filled_ is a member so that each call resumes where the last one stopped: with 50 hits,
    // ShowResults fills 0 to 9 and the idle call 10 to 49. A call with nothing left to fill does
    // nothing.
    for (; filled_ < until && filled_ < hits_.size(); ++filled_) {
        const SearchHit& hit = hits_[filled_];
        const ResultRow& r = Row(filled_);
        // Titles are the book's text, so they are escaped for the markup; the accessible name
        // below is plain text and takes them as they are.
        gtk_label_set_markup(GTK_LABEL(r.title), ("<b>" + Escaped(hit.title) + "</b>").c_str());
        gtk_label_set_markup(GTK_LABEL(r.snippet), SnippetMarkup(hit).c_str());
        AtkObject* a = gtk_widget_get_accessible(r.row);
        atk_object_set_name(a, hit.title.c_str());
        atk_object_set_description(a, hit.snippet.c_str());
        gtk_widget_show(r.row);
    }
}

void BookSearchBar::ShowResults(const BookSearchResults& results) {
    // Drops a late answer: one for "ca" is of no use once "cat" has been typed.
    if (!whole_book_ || results.query != typed_)
        return;
    state_.probe.Mark("SEARCH_RESULTS");
    ClearResults();
    hits_ = results.hits;
    // The answer to an empty query can pass the check above, and must not bring back the panel
    // that was hidden when the text was cleared.
    if (typed_.empty())
        return;
    // total counts the matching pages, hits holds the best of them: 50 hits out of 120 read "The
    // best 50 of 120 matching pages".
    if (results.total == 0) {
        SetStatus("No pages match");
    } else if (results.total > hits_.size()) {
        SetStatus("The best " + std::to_string(hits_.size()) + " of " +
                  std::to_string(results.total) + " matching pages");
    } else {
        SetStatus(results.total == 1 ? "1 matching page"
                                     : std::to_string(results.total) + " matching pages");
    }
    FillRows(std::min(hits_.size(), kFirstRows));
    fill_after_draw_ = filled_ < hits_.size();
    // Selecting the best hit lets Enter open it without an arrow key first. FillRows has just made
    // row 0.
    if (!hits_.empty())
        gtk_list_box_select_row(GTK_LIST_BOX(list_), GTK_LIST_BOX_ROW(rows_[0].row));
    // The list may still be scrolled down from the previous answer.
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_));
    gtk_adjustment_set_value(adj, 0);
    gtk_widget_set_visible(scroller_, !hits_.empty());
    gtk_widget_show(panel_);
    mark_drawn_ = true;
    // Asks for a drawing even if nothing looks changed, because the draw handler is what schedules
    // the remaining rows.
    gtk_widget_queue_draw(panel_);
}

bool BookSearchBar::KeyPress(guint keyval) {
    // False leaves the key to the caller.
    if (!whole_book_ || !list_ || hits_.empty())
        return false;
    FillRows(hits_.size()); // a key may reach past the rows filled so far
    GtkListBoxRow* selected = gtk_list_box_get_selected_row(GTK_LIST_BOX(list_));
    // With nothing selected, -1 makes Down choose row 0, and Up is held at 0 too. With 12 hits,
    // Page Down from row 9 stops at 11.
    int at = selected ? gtk_list_box_row_get_index(selected) : -1;
    const int last = static_cast<int>(hits_.size()) - 1;
    switch (keyval) {
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        at = std::min(at + 1, last);
        break;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        at = std::max(at - 1, 0);
        break;
    case GDK_KEY_Page_Down:
        at = std::min(at + 5, last);
        break;
    case GDK_KEY_Page_Up:
        at = std::max(at - 5, 0);
        break;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        return OpenSelected();
    default:
        return false;
    }
    gtk_widget_show(panel_); // hidden after a result was opened: the keys bring it back
    GtkListBoxRow* row = GTK_LIST_BOX_ROW(rows_[static_cast<std::size_t>(at)].row);
    gtk_list_box_select_row(GTK_LIST_BOX(list_), row);
    // Keep the selected row in view.
    GtkAllocation box{};
    gtk_widget_get_allocation(GTK_WIDGET(row), &box);
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_));
    const double top = gtk_adjustment_get_value(adj);
    const double page = gtk_adjustment_get_page_size(adj);
    // Scrolls by the least that shows the whole row: with a page of 320 at the top, a row at 300
    // of height 40 moves the list to 20.
    if (box.y < top)
        gtk_adjustment_set_value(adj, box.y);
    else if (box.y + box.height > top + page)
        gtk_adjustment_set_value(adj, box.y + box.height - page);
    return true;
}

bool BookSearchBar::OpenSelected() {
    if (!whole_book_ || !list_)
        return false;
    GtkListBoxRow* selected = gtk_list_box_get_selected_row(GTK_LIST_BOX(list_));
    const int at = selected ? gtk_list_box_row_get_index(selected) : -1;
    // The selected row may be left over from a longer answer, with no hit behind it now.
    if (at < 0 || static_cast<std::size_t>(at) >= hits_.size())
        return false;
    Open(hits_[static_cast<std::size_t>(at)]);
    return true;
}

void BookSearchBar::Open(const SearchHit& hit) {
    // The page's own form of the first matched word ("café" for "cafe") is what the
    // page's find looks for once it has loaded.
    pending_highlight_.clear();
    if (!hit.matches.empty() && hit.matches[0].offset + hit.matches[0].length <= hit.snippet.size())
        pending_highlight_ = hit.snippet.substr(hit.matches[0].offset, hit.matches[0].length);
    const char* shown = webkit_web_view_get_uri(view_);
    // The hit carries just a name; its address is derived from that of the page now shown.
    const std::string address = SiblingAddress(shown ? shown : "", hit.name);
    gtk_widget_hide(panel_); // out of the page's way; Up or Down shows it again
    webkit_web_view_load_uri(view_, address.c_str());
    gtk_widget_grab_focus(entry_);
}

void BookSearchBar::OnLoadFinished() {
    // Runs after every finished load in the view; without an opened result waiting, the page is
    // left alone.
    if (pending_highlight_.empty())
        return;
    WebKitFindController* find = webkit_web_view_get_find_controller(view_);
    webkit_find_controller_search(find, pending_highlight_.c_str(), kPageFindOptions, G_MAXUINT);
    // Searching marks the matches; their number is asked for separately and reported by the find
    // controller's own signal.
    webkit_find_controller_count_matches(find, pending_highlight_.c_str(), kPageFindOptions,
                                         G_MAXUINT);
    // Used once, so following a link or reloading does not mark the word again.
    pending_highlight_.clear();
}

void BookSearchBar::Closed() {
    // A result's page may still be loading; once the bar is closed its word should not be marked.
    pending_highlight_.clear();
    if (panel_)
        gtk_widget_hide(panel_);
    // The search object itself is kept, as are typed_ and hits_, so the bar can carry on when it
    // is used again.
    if (search_)
        search_->ReleaseMemory();
}

} // namespace vellumo::gtk

#pragma once
// The find bar's "Whole book" mode: the choice between this page and the whole book, the
// list of ranked results under the entry, and opening a result with its words found on
// the page. The find bar (gtk_find_bar.cpp) owns one and forwards its entry's changes and
// keys while the mode is on; the search itself is the reader's BookSearch.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gtk_internal.h"
#include "search/book_search.h"

namespace vellumo::gtk {

class BookSearchBar {
public:
    // view is the page the results open in, entry the find bar's entry (the bar reads
    // its text and moves the keyboard focus back to it); both outlive the bar.
    // on_mode_changed runs after the user (or SetWholeBook) changes the mode.
    BookSearchBar(GtkWindowSystem::State& state, WebKitWebView* view, GtkWidget* entry,
                  std::function<void(bool whole_book)> on_mode_changed);
    BookSearchBar(const BookSearchBar&) = delete;
    BookSearchBar& operator=(const BookSearchBar&) = delete;
    ~BookSearchBar();

    // The mode choice, for the bar's row.
    GtkWidget* mode_widget() const { return mode_; }
    // A box of the bar's row with the results under it: what goes into the bar's frame.
    GtkWidget* Wrap(GtkWidget* row);

    bool whole_book() const { return whole_book_; }
    void SetWholeBook(bool whole_book);

    // What the entry holds now (whole-book mode): starts a search, cancelling the last.
    void TextChanged(const char* text);
    // Up, Down, Page Up/Down, Enter: true when the bar used the key.
    bool KeyPress(guint keyval);
    // Opens the selected result; false when there is none.
    bool OpenSelected();
    // The bar was closed: results hidden, memory kept for snippets let go.
    void Closed();
    // The results list is no wider than width pixels (its own width, or less).
    void FitWidth(int width);

private:
    void EnsureSearch();
    std::unique_ptr<BookSearch> MakeSearch(const ResourcePackage& package);
    void ShowResults(const BookSearchResults& results);
    void ShowProgress(std::size_t done, std::size_t total);
    void SetStatus(const std::string& text);
    void ClearResults();
    void Open(const SearchHit& hit);
    void OnLoadFinished();

    GtkWindowSystem::State& state_;
    WebKitWebView* view_;
    GtkWidget* entry_;
    std::function<void(bool)> on_mode_changed_;
    bool whole_book_ = false;

    GtkWidget* mode_ = nullptr;     // GtkComboBoxText: This page / Whole book
    GtkWidget* panel_ = nullptr;    // the box under the row: progress, status, list
    GtkWidget* progress_ = nullptr; // while a book without an index is indexed
    GtkWidget* status_ = nullptr;   // "12 matching pages", "No pages match", ...
    GtkWidget* scroller_ = nullptr;
    GtkWidget* list_ = nullptr; // GtkListBox, one row a hit
    struct ResultRow {
        GtkWidget* row = nullptr;
        GtkWidget* title = nullptr;
        GtkWidget* snippet = nullptr;
    };
    std::vector<ResultRow> rows_; // made as needed, hidden when not
    ResultRow& Row(std::size_t i);
    // Fills rows up to `until` (at most the hits) from where filling stopped.
    void FillRows(std::size_t until);
    std::size_t filled_ = 0;
    Source fill_idle_;             // fills the rest once the first rows are drawn
    bool fill_after_draw_ = false; // the next drawing of the panel schedules it
    void FillRestSoon();

    std::unique_ptr<BookSearch> search_;
    bool damaged_ = false;          // the book's index is damaged: its pages are searched
    std::string typed_;             // the text of the latest query
    std::vector<SearchHit> hits_;   // as the list shows them
    std::string pending_highlight_; // found on the page once it has loaded
    bool mark_drawn_ = false;       // benchmark: mark when the results are drawn
    Signals signals_;               // on the view, the mode choice and the results
};

} // namespace vellumo::gtk

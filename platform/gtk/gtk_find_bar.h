#pragma once
// The find bar over the page: its entry, the steps to the previous and next match, the
// count of matches and which one is selected, and the whole-book mode (gtk_book_search)
// in the same bar. The browser owns one and asks it to open, step and close.

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "platform/gtk/gtk_window_system.h"
#include "platform/gtk/handles.h"

namespace vellumo::gtk {

class FindBar {
public:
    virtual ~FindBar() = default;

    // Opens the bar set to find in the page, whatever mode it was last in, with the
    // keyboard in its entry; typing replaces the last search.
    virtual bool Show() = 0;
    // Opens the bar set to search the whole book, likewise.
    virtual bool ShowBookSearch() = 0;
    virtual bool IsOpen() const = 0;
    // Clears the marks and gives the keyboard back to the page.
    virtual bool Close() = 0;
    // To the next or previous match; opens the bar first (and only opens it) while it is
    // closed (to find in the page) or holds no text (in its mode).
    virtual bool Next(bool forward) = 0;
    // Puts the open bar top pixels below the top of the page's place; the height the page
    // gives it (its row, without the whole book's results), or 0 while closed.
    virtual int Place(int top) = 0;
};

// A bar searching view, going over overlay (the browser's) once it is first opened, so
// that its search entry does not hold up the first page. scripts cancels the page scripts
// it runs; place_bars lays out the bars at the top again when the bar opens or closes.
std::unique_ptr<FindBar> MakeFindBar(GtkWindowSystem::State& state, GtkWidget* view,
                                     GtkWidget* overlay, GCancellable* scripts,
                                     std::function<void()> place_bars);

} // namespace vellumo::gtk

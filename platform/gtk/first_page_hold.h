#pragma once
// The browser's first page, held back until it has something to draw.

#include "platform/gtk/gtk_internal.h"

namespace vellumo::gtk {

// Until the first page asked for has something to draw, the view draws nothing, so
// that the window's face shows through instead of the engine's empty white page (the
// window comes up before the engine is ready). A committed page is still white until
// the engine has drawn it, so the view is drawn from the first draw after the load
// has finished, which the engine's drawing of the page asks for; failing that, a
// moment later, and half a second after the commit at the latest, for a page that waits
// on a slow picture.
// Watches the browser's overlay and its web view from the first page asked for on.
class FirstPageHold {
public:
    FirstPageHold(GtkWidget* overlay, GtkWidget* view);
    ~FirstPageHold();
    FirstPageHold(const FirstPageHold&) = delete;
    FirstPageHold& operator=(const FirstPageHold&) = delete;

    // A page is asked for: the first one is held.
    void Ask();

private:
    void ReleaseAfter(guint ms);
    void Release();
    static constexpr guint kReleaseAfterLoadMs = 150;
    static constexpr guint kReleaseAfterCommitMs = 500;

    GtkWidget* widget_;
    GtkWidget* view_;
    bool asked_ = false;   // a page has been asked for
    bool holding_ = false; // the first page asked for is not drawn yet
    bool loaded_ = false;  // that page has finished loading
    Source release_timer_;
    Signals signals_; // on the overlay and the view
};

} // namespace vellumo::gtk

#pragma once
// The guards that keep a hostile or broken page from harming the reader or trapping it.

#include <memory>

#include "platform/gtk/gtk_internal.h"

namespace vellumo::gtk {

// Watches over one web view for as long as the guards live.
class PageGuards {
public:
    virtual ~PageGuards() = default;
    // The next page comes from the user (a command or a click), not from a script: it
    // starts with a clean slate of dialogs.
    virtual void UserNavigates() = 0;
    // The print dialog for the page, one at a time; false when none is shown.
    virtual bool ShowPrint() = 0;
};

// Guards view; the page notice goes over it in overlay, the browser's own overlay.
std::unique_ptr<PageGuards> MakePageGuards(GtkWindowSystem::State& state, GtkWidget* view,
                                           GtkWidget* overlay);

} // namespace vellumo::gtk

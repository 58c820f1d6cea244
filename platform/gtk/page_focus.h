#pragma once
// The keyboard into the page and out of it with Tab: it comes in at the page's first stop
// (its last with Shift+Tab), not where it last left, and the key that carried it out of
// the page moves it one stop only.

#include <memory>

#include "platform/gtk/gtk_internal.h"

namespace vellumo::gtk {

class PageFocus {
public:
    virtual ~PageFocus() = default;
};

// Watches view and its window; scripts cancels the page scripts it runs.
std::unique_ptr<PageFocus> MakePageFocus(GtkWidget* view, GCancellable* scripts);

} // namespace vellumo::gtk

#pragma once
// The line over the bottom of the page that says where the link under the pointer leads;
// what it says and where it goes are LinkTarget's rules.

#include <memory>

#include "platform/gtk/gtk_internal.h"

namespace vellumo::gtk {

// Watches the pointer over one web view for as long as it lives.
class PageLinkTarget {
public:
    virtual ~PageLinkTarget() = default;
};

// The line goes over view in overlay (the browser's, which the view fills), covering none
// of the overlay's other children (the bars and notices over the page).
std::unique_ptr<PageLinkTarget> MakePageLinkTarget(GtkWindowSystem::State& state, GtkWidget* view,
                                                   GtkWidget* overlay);

} // namespace vellumo::gtk

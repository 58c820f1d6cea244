#pragma once
// Chords over the page for the window's shortcuts, and the page's zoom with its notice.

#include <memory>
#include <string>

#include "platform/gtk/gtk_internal.h"

namespace vellumo::gtk {

class PageKeys {
public:
    virtual ~PageKeys() = default;
    virtual bool SetZoom(double factor) = 0;
    virtual double Zoom() const = 0;
    // A short notice over the top of the page that goes by itself.
    virtual bool ShowNotice(const std::string& utf8) = 0;
};

// Hands view's chords to the window's shortcuts; the notice goes over view in overlay.
std::unique_ptr<PageKeys> MakePageKeys(GtkWindowSystem::State& state, GtkWidget* view,
                                       GtkWidget* overlay);

} // namespace vellumo::gtk

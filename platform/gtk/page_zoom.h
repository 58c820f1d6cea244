#pragma once
// The page's zoom, and the short notice over the page that tells it.

#include <memory>
#include <string>

#include "platform/gtk/gtk_internal.h"

namespace vellumo::gtk {

class PageZoom {
public:
    virtual ~PageZoom() = default;
    // Zoom of the whole page, text and pictures (1.0 as the page is made).
    virtual bool SetZoom(double factor) = 0;
    virtual double Zoom() const = 0;
    // A short notice over the top of the page that goes by itself.
    virtual bool ShowNotice(const std::string& utf8) = 0;
};

// Zooms view; the notice goes over view in overlay, the browser's own.
std::unique_ptr<PageZoom> MakePageZoom(GtkWindowSystem::State& state, GtkWidget* view,
                                       GtkWidget* overlay);

} // namespace vellumo::gtk

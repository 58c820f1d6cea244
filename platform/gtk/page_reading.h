#pragma once
// Where the book was left, as the page tells it, and the continue bar that goes back.

#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/gtk_internal.h"

namespace vellumo::gtk {

// The browser's page info, its view changes and its continue bar, over one web view.
class PageReading {
public:
    virtual ~PageReading() = default;
    virtual ui::PageInfo CurrentPage() const = 0;
    virtual void OnViewChanged(std::function<void(ui::ViewChange)> handler) = 0;
    // Where the page now loading scrolls to once it has loaded (0: the top).
    virtual void ScrollOnLoad(double scroll_y) = 0;
    // Scrolls the page shown to its top or bottom.
    virtual bool ScrollTo(ui::PageEnd end) = 0;
    virtual bool ShowOffer(const std::string& text, const std::string& button,
                           std::function<void()> accept) = 0;
    virtual bool HideOffer() = 0;
    virtual bool OfferShown() const = 0;
    // The continue bar's height in pixels, for the rows at the top of the page.
    virtual int OfferHeight() const = 0;
};

// The continue bar goes over view in overlay; scripts cancels the page scripts it runs;
// place_bars lays out the bars at the top again when the continue bar comes or goes.
std::unique_ptr<PageReading> MakePageReading(GtkWindowSystem::State& state, GtkWidget* view,
                                             GtkWidget* overlay, GCancellable* scripts,
                                             std::function<void()> place_bars);

} // namespace vellumo::gtk

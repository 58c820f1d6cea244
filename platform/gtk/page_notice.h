#pragma once
// The line over the bottom of the page that tells the user what the reader refused a
// page; the page cannot hide it.

#include <gtk/gtk.h>

#include "platform/gtk/gtk_window_system.h"

namespace vellumo::gtk {

class PageNotice {
public:
    // The notice goes over overlay, the browser's own, once first shown.
    PageNotice(GtkWindowSystem::State& state, GtkWidget* overlay)
        : state_(state), overlay_(overlay) {}
    PageNotice(const PageNotice&) = delete;
    PageNotice& operator=(const PageNotice&) = delete;

    void Show(const char* text);
    void Hide();

private:
    GtkWindowSystem::State& state_;
    GtkWidget* overlay_;
    GtkWidget* label_ = nullptr;
    GtkWidget* frame_ = nullptr;
};

} // namespace vellumo::gtk

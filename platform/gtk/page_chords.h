#pragma once
// What the wheel, the mouse's side buttons and Alt with an arrow or Home do over the
// page: they go to the window's shortcuts.

#include <memory>

#include "platform/gtk/gtk_internal.h"

namespace vellumo::gtk {

// Hands chords over one web view to its window's shortcuts for as long as it lives.
class PageChords {
public:
    virtual ~PageChords() = default;
};

std::unique_ptr<PageChords> ForwardPageChords(GtkWindowSystem::State& state, GtkWidget* view);

} // namespace vellumo::gtk

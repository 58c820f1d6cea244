#pragma once
// The download guard: the engine's link clicks and downloads wired to the download gate,
// the save dialog for a download the user asked for, and a book file saved from the
// package.

#include <gtk/gtk.h>

#include <memory>

#include "platform/gtk/gtk_window_system.h"

namespace vellumo::gtk {

class HangCheck;
class PageNotice;

// Guards the downloads of one web view for as long as it lives.
class PageDownloads {
public:
    virtual ~PageDownloads() = default;
};

// Guards view's downloads; notice tells the user what was refused, and hang rests while
// a save dialog is open. Both outlive the guard.
std::unique_ptr<PageDownloads> GuardDownloads(GtkWindowSystem::State& state, GtkWidget* view,
                                              PageNotice& notice, HangCheck& hang);

} // namespace vellumo::gtk

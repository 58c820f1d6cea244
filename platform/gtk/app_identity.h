#pragma once
// Tells the desktop which application this process is, so that task bars and docks
// match its windows to the book's .desktop file, icon and name.

#include <string>

namespace vellumo::gtk {

// Sets the program name and the program class to id (both halves of the X11 WM_CLASS;
// GTK takes the Wayland app id from them too), and the application name to name (when
// not empty). Call after GTK is initialised and before the first window is made.
void SetApplicationIdentity(const std::string& id, const std::string& name);

} // namespace vellumo::gtk

#pragma once
// Closing the main window always ends the program, even while one of our modal dialogs
// (print, save, a page's alert, the About window) holds the input: GTK drops a window
// manager's close of a window outside the dialog's grab, so a page that reopens a
// dialog at once could otherwise keep the reader from ever closing.

namespace vellumo::gtk {

// Puts a filter in front of GTK's event handling: a close request (window manager, or
// Ctrl+Q in any of the program's windows) for a top-level window that is not transient
// for another one hides the modal dialogs that hold the grab, then goes to that window
// as usual. Call once, after GTK is initialised.
void InstallCloseThroughDialogs();

} // namespace vellumo::gtk

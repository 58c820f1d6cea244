#pragma once
// Closing the main window always ends the program, even while a dialog of the page's
// (print, save, alert, confirm, prompt) holds the input: GTK drops a window manager's
// close of a window outside the dialog's grab, so a page that reopens a dialog at once
// could otherwise keep the reader from ever closing. The program's own modal windows
// (About) are no such trap: while one shows, its owner stays open, as modal windows have
// it.

#include <gtk/gtk.h>

namespace vellumo::gtk {

// Puts a filter in front of GTK's event handling: a close request (window manager, or
// Ctrl+Q in any of the program's windows) for a top-level window that is not transient
// for another one hides the modal dialogs that hold the grab, then goes to that window
// as usual; unless a window marked by HoldsOwnerOpen is shown over it, when the request
// is dropped. Call once, after GTK is initialised.
void InstallCloseThroughDialogs();

// Marks window, one of the program's own, as holding the window it is transient for
// open while it shows.
void HoldsOwnerOpen(GtkWidget* window);

} // namespace vellumo::gtk

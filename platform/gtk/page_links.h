#pragma once
// Where the page's links go when the view cannot or should not follow them itself.

#include "platform/gtk/gtk_internal.h"

namespace vellumo::gtk {

// Opens links that ask for a new window in view itself, and mailto: links in the desktop's
// mail program. The handlers are connected with owner as their data, so that
// DisconnectAll(view, owner) removes them.
void ConnectLinks(GtkWidget* view, gpointer owner);

} // namespace vellumo::gtk

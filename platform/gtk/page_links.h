#pragma once
// Where the page's links go when the view cannot or should not follow them itself.

#include "platform/gtk/gtk_internal.h"

namespace vellumo::gtk {

// Opens links that ask for a new window in view itself, and mailto: links in the desktop's
// mail program, for as long as owner holds the handlers.
void ConnectLinks(GtkWidget* view, Signals& owner);

} // namespace vellumo::gtk

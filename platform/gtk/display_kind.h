#pragma once
// Which windowing system a display is on, for the few rules that differ between them.
// Kept apart: the X headers define names (None, Status, Bool) that clash with ours.

#include <gdk/gdk.h>

namespace vellumo::gtk {

bool IsX11Display(GdkDisplay* display);

} // namespace vellumo::gtk

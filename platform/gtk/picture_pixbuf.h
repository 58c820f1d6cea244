#pragma once
// A picture's pixels as a GdkPixbuf, for the window's icon and the button's cursor.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/gtk/handles.h"
#include "platform/picture.h"

namespace vellumo::gtk {

// RGBA, not premultiplied (as the picture keeps them); empty for a picture without pixels.
GRef<GdkPixbuf> PixbufFromPicture(const Picture& picture);

} // namespace vellumo::gtk

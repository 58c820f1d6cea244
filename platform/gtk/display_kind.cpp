/*
 * Tells X11 displays from others: false for a null display, and whenever GDK lacks X11 support.
 */
#include "platform/gtk/display_kind.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace vellumo::gtk {

bool IsX11Display(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    return display && GDK_IS_X11_DISPLAY(display);
#else
    static_cast<void>(display);
    return false;
#endif
}

} // namespace vellumo::gtk

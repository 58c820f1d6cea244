/*
 * Hands the id to GLib and GDK, and the readable name only when there is one.
 */
#include "platform/gtk/app_identity.h"

#include <gtk/gtk.h>

namespace vellumo::gtk {

void SetApplicationIdentity(const std::string& id, const std::string& name) {
    g_set_prgname(id.c_str());
    gdk_set_program_class(id.c_str());
    if (!name.empty())
        g_set_application_name(name.c_str());
}

} // namespace vellumo::gtk

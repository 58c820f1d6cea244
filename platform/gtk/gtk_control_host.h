#pragma once
// The real host of one ButtonEx: a GTK 3 drawing area placed in a GtkFixed, which shows
// the control's retained image (a gdi memory context with a 32-bit colour bitmap) and
// turns GDK pointer, key and focus events into the control's notifications.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/control_host.h"
#include "platform/gdi/retained_surface.h"
#include "platform/gtk/gtk_control_dnd.h"
#include "platform/gtk/gtk_input.h"

namespace vellumo::gtk {

class GtkControlHost : public ControlHost {
public:
    ~GtkControlHost() override = default;

    // The drawing area; owned by the host (it holds a reference) and placed in the
    // container given at creation.
    virtual GtkWidget* widget() = 0;

    // The container's default-button signal; a change sends the ambient notification
    // "DisplayAsDefault".
    virtual void SetAmbientDisplayAsDefault(bool display_as_default) = 0;
    // Called with the key of every property the control reports as changed.
    virtual void OnPropertyChanged(std::function<void(std::string_view key)> hook) = 0;
    // Whether the widget takes drops: the control keeps its OLEDropMode to itself, so
    // the container hands it on (DropMode::Manual takes them; any other value refuses).
    virtual void SetOLEDropMode(std::int32_t mode) = 0;
};

// Puts a new host at (left, top) of container with the given outer size, all in twips.
// The host's widget is shown unless SetVisible(false) follows.
std::unique_ptr<GtkControlHost> MakeGtkControlHost(GtkFixed* container, float left_twips,
                                                   float top_twips, float width_twips,
                                                   float height_twips);

// Pixel size of a twips extent, nearest (halves to even), never negative.
int PixelsFromTwips(float twips);

// Builds the A8 alpha of the shown image while BackStyle is 0 (shared with every host).
using vellumo::BuildShapeMask;

} // namespace vellumo::gtk

#include "platform/gtk/screen_units.h"

#include <gtk/gtk.h>

#include <optional>

#include "platform/base/units.h"

namespace vellumo::gtk {

namespace {

// The screen's dpi, or nothing before GTK has a display.
std::optional<double> ReadDpi() {
    // The settings object is what hands the desktop's dpi to the screen.
    GdkScreen* screen = gdk_screen_get_default();
    if (screen == nullptr || gtk_settings_get_for_screen(screen) == nullptr) {
        return std::nullopt;
    }
    return ScreenDpiFrom(gdk_screen_get_resolution(screen));
}

} // namespace

double ScreenDpi() {
    static std::optional<double> dpi;
    if (!dpi) {
        dpi = ReadDpi();
    }
    return dpi.value_or(kPixelsPerInch);
}

float ScreenTwipsPerPixel() {
    return static_cast<float>(TwipsPerPixelForDpi(ScreenDpi()));
}

int ScreenPixels(float twips) {
    return TwipsToPixels(twips, ScreenTwipsPerPixel());
}

int ScreenSize(float twips) {
    return PixelsFromTwips(twips, ScreenTwipsPerPixel());
}

float ScreenTwips(double pixels) {
    return PixelsToTwips(pixels, ScreenTwipsPerPixel());
}

double ControlScale() {
    return ControlPixelScale(ScreenDpi());
}

float MaxScreenTwips() {
    return 32767.0f * ScreenTwipsPerPixel();
}

} // namespace vellumo::gtk

#pragma once
// The desktop's light or dark style (GNOME's "Dark style"), followed while the reader
// runs: it sets GTK's prefer-dark setting, which the windows' own widgets and the pages'
// prefers-color-scheme follow. Read from the desktop's settings portal, else from
// GSettings (org.gnome.desktop.interface color-scheme). What the record colours (the
// toolbar) and the designed panels keep their colours.

#include <gio/gio.h>

#include <memory>
#include <optional>

namespace vellumo::gtk {

enum class ColorScheme { Default, PreferDark, PreferLight };

// The portal's org.freedesktop.appearance color-scheme value (a uint32, 0 no preference,
// 1 dark, 2 light, wrapped in variants as many times as the call gives it); nullopt for
// anything else.
std::optional<ColorScheme> ColorSchemeFromPortal(GVariant* value);
// The GSettings enum's nick ("default", "prefer-dark", "prefer-light"); Default otherwise.
ColorScheme ColorSchemeFromNick(const char* nick);
// GTK's prefer-dark setting for scheme, where own is what it was before the desktop said.
bool PreferDarkFor(ColorScheme scheme, bool own);

class DesktopStyle {
public:
    virtual ~DesktopStyle() = default;
};

// Starts following the desktop's style for the default screen; null without one.
std::unique_ptr<DesktopStyle> FollowDesktopStyle();

} // namespace vellumo::gtk

/*
 * Keeps GTK's prefer-dark property in step with the desktop. Construction reads the program's own
 * value, applies the GSettings choice at once, then asks the settings portal without blocking. The
 * first portal value that can be understood sets portal_answered_, and from then on GSettings
 * changes are ignored. Both sources end in Apply, which turns a scheme into a yes or no with
 * PreferDarkFor. A missing source leaves the other in charge, and with neither the property stays
 * as it was.
 */
#include "platform/gtk/desktop_style.h"

#include <gtk/gtk.h>

#include <cstring>

#include "platform/gtk/handles.h"

namespace vellumo::gtk {

namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kColorScheme[] = "color-scheme";
constexpr char kInterfaceSchema[] = "org.gnome.desktop.interface";
constexpr char kPreferDark[] = "gtk-application-prefer-dark-theme";

// Callbacks get the bare this pointer, so the object must stay at one address, and its destructor
// must cut off the signals and the pending calls.
class Follower final : public DesktopStyle {
public:
    explicit Follower(GtkSettings* settings) : settings_(settings) {
        gboolean own = FALSE;
        // Read before either source is asked: Apply falls back on own_ for Default, and a later
        // read would take the desktop's value for the program's own.
        g_object_get(settings_, kPreferDark, &own, nullptr);
        own_ = own;
        applied_ = own_;
        // Must exist before AskPortal, which hands it to the pending calls.
        cancel_.reset(g_cancellable_new());
        WatchGSettings();
        AskPortal();
    }
    ~Follower() override {
        // Calls still pending finish later with an error, and their callbacks then return before
        // touching self.
        g_cancellable_cancel(cancel_.get());
        signals_.DisconnectAll();
    }
    Follower(const Follower&) = delete;
    Follower& operator=(const Follower&) = delete;

private:
    void Apply(ColorScheme scheme) {
        const bool dark = PreferDarkFor(scheme, own_);
        // Skips the write when the outcome is the same: with own_ false, going from PreferLight to
        // Default stays false.
        if (dark == applied_)
            return;
        applied_ = dark;
        g_object_set(settings_, kPreferDark, dark ? TRUE : FALSE, nullptr);
    }

    // Without the portal (no desktop session, or an older one), the setting itself. The
    // schema is looked up first: a missing one would abort the program.
    void WatchGSettings() {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source)
            return;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, kInterfaceSchema, TRUE);
        if (!schema)
            return;
        if (g_settings_schema_has_key(schema, kColorScheme))
            gsettings_.reset(g_settings_new_full(schema, nullptr, nullptr));
        // The settings object keeps its own reference to the schema, so this one is dropped
        // whether or not the key was found.
        g_settings_schema_unref(schema);
        if (!gsettings_)
            return;
        signals_.Connect(gsettings_.get(), "changed::color-scheme",
                         G_CALLBACK(+[](GSettings*, const char*, gpointer self) {
                             static_cast<Follower*>(self)->GSettingsChanged();
                         }),
                         this);
        // Must come after connecting: GSettings promises the changed signal only for a key that
        // was read while a handler was connected. This read also applies the present value.
        GSettingsChanged();
    }
    void GSettingsChanged() {
        if (portal_answered_)
            return; // the portal speaks for the desktop
        const GChars nick(g_settings_get_string(gsettings_.get(), kColorScheme));
        Apply(ColorSchemeFromNick(nick.get()));
    }

    // The portal, without starting it: a desktop that has one runs it.
    void AskPortal() {
        g_dbus_proxy_new_for_bus(
            G_BUS_TYPE_SESSION,
            static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES |
                                         G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START),
            nullptr, kPortalName, kPortalPath, kSettingsInterface, cancel_.get(),
            +[](GObject*, GAsyncResult* result, gpointer self) {
                GError* error = nullptr;
                GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
                const GErrorRef owned(error);
                if (!proxy)
                    return; // cancelled, or no session bus: self may be gone
                static_cast<Follower*>(self)->PortalReady(proxy);
            },
            this);
    }
    void PortalReady(GDBusProxy* proxy) {
        portal_.reset(proxy);
        // Connected before the first read, so a change made while that read is under way is not
        // lost.
        signals_.Connect(proxy, "g-signal",
                         G_CALLBACK(+[](GDBusProxy*, const char*, const char* signal,
                                        GVariant* parameters, gpointer self) {
                             static_cast<Follower*>(self)->PortalSignal(signal, parameters);
                         }),
                         this);
        Read("ReadOne");
    }
    // ReadOne, and Read on portals older than it.
    void Read(const char* method) {
        // The callback has one user pointer, taken by self, so the choice of function carries
        // which method was asked. After 2000 ms without an answer the call fails and GSettings
        // stays in charge.
        g_dbus_proxy_call(
            portal_.get(), method, g_variant_new("(ss)", kAppearance, kColorScheme),
            G_DBUS_CALL_FLAGS_NONE, 2000, cancel_.get(),
            std::strcmp(method, "ReadOne") == 0
                ? +[](GObject* source, GAsyncResult* result,
                      gpointer self) { Answer(source, result, self, true); }
                : +[](GObject* source, GAsyncResult* result,
                      gpointer self) { Answer(source, result, self, false); },
            this);
    }
    static void Answer(GObject* source, GAsyncResult* result, gpointer self, bool read_one) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &error);
        const GErrorRef owned(error);
        if (!reply) {
            // Tested before self is used for anything, since the destructor is what cancels.
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                return; // self is gone
            // Only the answer to ReadOne may ask again, so a portal that knows neither method is
            // asked twice and then left alone.
            if (read_one && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD))
                static_cast<Follower*>(self)->Read("Read");
            return; // no portal: GSettings alone
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        const std::optional<ColorScheme> scheme = ColorSchemeFromPortal(value);
        g_variant_unref(value);
        auto* me = static_cast<Follower*>(self);
        // A value that cannot be understood leaves portal_answered_ false, so GSettings keeps its
        // say.
        if (!scheme)
            return;
        me->portal_answered_ = true;
        me->Apply(*scheme);
    }
    void PortalSignal(const char* signal, GVariant* parameters) {
        // The type is checked before unpacking, since g_variant_get needs a format that matches
        // the value.
        if (std::strcmp(signal, "SettingChanged") != 0 ||
            !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
            return;
        const char* space = nullptr;
        const char* key = nullptr;
        GVariant* value = nullptr;
        // With &s the strings are borrowed from parameters and need no free, while v gives a new
        // reference that has to be released.
        g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
        const std::optional<ColorScheme> scheme =
            std::strcmp(space, kAppearance) == 0 && std::strcmp(key, kColorScheme) == 0
                ? ColorSchemeFromPortal(value)
                : std::nullopt;
        g_variant_unref(value);
        if (!scheme)
            return;
        portal_answered_ = true;
        Apply(*scheme);
    }

    GtkSettings* settings_; // the default screen's, which lives as long as the program
    bool own_ = false;      // the prefer-dark setting before the desktop had its say
    bool applied_ = false;
    bool portal_answered_ = false;
    GRef<GCancellable> cancel_;
    GRef<GSettings> gsettings_;
    GRef<GDBusProxy> portal_;
    Signals signals_; // on the settings and the portal
};

} // namespace

std::optional<ColorScheme> ColorSchemeFromPortal(GVariant* value) {
    if (!value)
        return std::nullopt;
    // Read wraps the value once more than ReadOne and the signal do; a few levels at most.
    GVariant* v = g_variant_ref(value);
    // ReadOne's reply leaves a bare uint32 here, so the loop does not run; Read's leaves one
    // variant around it, so it runs once. Each turn trades the reference held here for one to the
    // inner value, and the caller's own reference is untouched.
    for (int depth = 0; depth < 4 && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT); ++depth) {
        GVariant* inner = g_variant_get_variant(v);
        g_variant_unref(v);
        v = inner;
    }
    std::optional<ColorScheme> scheme;
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) {
        switch (g_variant_get_uint32(v)) {
        case 0:
            scheme = ColorScheme::Default;
            break;
        case 1:
            scheme = ColorScheme::PreferDark;
            break;
        case 2:
            scheme = ColorScheme::PreferLight;
            break;
        default:
            break;
        }
    }
    g_variant_unref(v);
    return scheme;
}

ColorScheme ColorSchemeFromNick(const char* nick) {
    if (nick && std::strcmp(nick, "prefer-dark") == 0)
        return ColorScheme::PreferDark;
    if (nick && std::strcmp(nick, "prefer-light") == 0)
        return ColorScheme::PreferLight;
    return ColorScheme::Default;
}

// With own true, PreferLight gives false, and a return to Default gives true again.
bool PreferDarkFor(ColorScheme scheme, bool own) {
    switch (scheme) {
    case ColorScheme::PreferDark:
        return true;
    case ColorScheme::PreferLight:
        return false;
    case ColorScheme::Default:
        break;
    }
    return own;
}

// The property may already have changed when this returns, since the constructor applies the
// GSettings value itself.
std::unique_ptr<DesktopStyle> FollowDesktopStyle() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return nullptr;
    return std::make_unique<Follower>(settings);
}

} // namespace vellumo::gtk

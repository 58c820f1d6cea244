/*
 * Checks how the desktop's colour preference becomes a choice between dark and light. A portal
 * value or a settings nick is first turned into a ColorScheme, and PreferDarkFor then combines
 * that with the user's own setting. The two sources treat unknown input differently: the portal
 * conversion returns no value, while the nick conversion falls back to Default.
 */
#include <gtest/gtest.h>

#include "platform/gtk/desktop_style.h"

namespace vellumo::gtk {
namespace {

TEST(DesktopStyle, ThePortalsValueInAnyWrapping) {
    struct Case {
        const char* what;
        GVariant* value; // floating; taken here
        std::optional<ColorScheme> scheme;
    } cases[] = {
        {"no preference", g_variant_new_uint32(0), ColorScheme::Default},
        {"dark", g_variant_new_uint32(1), ColorScheme::PreferDark},
        {"light", g_variant_new_uint32(2), ColorScheme::PreferLight},
        // ReadOne and SettingChanged give a variant; Read one more around it.
        {"dark in a variant", g_variant_new_variant(g_variant_new_uint32(1)),
         ColorScheme::PreferDark},
        {"dark in two variants",
         g_variant_new_variant(g_variant_new_variant(g_variant_new_uint32(1))),
         ColorScheme::PreferDark},
        {"an unknown number", g_variant_new_uint32(3), std::nullopt},
        {"a signed number", g_variant_new_int32(1), std::nullopt},
        {"a string", g_variant_new_string("prefer-dark"), std::nullopt},
        {"too deep",
         g_variant_new_variant(g_variant_new_variant(g_variant_new_variant(
             g_variant_new_variant(g_variant_new_variant(g_variant_new_uint32(1)))))),
         std::nullopt},
    };
    // Up to two variant layers are unwrapped; five are refused, even around a valid number. The
    // type must match too, so a signed 1 is not dark.
    for (auto& c : cases) {
        // Sinking the floating reference makes the test its owner, so the unref below releases the
        // value.
        g_variant_ref_sink(c.value);
        EXPECT_EQ(ColorSchemeFromPortal(c.value), c.scheme) << c.what;
        g_variant_unref(c.value);
    }
    EXPECT_EQ(ColorSchemeFromPortal(nullptr), std::nullopt);
}

TEST(DesktopStyle, TheSettingsNick) {
    EXPECT_EQ(ColorSchemeFromNick("prefer-dark"), ColorScheme::PreferDark);
    EXPECT_EQ(ColorSchemeFromNick("prefer-light"), ColorScheme::PreferLight);
    EXPECT_EQ(ColorSchemeFromNick("default"), ColorScheme::Default);
    // The match is case-sensitive, and a null nick is accepted like an empty one.
    EXPECT_EQ(ColorSchemeFromNick("Prefer-Dark"), ColorScheme::Default);
    EXPECT_EQ(ColorSchemeFromNick(""), ColorScheme::Default);
    EXPECT_EQ(ColorSchemeFromNick(nullptr), ColorScheme::Default);
}

TEST(DesktopStyle, NoPreferenceKeepsTheUsersOwnSetting) {
    for (bool own : {false, true}) {
        EXPECT_TRUE(PreferDarkFor(ColorScheme::PreferDark, own));
        EXPECT_FALSE(PreferDarkFor(ColorScheme::PreferLight, own));
        EXPECT_EQ(PreferDarkFor(ColorScheme::Default, own), own);
    }
}

} // namespace
} // namespace vellumo::gtk

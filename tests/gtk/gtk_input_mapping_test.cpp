// The pure parts of the GTK button host: key, button and modifier codes, pixel sizes,
// access-key matching, cursor names and the see-through mask. No display needed.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gtk/gtk_control_host.h"

namespace vellumo::gtk {
namespace {

TEST(KeyCode, FollowsTheControlsKeyCodes) {
    struct Case {
        guint keyval;
        std::int16_t code;
    };
    const Case cases[] = {
        {GDK_KEY_a, 65},       {GDK_KEY_z, 90},         {GDK_KEY_A, 65},
        {GDK_KEY_Q, 81},       {GDK_KEY_0, 48},         {GDK_KEY_9, 57},
        {GDK_KEY_space, 32},   {GDK_KEY_Return, 13},    {GDK_KEY_KP_Enter, 13},
        {GDK_KEY_Escape, 27},  {GDK_KEY_Left, 37},      {GDK_KEY_Up, 38},
        {GDK_KEY_Right, 39},   {GDK_KEY_Down, 40},      {GDK_KEY_BackSpace, 8},
        {GDK_KEY_Tab, 9},      {GDK_KEY_Delete, 46},    {GDK_KEY_F1, 112},
        {GDK_KEY_F12, 123},    {GDK_KEY_KP_0, 96},      {GDK_KEY_KP_9, 105},
        {GDK_KEY_Shift_L, 16}, {GDK_KEY_Control_R, 17}, {GDK_KEY_Alt_L, 18},
        {GDK_KEY_comma, 188},  {GDK_KEY_VoidSymbol, 0}, {GDK_KEY_eacute, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyCodeFromKeyval(c.keyval), c.code) << "keyval 0x" << std::hex << c.keyval;
    }
}

TEST(KeyAscii, PrintableCharactersAndTheFewControlKeys) {
    const auto none = static_cast<GdkModifierType>(0);
    struct Case {
        guint keyval;
        GdkModifierType state;
        std::int16_t ascii;
    };
    const Case cases[] = {
        {GDK_KEY_a, none, 'a'},
        {GDK_KEY_A, GDK_SHIFT_MASK, 'A'},
        {GDK_KEY_space, none, 32},
        {GDK_KEY_Return, none, 13},
        {GDK_KEY_Escape, none, 27},
        {GDK_KEY_BackSpace, none, 8},
        {GDK_KEY_eacute, none, 0xE9},
        {GDK_KEY_c, GDK_CONTROL_MASK, 3}, // Ctrl+C types ETX
        {GDK_KEY_1, GDK_CONTROL_MASK, 0}, // no control character
        {GDK_KEY_t, GDK_MOD1_MASK, 0},    // Alt+T is an access key, not a character
        {GDK_KEY_Left, none, 0},
        {GDK_KEY_F5, none, 0},
        {GDK_KEY_Shift_L, GDK_SHIFT_MASK, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyAsciiFromKeyval(c.keyval, c.state), c.ascii)
            << "keyval 0x" << std::hex << c.keyval;
    }
}

TEST(Modifiers, ShiftCtrlAltBitsAndPointerButtons) {
    EXPECT_EQ(ShiftFromState(static_cast<GdkModifierType>(0)), 0);
    EXPECT_EQ(ShiftFromState(GDK_SHIFT_MASK), 1);
    EXPECT_EQ(ShiftFromState(GDK_CONTROL_MASK), 2);
    EXPECT_EQ(ShiftFromState(GDK_MOD1_MASK), 4);
    EXPECT_EQ(ShiftFromState(static_cast<GdkModifierType>(GDK_SHIFT_MASK | GDK_CONTROL_MASK |
                                                          GDK_MOD1_MASK | GDK_BUTTON1_MASK |
                                                          GDK_LOCK_MASK)),
              7);

    EXPECT_EQ(ButtonFromGdkButton(GDK_BUTTON_PRIMARY), 1);
    EXPECT_EQ(ButtonFromGdkButton(GDK_BUTTON_SECONDARY), 2);
    EXPECT_EQ(ButtonFromGdkButton(GDK_BUTTON_MIDDLE), 4);
    EXPECT_EQ(ButtonFromGdkButton(8), 0); // back / forward side buttons are not reported

    EXPECT_EQ(ButtonsFromState(static_cast<GdkModifierType>(0)), 0);
    EXPECT_EQ(ButtonsFromState(GDK_BUTTON1_MASK), 1);
    EXPECT_EQ(ButtonsFromState(GDK_BUTTON3_MASK), 2);
    EXPECT_EQ(ButtonsFromState(GDK_BUTTON2_MASK), 4);
    EXPECT_EQ(ButtonsFromState(static_cast<GdkModifierType>(GDK_BUTTON1_MASK | GDK_BUTTON3_MASK |
                                                            GDK_SHIFT_MASK)),
              3);
}

TEST(PixelsFromTwips, NearestHalvesToEvenNeverNegative) {
    struct Case {
        float twips;
        int pixels;
    };
    const Case cases[] = {
        {0, 0},       {15, 1},   {1620, 108}, {1136.36f, 76}, {337.5f, 22}, // 22.5 -> 22
        {352.5f, 24},                                                       // 23.5 -> 24
        {7.4f, 0},    {7.6f, 1}, {-30, 0},    {1215, 81},     {495, 33},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PixelsFromTwips(c.twips), c.pixels) << c.twips << " twips";
    }
}

TEST(AccessKey, MatchesAnyCaseAndOnlyTheGivenCharacters) {
    EXPECT_TRUE(MatchesAccessKey("T", 't'));
    EXPECT_TRUE(MatchesAccessKey("t", 'T'));
    EXPECT_TRUE(MatchesAccessKey("ab", 'B'));
    EXPECT_FALSE(MatchesAccessKey("T", 'x'));
    EXPECT_FALSE(MatchesAccessKey("", 't'));
    EXPECT_TRUE(MatchesAccessKey("\xc3\xa9", 0xC9)); // é matches É
    EXPECT_FALSE(MatchesAccessKey("\xff", 0xFF));    // a stray byte is no key
    EXPECT_TRUE(MatchesAccessKey("\xff"
                                 "h",
                                 'H')); // and does not hide the rest
}

TEST(Cursor, CommonPointerCodesHaveNamesDefaultAndCustomDoNot) {
    EXPECT_EQ(CursorNameForPointer(0), nullptr);
    EXPECT_EQ(CursorNameForPointer(99), nullptr);
    EXPECT_EQ(CursorNameForPointer(-1), nullptr);
    EXPECT_STREQ(CursorNameForPointer(1), "default");
    EXPECT_STREQ(CursorNameForPointer(3), "text");
    EXPECT_STREQ(CursorNameForPointer(11), "wait");
    EXPECT_STREQ(CursorNameForPointer(13), "progress");
}

// A 3 x 2 mask picture: blue key, opaque red, see-through; second row green, blue, half.
Picture MaskFixture() {
    return Picture(PictureKind::Bitmap, 3, 2,
                   {0xFF0000FF, 0xFFFF0000, 0x00FF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF});
}

TEST(ShapeMask, KeyColourTransparentAndOutsideAreSeeThrough) {
    const Picture mask = MaskFixture();
    const int width = 4;
    const int height = 3;
    const int stride = 8;
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(stride) * height, 0xAB);
    BuildShapeMask(mask, /*COLORREF of blue*/ 0x00FF0000, width, height, stride, alpha.data());
    const std::uint8_t expected[3][4] = {
        {0, 255, 0, 0},   // key, drawn, transparent, beyond the picture
        {255, 0, 128, 0}, // drawn, key, half transparent keeps its alpha, beyond
        {0, 0, 0, 0},     // below the picture
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(alpha[static_cast<std::size_t>(y) * stride + x], expected[y][x])
                << "at " << x << ", " << y;
        }
        // The padding of each row is not ours to write.
        EXPECT_EQ(alpha[static_cast<std::size_t>(y) * stride + width], 0xAB);
    }
}

TEST(ShapeMask, AnotherKeyColourLeavesBlueDrawn) {
    const Picture mask = MaskFixture();
    std::vector<std::uint8_t> alpha(3 * 2);
    BuildShapeMask(mask, /*red*/ 0x000000FF, 3, 2, 3, alpha.data());
    EXPECT_EQ(alpha[0], 255); // blue now shows
    EXPECT_EQ(alpha[1], 0);   // red is the key
}

TEST(ShapeMask, EmptyPictureShowsNothing) {
    const Picture empty;
    std::vector<std::uint8_t> alpha(5 * 5, 0xFF);
    BuildShapeMask(empty, 0x00FF0000, 5, 5, 5, alpha.data());
    for (std::uint8_t a : alpha) {
        EXPECT_EQ(a, 0);
    }
}

// Drag and drop: effect bits and GDK actions both ways, and the one action a target
// answers with.
TEST(DragEffects, MapToActionsAndBack) {
    const auto actions = [](int a) { return static_cast<GdkDragAction>(a); };
    EXPECT_EQ(EffectsFromActions(actions(0)), kEffectNone);
    EXPECT_EQ(EffectsFromActions(GDK_ACTION_COPY), kEffectCopy);
    EXPECT_EQ(EffectsFromActions(actions(GDK_ACTION_MOVE | GDK_ACTION_LINK)),
              kEffectMove | kEffectLink);
    // Actions the control has no effect for are dropped.
    EXPECT_EQ(EffectsFromActions(actions(GDK_ACTION_ASK | GDK_ACTION_PRIVATE | GDK_ACTION_COPY)),
              kEffectCopy);
    EXPECT_EQ(ActionsFromEffects(kEffectCopy | kEffectMove),
              actions(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    // The scroll bit and unknown bits ask for no action.
    EXPECT_EQ(ActionsFromEffects(static_cast<std::int32_t>(0x80000000u) | 8), actions(0));

    struct Case {
        std::int32_t effects;
        int allowed;
        GdkDragAction suggested;
        int chosen;
    };
    const Case cases[] = {
        {kEffectCopy, GDK_ACTION_COPY | GDK_ACTION_MOVE, GDK_ACTION_MOVE, GDK_ACTION_COPY},
        {kEffectCopy | kEffectMove, GDK_ACTION_COPY | GDK_ACTION_MOVE, GDK_ACTION_MOVE,
         GDK_ACTION_MOVE},
        {kEffectCopy | kEffectMove | kEffectLink, GDK_ACTION_LINK, GDK_ACTION_COPY,
         GDK_ACTION_LINK},
        {kEffectMove, GDK_ACTION_COPY, GDK_ACTION_COPY, 0}, // not allowed by the source
        {kEffectNone, GDK_ACTION_COPY, GDK_ACTION_COPY, 0}, // refused by the container
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChosenAction(c.effects, actions(c.allowed), c.suggested), actions(c.chosen))
            << c.effects << " of " << c.allowed;
    }
}

} // namespace
} // namespace vellumo::gtk

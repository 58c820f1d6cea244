// The caption on the in-memory host: position, colour by state, flags, emboss. A spying
// text service records what reaches the text drawing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/base/utf8.h"
#include "tests/buttonex/fixture.h"

namespace vellumo {
namespace {

using testing::Rig;
using testing::SpyTextService;

// Puts a button on an in-memory host, requests one state and checks the caption drawn for it. Each
// test sets the properties, clears the spy's record and redraws, so the recorded draws belong to
// that single redraw. Text, underline and colour come from the spy, while the position is found by
// searching the rendered pixels for the text colour. The spy is declared before the rig in each
// test and so outlives it.
enum class Pic { NoObject, Empty, Solid32 };

// One layout case: caption, picture, offsets and state go in; position, shown text and underline
// are expected out.
struct PositionCase {
    std::string name;
    std::string caption;
    int measured_width; // replaces the built-in width of the measuring text; 0 keeps it
    Pic picture;
    // Removes the per-state pictures first. When it is false, the new button's empty PictureDown
    // is used while pressed, and the caption is then laid out as if there were no picture beside
    // it.
    bool clear_state_pictures;
    std::int32_t picture_offset_x, picture_offset_y;
    std::int32_t caption_offset_x, caption_offset_y;
    bool right_to_left;
    std::int32_t state;
    // Expected left and top pixel of the text. x may be negative when the caption starts outside
    // the button.
    int x, y;
    std::string drawn;
    // Index in characters, not bytes, of the underlined access key within drawn; -1 when nothing
    // is underlined.
    int underline;
};

class CaptionPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(CaptionPosition, DrawnWhereTheLayoutPutsIt) {
    const PositionCase& c = GetParam();
    SpyTextService spy;
    Rig rig(61, 53); // 61 x 53 pixels
    rig.button.SetAppearance(0);
    if (c.clear_state_pictures) {
        rig.ClearStatePictures();
    }
    switch (c.picture) {
    case Pic::NoObject:
        rig.button.SetPicture(nullptr);
        break;
    case Pic::Empty:
        rig.button.SetPicture(MakeEmptyPicture());
        break;
    case Pic::Solid32:
        rig.button.SetPicture(fakes::MakeSolidPicture(32, 32, 0xFF8000));
        break;
    }
    rig.button.SetPictureOffsetX(c.picture_offset_x);
    rig.button.SetPictureOffsetY(c.picture_offset_y);
    rig.button.SetCaptionOffsetX(c.caption_offset_x);
    rig.button.SetCaptionOffsetY(c.caption_offset_y);
    rig.button.SetRightToLeft(c.right_to_left ? kTrue : kFalse);
    // Removes only the first ampersand, giving the text whose width is looked up: "&Back" becomes
    // "Back" and "R&&D" becomes "R&D".
    std::string measuring = c.caption;
    if (const auto amp = measuring.find('&'); amp != std::string::npos) {
        measuring.erase(amp, 1);
    }
    if (c.measured_width > 0) {
        // Must be in place before the redraw below, as the horizontal centring depends on this
        // width.
        spy.widths[measuring] = c.measured_width;
    }
    rig.button.SetCaption(c.caption);
    spy.draws.clear();
    rig.Redraw(c.state);

    // Stops the test here when the count is wrong, because the next lines index the first draw.
    ASSERT_EQ(spy.draws.size(), 1u);
    EXPECT_EQ(spy.draws[0].text, c.drawn);
    EXPECT_EQ(spy.draws[0].underline, c.underline);
    // The search is given characters rather than bytes, which differ for non-ASCII captions: the
    // drawn text with the u-umlaut has six characters in seven bytes.
    const std::size_t shown_chars = Utf8CharCount(c.drawn);
    // Searches for the colour that the redraw left on the surface, so the position check does not
    // depend on which colour the state selects.
    const auto at =
        testing::FindText(rig, gdi::TranslateOleColor(rig.host.UserControl().ForeColor()),
                          static_cast<int>(shown_chars));
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->x, c.x);
    EXPECT_EQ(at->y, c.y);
}

// The built-in width is 6 pixels per character, and both halves are truncated before subtracting.
// "Back" is 24 wide, so x = 30 - 12 = 18; "R&D" is 18 wide, so x = 30 - 9 = 21; a width of 25
// gives 30 - 12 = 18; six characters give 30 - 18 = 12. Beside the picture, 42 - 25 = 17 and 20 +
// 17 = 37, and pressing adds one to each.
INSTANTIATE_TEST_SUITE_P(
    Layout, CaptionPosition,
    ::testing::Values(
        // 61 \ 2 - 20 \ 2 = 20; 53 \ 2 - 13 \ 2 = 20.
        PositionCase{"NoPictureObject", "Home", 20, Pic::NoObject, false, 0, 0, 0, 0, false,
                     ButtonState::Up, 20, 20, "Home", -1},
        PositionCase{"NoPictureObjectPressed", "Home", 20, Pic::NoObject, false, 0, 0, 0, 0, false,
                     ButtonState::Down, 21, 21, "Home", -1},
        // An empty Picture object still gives d = -1, cancelling the horizontal press offset.
        PositionCase{"EmptyPicture", "Home", 20, Pic::Empty, false, 0, 0, 0, 0, false,
                     ButtonState::Up, 20, 20, "Home", -1},
        PositionCase{"EmptyPicturePressed", "Home", 20, Pic::Empty, false, 0, 0, 0, 0, false,
                     ButtonState::Down, 20, 21, "Home", -1},
        // Picture at Left 15: c = 47, x = 108 \ 2 - 12 = 42, y = 20; offsets -25, 17.
        PositionCase{"BesidePicture", "Back", 0, Pic::Solid32, true, 9, -6, -25, 17, false,
                     ButtonState::Up, 17, 37, "Back", -1},
        // Pressed the picture moves to 16, and c stays 16 - 1 + 32 = 47.
        PositionCase{"BesidePicturePressed", "Back", 0, Pic::Solid32, true, 9, -6, -25, 17, false,
                     ButtonState::Down, 18, 38, "Back", -1},
        // A new instance's empty PictureDown shows nothing pressed, so the caption centres
        // in the whole button: 30 - 12 - 1 + 1 - 25.
        PositionCase{"PressedWithEmptyPictureDown", "Back", 0, Pic::Solid32, false, 9, -6, -25, 17,
                     false, ButtonState::Down, -7, 38, "Back", -1},
        // Left -94: c = -62, (61 - 62) \ 2 = 0 truncating (not -1), so x = -12.
        PositionCase{"PictureFarLeftTruncatesTowardZero", "Back", 0, Pic::Solid32, true, -100, 0, 0,
                     0, false, ButtonState::Up, -12, 20, "Back", -1},
        PositionCase{"AccessKeyMeasuredWithoutMarker", "&Back", 0, Pic::Empty, false, 0, 0, 0, 0,
                     false, ButtonState::Up, 18, 20, "Back", 0},
        // Measured as "R&D" (18 px); shown with one "&".
        PositionCase{"DoubledAmpersand", "R&&D", 0, Pic::Empty, false, 0, 0, 0, 0, false,
                     ButtonState::Up, 21, 20, "R&D", -1},
        PositionCase{"OddWidthTruncates", "Odd", 25, Pic::NoObject, false, 0, 0, 0, 0, false,
                     ButtonState::Up, 18, 20, "Odd", -1},
        // Six characters (36 px), eight bytes: the whole caption is drawn.
        PositionCase{"NonAsciiDrawnInFull",
                     "&Zur\xC3\xBC"
                     "ck",
                     0, Pic::NoObject, false, 0, 0, 0, 0, false, ButtonState::Up, 12, 20,
                     "Zur\xC3\xBC"
                     "ck",
                     0},
        // Right alignment within the text's own extent leaves the text in place.
        PositionCase{"RightToLeftSamePlace", "Home", 20, Pic::NoObject, false, 0, 0, 0, 0, true,
                     ButtonState::Up, 20, 20, "Home", -1}),
    [](const auto& info) { return info.param.name; });

// The three colours differ, so a wrong choice between base, highlight and grey text cannot pass
// unnoticed.
constexpr std::uint32_t kForeOle = 0x00008000;
constexpr std::uint32_t kHighlightOle = 0x000000FF;
constexpr std::uint32_t kGreyTextOle = 0x80000011;

// expected is an untranslated OLE colour. last_hover matters for the latched cases, where it
// decides between base and highlight.
struct ColourCase {
    std::string name;
    std::int32_t border_style;
    bool latched; // Style 1 with Value Down: every request draws Down
    std::int32_t state;
    HoverEvent last_hover;
    std::uint32_t expected;
};

class CaptionColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(CaptionColour, FollowsTheState) {
    const ColourCase& c = GetParam();
    SpyTextService spy;
    Rig rig(61, 53);
    rig.button.SetForeColor(kForeOle);
    rig.button.SetHighlightColor(kHighlightOle);
    rig.button.SetBorderStyle(c.border_style);
    if (c.latched) {
        rig.button.SetStyle(1);
        rig.button.SetValue(ButtonState::Down);
    }
    // Written directly and after the setters, so the redraw sees exactly this hover event whatever
    // the setters did.
    rig.last_hover() = c.last_hover;
    spy.draws.clear();
    rig.Redraw(c.state);
    // Compares the raw OLE value on the surface, whereas the spy's record below holds a COLORREF
    // and needs the translation; for 0x80000011 the two forms differ.
    EXPECT_EQ(rig.host.UserControl().ForeColor(), c.expected) << "left on the surface";
    ASSERT_EQ(spy.draws.size(), 1u);
    EXPECT_EQ(spy.draws[0].colour, gdi::TranslateOleColor(c.expected));
}

// A latched button draws Down even when Up is requested. Down normally takes the highlight colour,
// but after MouseExit the latched caption goes back to its base. That base is ForeColor for border
// style 1 and the system grey text for style 4; Over and an ordinary Down use the highlight in
// both. The Disabled and Focus codes keep the base colour.
INSTANTIATE_TEST_SUITE_P(
    States, CaptionColour,
    ::testing::Values(
        ColourCase{"Up", 1, false, ButtonState::Up, HoverEvent::None, kForeOle},
        ColourCase{"Over", 1, false, ButtonState::Over, HoverEvent::None, kHighlightOle},
        ColourCase{"Down", 1, false, ButtonState::Down, HoverEvent::None, kHighlightOle},
        ColourCase{"DownWhileOver", 1, false, ButtonState::Down, HoverEvent::MouseEnter,
                   kHighlightOle},
        ColourCase{"LatchedDownAfterExitKeepsBase", 1, true, ButtonState::Up, HoverEvent::MouseExit,
                   kForeOle},
        ColourCase{"LatchedDownWhileOver", 1, true, ButtonState::Up, HoverEvent::MouseEnter,
                   kHighlightOle},
        ColourCase{"DisabledCode", 1, false, ButtonState::Disabled, HoverEvent::None, kForeOle},
        ColourCase{"FocusCode", 1, false, ButtonState::Focus, HoverEvent::None, kForeOle},
        ColourCase{"BorderStyle4Up", 4, false, ButtonState::Up, HoverEvent::None, kGreyTextOle},
        ColourCase{"BorderStyle4Over", 4, false, ButtonState::Over, HoverEvent::None,
                   kHighlightOle},
        ColourCase{"BorderStyle4Down", 4, false, ButtonState::Down, HoverEvent::None,
                   kHighlightOle},
        ColourCase{"BorderStyle4LatchedAfterExit", 4, true, ButtonState::Up, HoverEvent::MouseExit,
                   kGreyTextOle}),
    [](const auto& info) { return info.param.name; });

// x and y locate the shadow copy. state_colour is what the surface's ForeColor must hold
// afterwards, although no text appears in it.
struct EmbossCase {
    std::string name;
    std::int32_t state;
    int x, y;
    std::uint32_t state_colour;
};

class CaptionDisabled : public ::testing::TestWithParam<EmbossCase> {};

TEST_P(CaptionDisabled, EmbossedWhateverTheStateColour) {
    const EmbossCase& c = GetParam();
    SpyTextService spy;
    // With a width of 20 the caption starts at x = 30 - 10 = 20 and y = 26 - 6 = 20, as for an
    // enabled button.
    spy.widths["Home"] = 20;
    Rig rig(61, 53);
    rig.button.SetPicture(nullptr);
    rig.button.SetCaption("Home");
    rig.button.SetForeColor(kForeOle);
    rig.button.SetHighlightColor(kHighlightOle);
    // The embossing comes from this property and not from the state code, which stays Up, Over or
    // Down in these cases.
    rig.button.SetEnabled(kFalse);
    spy.draws.clear();
    rig.Redraw(c.state);
    EXPECT_EQ(rig.host.UserControl().ForeColor(), c.state_colour);
    ASSERT_EQ(spy.draws.size(), 2u) << "a highlight copy and a shadow copy";
    // The two copies are told apart by their system colours; 4 is the number of characters in
    // "Home".
    const auto shadow = testing::FindText(rig, gdi::GetSysColor(gdi::COLOR_3DSHADOW), 4);
    const auto light = testing::FindText(rig, gdi::GetSysColor(gdi::COLOR_3DHIGHLIGHT), 4);
    ASSERT_TRUE(shadow.has_value());
    ASSERT_TRUE(light.has_value());
    EXPECT_EQ(shadow->x, c.x);
    EXPECT_EQ(shadow->y, c.y);
    // The highlight copy lies one pixel right of and below the shadow, which gives the engraved
    // look.
    EXPECT_EQ(light->x, c.x + 1);
    EXPECT_EQ(light->y, c.y + 1);
    EXPECT_FALSE(testing::FindText(rig, gdi::TranslateOleColor(c.state_colour), 4).has_value())
        << "nothing in the state colour";
}

// Pressing moves both copies together: the shadow goes to (21, 21) and the highlight to (22, 22).
INSTANTIATE_TEST_SUITE_P(
    States, CaptionDisabled,
    ::testing::Values(EmbossCase{"Up", ButtonState::Up, 20, 20, kForeOle},
                      EmbossCase{"Over", ButtonState::Over, 20, 20, kHighlightOle},
                      EmbossCase{"Down", ButtonState::Down, 21, 21, kHighlightOle}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace vellumo

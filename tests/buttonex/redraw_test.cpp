// RedrawButton and the two looks, checked on the pixels of the host surface.
#include "tests/buttonex/fixture.h"

namespace vellumo::testing {
namespace {

using gdi::COLORREF;
using gdi::GetSysColor;

constexpr std::uint32_t kBack = 0x0000FFFF; // yellow: no system colour is
constexpr int kW = 80;                      // 1200 twips
constexpr int kH = 24;                      // 360 twips
constexpr int kWindowFrame = 6;             // colour of the default border

// The edges a look can end up with. RingsOf turns a kind into the colours to expect, and Name into
// text for failure messages.
enum class Kind { None, Raised, Sunken, Bump, Etched, RaisedInner, SunkenOuter, Grey };

const char* Name(Kind k) {
    switch (k) {
    case Kind::None:
        return "none";
    case Kind::Raised:
        return "EDGE_RAISED";
    case Kind::Sunken:
        return "EDGE_SUNKEN";
    case Kind::Bump:
        return "EDGE_BUMP";
    case Kind::Etched:
        return "EDGE_ETCHED";
    case Kind::RaisedInner:
        return "BDR_RAISEDINNER";
    case Kind::SunkenOuter:
        return "BDR_SUNKENOUTER";
    case Kind::Grey:
        return "grey frame";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // checks enum switches can report a kind added without a name.
    return "?";
}

// One rectangle of an edge, a single pixel thick. Its top and left sides share a colour, as do its
// bottom and right sides, which is what makes it look lit from the top left.
struct Ring {
    COLORREF top_left;
    COLORREF bottom_right;
};

// The rings each look paints from the outside in (the default scheme's edge colours).
std::vector<Ring> RingsOf(Kind k) {
    const COLORREF light = GetSysColor(gdi::COLOR_3DLIGHT);
    const COLORREF dark = GetSysColor(gdi::COLOR_3DDKSHADOW);
    const COLORREF hi = GetSysColor(gdi::COLOR_3DHIGHLIGHT);
    const COLORREF shadow = GetSysColor(gdi::COLOR_3DSHADOW);
    const COLORREF grey = GetSysColor(gdi::COLOR_GRAYTEXT);
    switch (k) {
    case Kind::None:
        return {};
    case Kind::Raised:
        // A full edge is two rings, outermost first: on a raised one, light/dark lies at pixel 0
        // and highlight/shadow at pixel 1.
        return {{light, dark}, {hi, shadow}};
    case Kind::Sunken:
        return {{shadow, hi}, {dark, light}};
    case Kind::Bump:
        // A bump is a raised outer ring around a sunken inner one; etched below is the reverse,
        // sunken outside and raised inside.
        return {{light, dark}, {dark, light}};
    case Kind::Etched:
        return {{shadow, hi}, {hi, shadow}};
    case Kind::RaisedInner:
        // The thin edges are half of a full one: this is the inner ring of Raised, and SunkenOuter
        // is the outer ring of Sunken.
        return {{hi, shadow}};
    case Kind::SunkenOuter:
        return {{shadow, hi}};
    case Kind::Grey:
        return {{grey, grey}};
    }
    return {};
}

// Checks ring i (0 = outermost) at the middle of each side.
void ExpectRing(ButtonEx& b, int i, Ring ring) {
    // The cast is unchecked, so the button has to be hosted on a MemoryUserControl.
    auto& uc = static_cast<fakes::MemoryUserControl&>(b.UserControl());
    // For i = 1 the four samples are (40, 1), (1, 12), (40, 22) and (78, 12). Corner pixels are
    // not looked at, so a change in how the sides meet there goes unnoticed here.
    EXPECT_EQ(uc.Pixel(kW / 2, i), ring.top_left) << "top, ring " << i;
    EXPECT_EQ(uc.Pixel(i, kH / 2), ring.top_left) << "left, ring " << i;
    EXPECT_EQ(uc.Pixel(kW / 2, kH - 1 - i), ring.bottom_right) << "bottom, ring " << i;
    EXPECT_EQ(uc.Pixel(kW - 1 - i, kH / 2), ring.bottom_right) << "right, ring " << i;
}

// Also checks that no further ring follows: an empty list means the outermost pixels are
// background. With three rings the last check lands on pixel 3, just outside the focus rectangle
// at 4, so both can be tested on one drawing.
void ExpectRings(ButtonEx& b, const std::vector<Ring>& rings) {
    for (std::size_t i = 0; i < rings.size(); ++i) {
        ExpectRing(b, static_cast<int>(i), rings[i]);
    }
    // Inside the last ring: the background.
    ExpectRing(b, static_cast<int>(rings.size()), Ring{kBack, kBack});
}

// Tells whether the dotted rectangle is there and, on the way, fails the test if its pixels are
// neither background nor exact inversion. It relies on the kBack background that LookRig sets.
bool FocusRectDrawn(Rig& rig) {
    // Drawn by inversion with a dot at (4, 4); (4, 5) stays.
    const COLORREF corner = rig.uc().Pixel(4, 4);
    // Expected with and without the rectangle, as the dots alternate: a solid line would fail
    // here.
    EXPECT_EQ(rig.uc().Pixel(5, 4), kBack);
    if (corner == kBack) {
        return false;
    }
    EXPECT_EQ(corner, kBack ^ 0xFFFFFFu);
    // The dots fall where x + y is even: 4 + 4 = 8 and 75 + 19 = 94. The rectangle is thus inset
    // by four pixels on all sides.
    EXPECT_EQ(rig.uc().Pixel(kW - 5, kH - 5), kBack ^ 0xFFFFFFu); // far corner (75, 19)
    return true;
}

// A button with nothing drawn on top of its look.
struct LookRig : Rig {
    LookRig() {
        button.SetCaption("");
        button.SetBackColor(kBack);
        // Without a SkinUp object the framed look is drawn, whatever the Appearance.
        button.SetSkinUp(nullptr);
        // Drops the calls logged by the setters above, so a test sees only its own.
        host.ClearLog();
    }
    // Goes straight to RedrawButton with the code as given, so codes no event would normally
    // produce can be tried as well.
    void Draw(std::int32_t state) { ButtonExPeer::RedrawButton(button, state); }
};

// Crosses each row with the three states that have edges. BorderStyle picks the edge, and
// Appearance decides whether it also shows while the button is Up.
TEST(FramedLook, WithoutCueEveryAppearanceBorderAndState) {
    struct Row {
        std::int32_t appearance;
        std::int32_t border;
        Kind up, over, down;
    };
    // Appearance 1 keeps its edge when Up; the other values, unknown ones included, show none,
    // except 0 with BorderStyle 4, which gets a grey frame. BorderStyle 0 has an edge only for
    // Over, and unknown styles such as 9 and -1 act like 1.
    const Row rows[] = {
        {1, 0, Kind::None, Kind::Raised, Kind::None},
        {1, 1, Kind::Raised, Kind::Raised, Kind::Sunken},
        {1, 2, Kind::Bump, Kind::Bump, Kind::Etched},
        {1, 3, Kind::RaisedInner, Kind::RaisedInner, Kind::SunkenOuter},
        {1, 4, Kind::RaisedInner, Kind::RaisedInner, Kind::SunkenOuter},
        {1, 9, Kind::Raised, Kind::Raised, Kind::Sunken},
        {1, -1, Kind::Raised, Kind::Raised, Kind::Sunken},
        {0, 4, Kind::Grey, Kind::RaisedInner, Kind::SunkenOuter},
        {0, 0, Kind::None, Kind::Raised, Kind::None},
        {0, 1, Kind::None, Kind::Raised, Kind::Sunken}, // the flat toolbar look
        {0, 2, Kind::None, Kind::Bump, Kind::Etched},
        {0, 3, Kind::None, Kind::RaisedInner, Kind::SunkenOuter},
        {0, 9, Kind::None, Kind::Raised, Kind::Sunken},
        {2, 0, Kind::None, Kind::Raised, Kind::None},
        {2, 1, Kind::None, Kind::Raised, Kind::Sunken},
        {2, 2, Kind::None, Kind::Bump, Kind::Etched},
        {2, 4, Kind::None, Kind::RaisedInner, Kind::SunkenOuter},
        {7, 0, Kind::None, Kind::Raised, Kind::None},
        {7, 3, Kind::None, Kind::RaisedInner, Kind::SunkenOuter},
        {-1, 1, Kind::None, Kind::Raised, Kind::Sunken},
    };
    for (const Row& row : rows) {
        for (const auto& [state, kind] :
             {std::pair{ButtonState::Up, row.up}, std::pair{ButtonState::Over, row.over},
              std::pair{ButtonState::Down, row.down}}) {
            SCOPED_TRACE(::testing::Message()
                         << "Appearance " << row.appearance << ", BorderStyle " << row.border
                         << ", state " << state << ": " << Name(kind));
            // A fresh rig for every state, so no result depends on the state drawn before it.
            LookRig rig;
            rig.button.SetAppearance(row.appearance);
            rig.button.SetBorderStyle(row.border);
            rig.Draw(state);
            EXPECT_EQ(rig.uc().BackStyle(), 1);
            ExpectRings(rig.button, RingsOf(kind));
            EXPECT_FALSE(FocusRectDrawn(rig));
            EXPECT_EQ(rig.current_state(), state);
        }
    }
}

// Codes outside Up, Over and Down paint no ring, yet they are stored as the current state
// unchanged, even 9 and -3.
TEST(FramedLook, OtherCodesDrawNoEdgeButKeepTheFocusRectangle) {
    for (std::int32_t code : {ButtonState::Disabled, ButtonState::Focus, 9, -3}) {
        SCOPED_TRACE(code);
        LookRig rig;
        ButtonExPeer::FocusCue(rig.button) = kTrue;
        rig.Draw(code);
        ExpectRings(rig.button, {});
        EXPECT_TRUE(FocusRectDrawn(rig));
        EXPECT_EQ(rig.current_state(), code);
    }
}

TEST(FramedLook, WithCue) {
    const COLORREF frame = GetSysColor(kWindowFrame);
    const COLORREF shadow = GetSysColor(gdi::COLOR_3DSHADOW);
    const COLORREF grey = GetSysColor(gdi::COLOR_GRAYTEXT);
    // The default border takes the outermost pixel and pushes the raised edge inwards: frame
    // colour at pixel 0, the two raised rings at 1 and 2.
    std::vector<Ring> raised_in_border{{frame, frame}};
    for (Ring r : RingsOf(Kind::Raised)) {
        raised_in_border.push_back(r);
    }
    struct Row {
        const char* what;
        std::int32_t appearance, border, state;
        Boolean allow_default, allow_focus;
        std::vector<Ring> rings;
        bool focus;
    };
    // AllowDefault governs the border and AllowFocus the dotted rectangle, independently. Down
    // inside the border replaces the sunken edge with one plain shadow ring; without the border it
    // keeps the usual two. When Up has no edge to draw, both cues vanish, while Down with
    // BorderStyle 0 still keeps the rectangle.
    const std::vector<Row> rows = {
        {"Up raised", 1, 1, ButtonState::Up, kTrue, kTrue, raised_in_border, true},
        {"Over raised", 1, 1, ButtonState::Over, kTrue, kTrue, raised_in_border, true},
        {"Over flat", 0, 1, ButtonState::Over, kTrue, kTrue, raised_in_border, true},
        {"Over border 0", 1, 0, ButtonState::Over, kTrue, kTrue, raised_in_border, true},
        {"Down: border then flat sunken",
         1,
         1,
         ButtonState::Down,
         kTrue,
         kTrue,
         {{frame, frame}, {shadow, shadow}},
         true},
        {"Down without default", 1, 1, ButtonState::Down, kFalse, kTrue, RingsOf(Kind::Sunken),
         true},
        {"Down border 0", 1, 0, ButtonState::Down, kTrue, kTrue, {}, true},
        {"Up no default border", 1, 1, ButtonState::Up, kFalse, kTrue, RingsOf(Kind::Raised), true},
        {"Up no focus rectangle", 1, 1, ButtonState::Up, kTrue, kFalse, raised_in_border, false},
        {"Up frameless clears the cue", 0, 1, ButtonState::Up, kTrue, kTrue, {}, false},
        {"Up border 0 clears the cue", 1, 0, ButtonState::Up, kTrue, kTrue, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LookRig rig;
        rig.button.SetAppearance(row.appearance);
        rig.button.SetBorderStyle(row.border);
        rig.button.SetAllowDefault(row.allow_default);
        rig.button.SetAllowFocus(row.allow_focus);
        ButtonExPeer::FocusCue(rig.button) = kTrue;
        rig.Draw(row.state);
        ExpectRings(rig.button, row.rings);
        EXPECT_EQ(FocusRectDrawn(rig), row.focus);
    }

    // Flat look with BorderStyle 4 and the default border: the grey lines take their
    // right and bottom from the inset rectangle.
    LookRig rig;
    // ExpectRings cannot describe this case, because the sides do not match: the grey top and left
    // lie on the outermost pixels, but on the right grey is at x = 78 inside the frame at 79, and
    // at the bottom at y = 22 inside 23.
    rig.button.SetAppearance(0);
    rig.button.SetBorderStyle(4);
    ButtonExPeer::FocusCue(rig.button) = kTrue;
    rig.Draw(ButtonState::Up);
    EXPECT_EQ(rig.uc().Pixel(kW / 2, 0), grey);
    EXPECT_EQ(rig.uc().Pixel(0, kH / 2), grey);
    EXPECT_EQ(rig.uc().Pixel(kW - 1, kH / 2), frame);
    EXPECT_EQ(rig.uc().Pixel(kW - 2, kH / 2), grey);
    EXPECT_EQ(rig.uc().Pixel(kW / 2, kH - 1), frame);
    EXPECT_EQ(rig.uc().Pixel(kW / 2, kH - 2), grey);
}

// Both causes must have the same result: the raised edge starts at pixel 0, with neither default
// border nor focus rectangle. An exception from UserMode must not escape the redraw.
TEST(FramedLook, NoCueAtDesignTimeOrWhenUserModeCannotBeRead) {
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "UserMode throws" : "design time");
        LookRig rig;
        if (throws) {
            rig.container().SetUserModeThrows(true);
        } else {
            rig.container().SetUserMode(false);
        }
        // Switched on, so only the user mode can be what holds the cue back.
        ButtonExPeer::FocusCue(rig.button) = kTrue;
        rig.Draw(ButtonState::Up);
        ExpectRings(rig.button, RingsOf(Kind::Raised));
        EXPECT_FALSE(FocusRectDrawn(rig));
    }
}

TEST(FramedLook, CueOnlyWithFocusCue) {
    LookRig rig;
    ButtonExPeer::FocusCue(rig.button) = Boolean{1}; // any non-zero... ANDed with -1
    rig.Draw(ButtonState::Up);
    // 1 AND -1 = 1: still True.
    EXPECT_TRUE(FocusRectDrawn(rig));
    // The same rig is drawn again, so this also shows that a redraw wipes the earlier rectangle.
    ButtonExPeer::FocusCue(rig.button) = kFalse;
    rig.Draw(ButtonState::Up);
    EXPECT_FALSE(FocusRectDrawn(rig));
}

TEST(FramedLook, ForeColorRestoredAfterGreyFrameAndFocusRectangle) {
    // The high bit marks an OLE colour as a system colour index; 0x11 is 17, the index of
    // COLOR_GRAYTEXT.
    constexpr std::uint32_t kGreyTextOle = 0x80000011;
    constexpr std::uint32_t kEarlier = 0x00ABCDEF; // differs from every colour drawn with
    struct Row {
        const char* what;
        Boolean allow_focus;
        std::vector<std::uint32_t> sets; // before the caption's own colour
    };
    // Colours come in pairs, one set for drawing and one putting the old colour back: grey then
    // kEarlier for the frame, black then kEarlier for the rectangle. Dropping a restore would
    // shorten the list and fail the comparison.
    const Row rows[] = {
        {"grey frame, then focus rectangle", kTrue, {kGreyTextOle, kEarlier, 0x00000000, kEarlier}},
        {"grey frame alone", kFalse, {kGreyTextOle, kEarlier}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LookRig rig;
        rig.button.SetAppearance(0);
        rig.button.SetBorderStyle(4);
        rig.button.SetAllowFocus(row.allow_focus);
        ButtonExPeer::FocusCue(rig.button) = kTrue;
        rig.uc().SetForeColor(kEarlier);
        // The list of sets keeps growing, so only entries from this index on belong to the drawing
        // under test.
        const std::size_t from = rig.uc().ForeColorSets().size();
        rig.host.ClearLog();
        rig.Draw(ButtonState::Up);
        // Each step puts back the colour it found; then the caption sets its own (grey
        // with BorderStyle 4).
        std::vector<std::uint32_t> want = row.sets;
        want.push_back(kGreyTextOle);
        const auto& all = rig.uc().ForeColorSets();
        EXPECT_EQ(
            std::vector<std::uint32_t>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end()),
            want);
        // A lower bound that holds for both rows: three sets without the focus rectangle, five
        // with it.
        EXPECT_GE(rig.host.LogStartingWith("UserControl.SetForeColor").size(), 3u);
        // One line per side of the grey frame. The count is the same in both rows, so the focus
        // rectangle is not drawn with Line.
        EXPECT_EQ(rig.host.LogStartingWith("UserControl.Line").size(), 4u);
    }
}

TEST(PublicMethods, DrawHighlightPutsTheForeColorBack) {
    LookRig rig;
    rig.Draw(ButtonState::Up);
    // Set after the redraw and before the index is taken, so neither the caption's colour nor this
    // call shows up in the comparison.
    rig.uc().SetForeColor(0x00ABCDEF);
    const std::size_t from = rig.uc().ForeColorSets().size();
    rig.button.DrawHighlight();
    const auto& all = rig.uc().ForeColorSets();
    EXPECT_EQ(
        std::vector<std::uint32_t>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end()),
        (std::vector<std::uint32_t>{0x00000000, 0x00ABCDEF}));
    EXPECT_EQ(rig.uc().ForeColor(), 0x00ABCDEFu);
}

// A Down request arriving after the mouse has left is ignored as a whole: nothing reaches the
// host, not even the clearing, and the current state stays Over. The hover event is still
// MouseExit when Up is drawn, so only Down is held back.
TEST(RedrawButton, DownIsDroppedAfterMouseExit) {
    LookRig rig;
    rig.Draw(ButtonState::Over);
    ButtonExPeer::LastHoverEvent(rig.button) = HoverEvent::MouseExit;
    rig.host.ClearLog();
    rig.Draw(ButtonState::Down);
    EXPECT_TRUE(rig.host.Log().empty());
    EXPECT_EQ(rig.current_state(), ButtonState::Over);
    rig.Draw(ButtonState::Up); // other requests still draw
    EXPECT_EQ(rig.current_state(), ButtonState::Up);
}

TEST(RedrawButton, ToggleStyleMapping) {
    struct Row {
        std::int32_t value, request, drawn;
    };
    // With Value 0 every request becomes Down. With a non-zero Value, Over stays Over and the
    // other requests listed become Up, Disabled included. For example, Value 5 with Down draws Up.
    const Row rows[] = {
        {0, ButtonState::Up, ButtonState::Down},     {0, ButtonState::Over, ButtonState::Down},
        {0, ButtonState::Down, ButtonState::Down},   {0, 9, ButtonState::Down},
        {1, ButtonState::Down, ButtonState::Up},     {1, ButtonState::Over, ButtonState::Over},
        {1, ButtonState::Disabled, ButtonState::Up}, {5, ButtonState::Down, ButtonState::Up},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "Value " << row.value << " request " << row.request);
        LookRig rig;
        rig.button.SetValue(row.value);
        rig.button.SetStyle(1);
        rig.Draw(row.request);
        EXPECT_EQ(rig.current_state(), row.drawn);
        // Up and Over share the raised edge, so the rings alone could not tell them apart; the
        // state check above does.
        ExpectRings(rig.button,
                    RingsOf(row.drawn == ButtonState::Down ? Kind::Sunken : Kind::Raised));
    }
    // Other styles do not map.
    LookRig rig;
    // Value 0 would force Down under Style 1, so Over surviving here proves that Style 2 skips the
    // mapping.
    rig.button.SetValue(0);
    rig.button.SetStyle(2);
    rig.Draw(ButtonState::Over);
    EXPECT_EQ(rig.current_state(), ButtonState::Over);
}

TEST(RedrawButton, ClearsPictureAndMaskFirst) {
    LookRig rig;
    // Stands for what a skinned drawing leaves behind; both pictures must be gone before the
    // framed look is painted.
    rig.uc().SetPicture(fakes::MakeSolidPicture(3, 3, 0x000000));
    rig.uc().SetMaskPicture(fakes::MakeSolidPicture(3, 3, 0x000000));
    rig.host.ClearLog();
    rig.Draw(ButtonState::Up);
    const auto& log = rig.host.Log();
    ASSERT_GE(log.size(), 3u);
    // The order matters as well as the calls: these three come before any other logged drawing.
    EXPECT_EQ(log[0], "UserControl.SetPicture");
    EXPECT_EQ(log[1], "UserControl.SetMaskPicture");
    EXPECT_EQ(log[2], "UserControl.Cls");
    EXPECT_EQ(rig.uc().Picture(), nullptr);
    EXPECT_EQ(rig.uc().MaskPicture(), nullptr);
    // Top-left corner of the second raised ring, which shows that the edge was painted after the
    // clearing.
    EXPECT_EQ(rig.uc().Pixel(1, 1), GetSysColor(gdi::COLOR_3DHIGHLIGHT));
}

TEST(PublicMethods, DrawHighlightClearHighlightRefresh) {
    LookRig rig;
    // The outermost pixels are then plain background, so the inverted dots have a known colour.
    rig.button.SetAppearance(0); // Up draws no edge
    rig.Draw(ButtonState::Up);
    const int refreshes = rig.uc().RefreshCount();
    const std::uint32_t fore = rig.uc().ForeColor();
    rig.button.DrawHighlight();
    // The highlight is a dotted rectangle like the focus cue, but on the outer edge: (0, 0) is
    // inverted, (1, 0) is not, and the far corner (79, 23) is, its sum 102 being even.
    EXPECT_EQ(rig.uc().Pixel(0, 0), kBack ^ 0xFFFFFFu);
    EXPECT_EQ(rig.uc().Pixel(1, 0), kBack);
    EXPECT_EQ(rig.uc().Pixel(kW - 1, kH - 1), kBack ^ 0xFFFFFFu);
    EXPECT_EQ(rig.uc().ForeColor(), fore);
    EXPECT_EQ(rig.uc().RefreshCount(), refreshes + 1);
    rig.button.ClearHighlight();
    EXPECT_EQ(rig.uc().Pixel(0, 0), kBack);
    rig.button.Refresh();
    // One refresh from DrawHighlight and one from Refresh make two, so ClearHighlight adds none of
    // its own.
    EXPECT_EQ(rig.uc().RefreshCount(), refreshes + 2);
}

// ---- Skinned look ----

constexpr std::uint32_t kRed = 0xFF0000;
// Pixels of pictures are written as RGB, unlike kBack, a COLORREF with red in the low byte:
// 0x00FFFF is yellow there but would be cyan here.
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlueRgb = 0x0000FF; // the default TransparentColor

// Appearance 2 alone is not enough for the skinned look: LookRig leaves SkinUp without an object,
// so a test has to set one.
struct SkinRig : LookRig {
    SkinRig() { button.SetAppearance(2); }
};

TEST(SkinnedLook, ChoosesTheSkinOfTheState) {
    const PictureRef up = fakes::MakeSolidPicture(40, 20, kRed);
    const PictureRef over = fakes::MakeSolidPicture(40, 20, kGreen);
    const PictureRef down = fakes::MakeSolidPicture(40, 20, 0x101010);
    const PictureRef disabled = fakes::MakeSolidPicture(40, 20, 0x202020);
    const PictureRef focus = fakes::MakeSolidPicture(40, 20, 0x303030);
    struct Row {
        const char* what;
        std::int32_t state;
        bool enabled, cue, with_others;
        PictureRef expected;
        std::int32_t current;
    };
    // A state without a skin object falls back to SkinUp but keeps its own code as current state,
    // and so does the unknown code 9. A disabled button overrides the requested Over. The focus
    // skin replaces SkinUp only for Up.
    const Row rows[] = {
        {"Up", ButtonState::Up, true, false, true, up, ButtonState::Up},
        {"Over", ButtonState::Over, true, false, true, over, ButtonState::Over},
        {"Down", ButtonState::Down, true, false, true, down, ButtonState::Down},
        {"missing SkinOver", ButtonState::Over, true, false, false, up, ButtonState::Over},
        {"Disabled", ButtonState::Over, false, false, true, disabled, ButtonState::Disabled},
        {"Focus for Up with cue", ButtonState::Up, true, true, true, focus, ButtonState::Up},
        {"cue ignored for Over", ButtonState::Over, true, true, true, over, ButtonState::Over},
        {"code without case", 9, true, false, true, up, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SkinRig rig;
        // At 15 twips per pixel, 600 by 300 twips are 40 by 20 pixels.
        rig.uc().SetWidthTwips(600); // 40 x 20 pixels already: no resize while drawing
        rig.uc().SetHeightTwips(300);
        rig.button.SetSkinUp(up);
        // Without the others they are no object (not the empty pictures of a new
        // instance, which would be chosen).
        rig.button.SetSkinOver(row.with_others ? over : nullptr);
        rig.button.SetSkinDown(row.with_others ? down : nullptr);
        rig.button.SetSkinDisabled(row.with_others ? disabled : nullptr);
        rig.button.SetSkinFocus(row.with_others ? focus : nullptr);
        if (!row.enabled) {
            rig.button.SetEnabled(kFalse);
        }
        ButtonExPeer::FocusCue(rig.button) = row.cue ? kTrue : kFalse;
        rig.Draw(row.state);
        EXPECT_EQ(rig.uc().BackStyle(), 0);
        // Compares references, not pixels: the chosen picture object itself has to be both the
        // picture and the mask.
        EXPECT_EQ(rig.uc().Picture(), row.expected);
        EXPECT_EQ(rig.uc().MaskPicture(), row.expected);
        EXPECT_EQ(rig.current_state(), row.current);
        EXPECT_EQ(rig.uc().ScaleWidth(), 40);
    }
}

// An empty picture is still an object, so it does not fall back to SkinUp the way a missing skin
// does. It is set as the picture, but no mask follows.
TEST(SkinnedLook, AnEmptyStateSkinIsChosenAndStopsTheDrawing) {
    SkinRig rig;
    rig.uc().SetWidthTwips(600);
    rig.uc().SetHeightTwips(300);
    const PictureRef up = fakes::MakeSolidPicture(40, 20, kRed);
    rig.button.SetSkinUp(up);
    const PictureRef empty = MakeEmptyPicture();
    rig.button.SetSkinOver(empty);
    rig.Draw(ButtonState::Over);
    EXPECT_EQ(rig.uc().Picture(), empty);
    EXPECT_EQ(rig.uc().MaskPicture(), nullptr);
    EXPECT_EQ(rig.current_state(), ButtonState::Over);
}

TEST(SkinnedLook, DisabledStaysDisabledOnClearHighlight) {
    SkinRig rig;
    rig.button.SetSkinUp(fakes::MakeSolidPicture(80, 24, kRed));
    rig.button.SetSkinDisabled(fakes::MakeSolidPicture(80, 24, kGreen));
    rig.button.SetEnabled(kFalse);
    EXPECT_EQ(rig.current_state(), ButtonState::Disabled);
    // Enabling and disabling again checks that the state survives a round trip before
    // ClearHighlight is tried.
    rig.button.SetEnabled(kTrue);
    rig.button.SetEnabled(kFalse);
    rig.button.ClearHighlight();
    EXPECT_EQ(rig.current_state(), ButtonState::Disabled);
    EXPECT_EQ(rig.uc().Picture(), rig.button.SkinDisabled());
}

TEST(SkinnedLook, NoSkinUpObjectDrawsTheFramedLook) {
    SkinRig rig; // SkinUp is no object
    rig.Draw(ButtonState::Up);
    EXPECT_EQ(rig.uc().BackStyle(), 1);
    ExpectRings(rig.button, {}); // Appearance 2 framed: Up without frame
}

TEST(SkinnedLook, EmptySkinUpMasksNothingAndKeepsTheSize) {
    SkinRig rig;
    rig.button.SetSkinUp(MakeEmptyPicture());
    rig.button.SetSkinOver(MakeEmptyPicture());
    // Counted after the skins are set, so requests made by the setters do not matter.
    const std::size_t width_requests = rig.uc().WidthRequests().size();
    rig.Draw(ButtonState::Over);
    EXPECT_EQ(rig.uc().BackStyle(), 0);
    EXPECT_EQ(rig.uc().MaskPicture(), nullptr);
    EXPECT_EQ(rig.uc().WidthRequests().size(), width_requests);
    EXPECT_EQ(rig.uc().ScaleWidth(), kW);
    EXPECT_EQ(rig.current_state(), ButtonState::Over);
    // No mask picture to cut a shape from: the button shows whole, not what lies behind.
    const fakes::Image view = rig.uc().ScreenView(0x123456);
    // The argument of ScreenView is the colour behind the control, so finding it here would mean
    // the button had been cut away.
    EXPECT_NE(view.at(10, 10), 0x123456u);
}

TEST(SkinnedLook, TakesItsSizeFromTheSkinWithTheOldDivisor) {
    SkinRig rig;
    const PictureRef skin = fakes::MakePictureWithHimetricSize(76, 19, kRed, 2000, 500);
    rig.button.SetSkinUp(skin); // redraws: the control takes the skin's size
    const auto& w = rig.uc().WidthRequests();
    const auto& h = rig.uc().HeightRequests();
    ASSERT_FALSE(w.empty());
    ASSERT_FALSE(h.empty());
    // The divisor is 1.76, not the exact 2540 / 1440 = 1.7639 himetric units per twip, so the
    // width comes out slightly larger than true: 1136.36 instead of about 1133.86 twips.
    EXPECT_FLOAT_EQ(w.back(), 2000 / 1.76f);
    EXPECT_NEAR(w.back(), 1136.36, 0.005);
    EXPECT_FLOAT_EQ(h.back(), 500 / 1.76f);
    EXPECT_NEAR(h.back(), 284.09, 0.005);
    EXPECT_EQ(rig.uc().ScaleWidth(), 76); // 1136.36 twips = 75.76 pixels
    // 284.09 twips are 18.94 pixels, which round to 19.
    EXPECT_EQ(rig.uc().ScaleHeight(), 19);
}

TEST(SkinnedLook, ScreenShowsOnlyNonKeyPixelsOfTheSkin) {
    SkinRig rig;
    // The high byte is alpha, so every pixel is opaque and only the key colour can make one
    // disappear.
    std::vector<std::uint32_t> argb(80 * 24, 0xFF000000u | kRed);
    argb[0] = 0xFF000000u | kBlueRgb; // top-left in TransparentColor
    rig.button.SetSkinUp(fakes::MakeArgbPicture(PictureKind::Bitmap, 80, 24, argb));
    const fakes::Image view = rig.uc().ScreenView(0x123456);
    EXPECT_EQ(view.at(0, 0), 0x123456u);
    EXPECT_EQ(view.at(1, 0), kRed);
    EXPECT_EQ(rig.uc().MaskColor(), rig.button.TransparentColor());
}

TEST(SkinnedLook, ResizeWhileDrawingRunsANestedRedraw) {
    SkinRig rig;
    const PictureRef up = fakes::MakeSolidPicture(40, 20, kRed);
    const PictureRef over = fakes::MakeSolidPicture(60, 30, kGreen);
    rig.button.SetSkinOver(over);
    int resizes = 0;
    // Counts the size changes the host reports, which reveals the nested redraws without looking
    // inside RedrawButton.
    rig.button.Events().Resize = [&] { ++resizes; };
    ButtonExPeer::LastHoverEvent(rig.button) = HoverEvent::None;
    // Going from 80 by 24 to 40 by 20 changes both dimensions, hence two events.
    rig.button.SetSkinUp(up); // redraws Up: the size change redraws Up nested
    EXPECT_EQ(rig.uc().ScaleWidth(), 40);
    EXPECT_EQ(rig.uc().ScaleHeight(), 20);
    EXPECT_EQ(resizes, 2); // width, then height

    // Drawing Over with a skin of another size: the width change redraws Up nested, which
    // puts SkinUp and its size back and leaves CurrentState Up; the outer drawing then
    // takes its height from SkinUp and carries on over that look.
    resizes = 0;
    rig.Draw(ButtonState::Over);
    // The height causes no event, as it is 20 pixels before, during and after the nested redraw.
    EXPECT_EQ(resizes, 2); // to 60 pixels, and back to 40 inside the nested redraw
    EXPECT_EQ(rig.uc().Picture(), up);
    EXPECT_EQ(rig.current_state(), ButtonState::Up);
    EXPECT_EQ(rig.uc().ScaleWidth(), 40);
    EXPECT_EQ(rig.uc().ScaleHeight(), 20);
    // The last width request is the nested redraw's, 40 pixels wide; the outer drawing asks for no
    // further width after it returns.
    EXPECT_FLOAT_EQ(rig.uc().WidthRequests().back(),
                    static_cast<float>(up->WidthHimetric()) / 1.76f);
}

TEST(SkinnedLook, FramedAgainAfterAppearanceChanges) {
    SkinRig rig;
    // Same size as the control, so the fixed sample points of ExpectRings still fit after the
    // change of look.
    rig.button.SetSkinUp(fakes::MakeSolidPicture(80, 24, kRed));
    ASSERT_EQ(rig.uc().BackStyle(), 0);
    // The setter redraws by itself; no Draw call follows, and the skin has to be gone from the
    // control afterwards.
    rig.button.SetAppearance(1);
    EXPECT_EQ(rig.uc().BackStyle(), 1);
    EXPECT_EQ(rig.uc().Picture(), nullptr);
    ExpectRings(rig.button, RingsOf(Kind::Raised));
}

} // namespace
} // namespace vellumo::testing

// Pointer, keyboard and focus handling, as sequences of host notifications in, and the
// drawn state, redraws and events out.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "tests/buttonex/fixture.h"

namespace vellumo {
namespace {

using testing::Rig;

// Formats a pointer event as "Name Button Shift X Y".
std::string PointerEvent(const char* name, std::int16_t button, std::int16_t shift, float x,
                         float y) {
    // std::to_string writes six decimals, so 157.5 comes as "157.500000" and 150 as "150.000000".
    // Trailing zeros go first, then a point left at the end. The point stops the trimming, so 150
    // does not shrink to 15, and 0 stays "0".
    auto num = [](float v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') {
            s.pop_back();
        }
        return s;
    };
    return std::string(name) + " " + std::to_string(button) + " " + std::to_string(shift) + " " +
           num(x) + " " + num(y);
}

// A button on the in-memory host whose events are written down in order.
struct InputRig : Rig {
    // Holds the events since the last clear, arguments included, so a step can check which events
    // came, in which order and with which values.
    std::vector<std::string> events;

    InputRig() : Rig(61, 53) {
        // The handlers capture this rig by pointer, so it must not be copied or moved. A test may
        // put its own handler in place of one of them, and that event then no longer reaches the
        // list.
        ButtonExEvents& e = button.Events();
        e.Click = [this] { events.push_back("Click"); };
        e.KeyDown = [this](std::int16_t& k, std::int16_t& s) {
            events.push_back("KeyDown " + std::to_string(k) + " " + std::to_string(s));
        };
        e.KeyUp = [this](std::int16_t& k, std::int16_t& s) {
            events.push_back("KeyUp " + std::to_string(k) + " " + std::to_string(s));
        };
        e.KeyPress = [this](std::int16_t& k) { events.push_back("KeyPress " + std::to_string(k)); };
        e.MouseDown = [this](std::int16_t& b, std::int16_t& s, float& x, float& y) {
            events.push_back(PointerEvent("MouseDown", b, s, x, y));
        };
        e.MouseUp = [this](std::int16_t& b, std::int16_t& s, float& x, float& y) {
            events.push_back(PointerEvent("MouseUp", b, s, x, y));
        };
        e.MouseMove = [this](std::int16_t& b, std::int16_t& s, float& x, float& y) {
            events.push_back(PointerEvent("MouseMove", b, s, x, y));
        };
        e.MouseEnter = [this] { events.push_back("MouseEnter"); };
        e.MouseExit = [this] { events.push_back("MouseExit"); };
    }

    // The entry point the host itself uses, so a test's direct call takes the same path as a host
    // notification.
    ControlNotifications& sink() { return *host.Notifications(); }
    fakes::MemoryTimer& timer() { return host.TimerNamed("Timer1"); }
};

// Send turns each value into host calls. Pointer, key, click and focus inputs go straight to the
// button's sink, while Tick, DefaultOn and DefaultOff act on the fake container or timer, which
// then reach the button by themselves.
enum class In {
    Move,
    Press,
    Release,
    Tick, // cursor at (x, y) in screen pixels, then one tick of Timer1 if it is armed
    Click,
    AccessKey,
    KeyDown,
    KeyPress,
    KeyUp,
    GotFocus,
    LostFocus,
    DefaultOn,  // the container starts showing the control as its default button
    DefaultOff, // and stops
    AmbientOtherCase,
};

// The tables fill this by position, so the order of the fields matters. {In::Press, 1, 12, 5, 1,
// D, true, {"MouseDown 1 0 180 75"}, D} presses button 1 at pixel (12, 5) and expects one redraw,
// Down drawn, the timer armed, one event in twips and Value at Down.
struct Step {
    In in;
    std::int16_t button = 0; // pointer button, or the key for key input
    float x = 0, y = 0;
    // After the step:
    int redraws = 0;
    // The look drawn last, which is not the same as Value: a push button that has been released
    // shows Up while Value stays Down.
    std::int32_t state = ButtonState::Up; // CurrentState
    bool armed = false;                   // Timer1 enabled
    std::vector<std::string> events;
    std::int32_t value = -1; // Value; -1 not checked
    int cue = 0;             // FocusCue: 1 True, -1 False, 0 not checked
};

struct Scenario {
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters, digits and underscores.
    std::string name;
    std::int32_t style = 0;
    bool user_mode = true;
    // Run in order on one button. The drawn state, timer, Value and hover memory carry over, so
    // inserting or removing a step can change what the later ones should expect.
    std::vector<Step> steps;
};

class InputSequence : public ::testing::TestWithParam<Scenario> {};

void Send(InputRig& rig, const Step& s) {
    // The notifications take their arguments by reference and the step is constant, so local
    // copies are passed. Anything written to them is dropped after the step.
    std::int16_t button = s.button;
    std::int16_t shift = 0;
    float x = s.x;
    float y = s.y;
    switch (s.in) {
    case In::Move:
        rig.sink().OnMouseMove(button, shift, x, y);
        break;
    case In::Press:
        rig.sink().OnMouseDown(button, shift, x, y);
        break;
    case In::Release:
        rig.sink().OnMouseUp(button, shift, x, y);
        break;
    case In::Tick:
        // These are screen pixels, while the pointer notifications carry the control's own. The
        // scenarios leave the client origin alone, and there the two agree: (61, 53) still counts
        // as inside and (62, 10) as outside.
        rig.host.ContainerImpl().SetCursorPos(
            Point{static_cast<std::int32_t>(s.x), static_cast<std::int32_t>(s.y)});
        // The result is ignored because ticking a disarmed timer is a valid step, one that must
        // change nothing.
        rig.timer().Tick();
        break;
    case In::Click:
        rig.sink().OnClick();
        break;
    case In::AccessKey:
        rig.sink().OnAccessKeyPress(s.button);
        break;
    case In::KeyDown:
        rig.sink().OnKeyDown(button, shift);
        break;
    case In::KeyPress:
        rig.sink().OnKeyPress(button);
        break;
    case In::KeyUp:
        rig.sink().OnKeyUp(button, shift);
        break;
    case In::GotFocus:
        rig.sink().OnGotFocus();
        break;
    case In::LostFocus:
        rig.sink().OnLostFocus();
        break;
    case In::DefaultOn:
        rig.host.ContainerImpl().SetDisplayAsDefault(true);
        break;
    case In::DefaultOff:
        rig.host.ContainerImpl().SetDisplayAsDefault(false);
        break;
    case In::AmbientOtherCase:
        // The ambient value is changed first, then announced by hand under a lower-case name. The
        // value is now true, yet the step expects no redraw and a cue that is still False, which
        // shows that the name did not match.
        rig.host.ContainerImpl().SetDisplayAsDefault(true, false);
        rig.sink().OnAmbientChanged("displayasdefault");
        break;
    }
}

TEST_P(InputSequence, LooksAndEventsFollowTheInput) {
    const Scenario& sc = GetParam();
    InputRig rig; // 61 x 53 pixels, 15 twips per pixel
    // Style and run mode are set before the first redraw, and that redraw gives each scenario the
    // same starting point, Up. If it is not reached the test stops, as the step expectations would
    // mean nothing.
    rig.button.SetStyle(sc.style);
    rig.host.ContainerImpl().SetUserMode(sc.user_mode);
    rig.Redraw(ButtonState::Up);
    ASSERT_EQ(rig.current_state(), ButtonState::Up);

    for (std::size_t i = 0; i < sc.steps.size(); ++i) {
        const Step& s = sc.steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1));
        // Both logs are emptied before each step, so the redraw count and the events belong to
        // that step alone. The count is exact: an extra redraw fails as surely as a missing one.
        rig.host.ClearLog();
        rig.events.clear();
        Send(rig, s);
        EXPECT_EQ(rig.redraws(), s.redraws);
        EXPECT_EQ(rig.current_state(), s.state);
        EXPECT_EQ(rig.timer().Enabled(), s.armed);
        EXPECT_EQ(rig.events, s.events);
        // Checked only where the table gives a value, since -1 stands for no expectation. The cue
        // below follows the same idea with 0.
        if (s.value >= 0) {
            EXPECT_EQ(rig.button.Value(), s.value);
        }
        if (s.cue != 0) {
            EXPECT_EQ(rig.focus_cue(), s.cue > 0 ? kTrue : kFalse);
        }
    }
}

// These fill both the state and the value column of the tables. In the toggle scenario a latched
// Value of D turns requests for Over or Up into Down, so the state column keeps showing D until a
// second press sets Value to U.
constexpr std::int32_t D = ButtonState::Down;
constexpr std::int32_t U = ButtonState::Up;
constexpr std::int32_t O = ButtonState::Over;

// Expected coordinates are pixels times 15, so (12, 5) reads 180 75. At run time the first move
// inside raises MouseEnter and arms the timer without drawing, the second draws Over, and further
// moves find Over already drawn. A tick with the cursor outside disarms the timer, raises
// MouseExit and draws Up, after which a move inside counts as a new visit. At design time the
// timer stays off and the first move draws Over at once.
INSTANTIATE_TEST_SUITE_P(
    Sequences, InputSequence,
    ::testing::Values(
        Scenario{"TypicalRunTimeClick",
                 0,
                 true,
                 {
                     // The first move only arms the exit poll.
                     {In::Move, 0, 10, 5, 0, U, true, {"MouseEnter", "MouseMove 0 0 150 75"}},
                     {In::Move, 0, 11, 5, 1, O, true, {"MouseMove 0 0 165 75"}},
                     {In::Move, 0, 12, 5, 0, O, true, {"MouseMove 0 0 180 75"}},
                     {In::Press, 1, 12, 5, 1, D, true, {"MouseDown 1 0 180 75"}, D},
                     {In::Release, 1, 12, 5, 1, U, true, {"MouseUp 1 0 180 75"}, D},
                     {In::Click, 0, 0, 0, 0, U, true, {"Click"}},
                     {In::Move, 0, 12, 6, 1, O, true, {"MouseMove 0 0 180 90"}},
                     {In::Tick, 0, 30, 30, 0, O, true, {}},
                     {In::Tick, 0, 100, 30, 1, U, false, {"MouseExit"}},
                     {In::Tick, 0, 100, 30, 0, U, false, {}},
                     // Back in: one MouseEnter per visit.
                     {In::Move, 0, 20, 20, 0, U, true, {"MouseEnter", "MouseMove 0 0 300 300"}},
                     {In::Move, 0, 21, 20, 1, O, true, {"MouseMove 0 0 315 300"}},
                 }},
        Scenario{"ToggleLatchesAndUnlatches",
                 1,
                 true,
                 {
                     {In::Move, 0, 10, 5, 0, U, true, {"MouseEnter", "MouseMove 0 0 150 75"}},
                     {In::Move, 0, 11, 5, 1, O, true, {"MouseMove 0 0 165 75"}},
                     {In::Press, 1, 11, 5, 1, D, true, {"MouseDown 1 0 165 75"}, D},
                     {In::Release, 1, 11, 5, 1, D, true, {"MouseUp 1 0 165 75"}, D},
                     // Latched: every move asks for Over and draws Down again.
                     {In::Move, 0, 12, 5, 1, D, true, {"MouseMove 0 0 180 75"}},
                     {In::Move, 0, 13, 5, 1, D, true, {"MouseMove 0 0 195 75"}},
                     {In::Tick, 0, 100, 5, 1, D, false, {"MouseExit"}},
                     {In::Move, 0, 13, 5, 0, D, true, {"MouseEnter", "MouseMove 0 0 195 75"}},
                     {In::Move, 0, 14, 5, 1, D, true, {"MouseMove 0 0 210 75"}},
                     {In::Press, 1, 14, 5, 1, U, true, {"MouseDown 1 0 210 75"}, U},
                     {In::Release, 1, 14, 5, 1, U, true, {"MouseUp 1 0 210 75"}, U},
                     {In::Move, 0, 15, 5, 1, O, true, {"MouseMove 0 0 225 75"}},
                 }},
        Scenario{"PressDragOutAndBack",
                 0,
                 true,
                 {
                     {In::Move, 0, 10, 5, 0, U, true, {"MouseEnter", "MouseMove 0 0 150 75"}},
                     {In::Move, 0, 11, 5, 1, O, true, {"MouseMove 0 0 165 75"}},
                     {In::Press, 1, 11, 5, 1, D, true, {"MouseDown 1 0 165 75"}, D},
                     // Outside: no events, and Down is already drawn.
                     {In::Move, 1, 100, 5, 0, D, true, {}},
                     {In::Tick, 0, 100, 5, 1, U, false, {"MouseExit"}},
                     {In::Move, 1, 101, 5, 0, U, true, {}},
                     // Down requests are dropped while the pointer is out.
                     {In::Move, 1, 102, 5, 0, U, true, {}},
                     {In::Tick, 0, 102, 5, 0, U, false, {}},
                     {In::Move, 1, 30, 5, 0, U, true, {"MouseEnter", "MouseMove 1 0 450 75"}},
                     {In::Move, 1, 31, 5, 1, D, true, {"MouseMove 1 0 465 75"}},
                     {In::Move, 1, 100, 5, 0, D, true, {}},
                     // Released outside: Up, with the outside coordinates.
                     {In::Release, 1, 100, 5, 1, U, true, {"MouseUp 1 0 1500 75"}},
                 }},
        Scenario{"RightButtonChangesNothing",
                 0,
                 true,
                 {
                     {In::Press, 2, 10, 5, 0, U, false, {"MouseDown 2 0 150 75"}, U},
                     {In::Release, 2, 10, 5, 0, U, false, {"MouseUp 2 0 150 75"}, U},
                     {In::Move, 0, 10, 5, 0, U, true, {"MouseEnter", "MouseMove 0 0 150 75"}},
                     // Moves with other buttons held request nothing.
                     {In::Move, 2, 11, 5, 0, U, true, {"MouseMove 2 0 165 75"}},
                     {In::Move, 3, 12, 5, 0, U, true, {"MouseMove 3 0 180 75"}},
                 }},
        Scenario{"PressFromUpOrOverSetsValueDownInPushStyle",
                 0,
                 true,
                 {
                     {In::Press, 1, 10, 5, 1, D, false, {"MouseDown 1 0 150 75"}, D},
                     // A second press while Down is drawn sets it back to Up.
                     {In::Press, 1, 10, 5, 1, D, false, {"MouseDown 1 0 150 75"}, U},
                 }},
        Scenario{"PressTogglesFromTheDrawnStateNotFromValue",
                 0,
                 true,
                 {
                     {In::Press, 1, 10, 5, 1, D, false, {"MouseDown 1 0 150 75"}, D},
                     // Released: Up is drawn while Value stays Down.
                     {In::Release, 1, 10, 5, 1, U, false, {"MouseUp 1 0 150 75"}, D},
                     // The press looks at the drawn Up, so Value becomes Down again.
                     {In::Press, 1, 10, 5, 1, D, false, {"MouseDown 1 0 150 75"}, D},
                 }},
        Scenario{"DesignTimeNeverArmsTheTimer",
                 0,
                 false,
                 {
                     {In::Move, 0, 10, 5, 1, O, false, {"MouseEnter", "MouseMove 0 0 150 75"}},
                     {In::Move, 0, 11, 5, 0, O, false, {"MouseMove 0 0 165 75"}},
                     // Leaving: nothing, and the Over look stays.
                     {In::Move, 0, 100, 5, 0, O, false, {}},
                     {In::Tick, 0, 100, 5, 0, O, false, {}},
                     {In::Move, 1, 11, 5, 1, D, false, {"MouseMove 1 0 165 75"}},
                 }},
        Scenario{"EdgesCountAsInside",
                 0,
                 true,
                 {
                     // X = ScaleWidth and Y = ScaleHeight are still inside.
                     {In::Move, 0, 61, 53, 0, U, true, {"MouseEnter", "MouseMove 0 0 915 795"}},
                     {In::Move, 0, 0, 0, 1, O, true, {"MouseMove 0 0 0 0"}},
                     {In::Move, 0, 61.5f, 10, 0, O, true, {}},
                     {In::Move, 0, -0.5f, 10, 0, O, true, {}},
                     {In::Move, 0, 10, 53.5f, 0, O, true, {}},
                     // The poll counts x = ScaleLeft + ScaleWidth as inside too.
                     {In::Tick, 0, 61, 53, 0, O, true, {}},
                     {In::Tick, 0, 0, 0, 0, O, true, {}},
                     {In::Tick, 0, 62, 10, 1, U, false, {"MouseExit"}},
                     {In::Move, 0, 5, 5, 0, U, true, {"MouseEnter", "MouseMove 0 0 75 75"}},
                     {In::Tick, 0, 5, -1, 0, U, false, {"MouseExit"}},
                 }},
        Scenario{"FocusAndDefaultSignal",
                 0,
                 true,
                 {
                     {In::GotFocus, 0, 0, 0, 1, U, false, {}, -1, 1},
                     {In::LostFocus, 0, 0, 0, 1, U, false, {}, -1, -1},
                     {In::DefaultOn, 0, 0, 0, 1, U, false, {}, -1, 1},
                     {In::GotFocus, 0, 0, 0, 1, U, false, {}, -1, 1},
                     // Losing the default signal clears the cue though the focus stays.
                     {In::DefaultOff, 0, 0, 0, 1, U, false, {}, -1, -1},
                     {In::LostFocus, 0, 0, 0, 1, U, false, {}, -1, -1},
                     // The name is compared with its case.
                     {In::AmbientOtherCase, 0, 0, 0, 0, U, false, {}, -1, -1},
                 }},
        Scenario{"KeysAndClicks",
                 0,
                 true,
                 {
                     {In::AccessKey, 'B', 0, 0, 0, U, false, {"Click"}},
                     {In::Click, 0, 0, 0, 0, U, false, {"Click"}},
                     // Space and Enter only raise the key events.
                     {In::KeyDown, 32, 0, 0, 0, U, false, {"KeyDown 32 0"}},
                     {In::KeyPress, 32, 0, 0, 0, U, false, {"KeyPress 32"}},
                     {In::KeyUp, 32, 0, 0, 0, U, false, {"KeyUp 32 0"}},
                     {In::KeyDown, 13, 0, 0, 0, U, false, {"KeyDown 13 0"}},
                     {In::KeyPress, 13, 0, 0, 0, U, false, {"KeyPress 13"}},
                     {In::KeyUp, 13, 0, 0, 0, U, false, {"KeyUp 13 0"}},
                 }}),
    [](const auto& info) { return info.param.name; });

struct TwipsCase {
    std::string name;
    // The two axes have separate factors. HighDensity gives 12 and 7.5, so pixel (10, 4) must
    // become (120, 30); with the factors swapped it would be (75, 48).
    float twips_x, twips_y;
    // Has to lie within the 61 x 53 button, because a move outside it raises no event and the test
    // waits for three.
    float x, y;
    // The products are exact in a float, for example 10.5 x 15 = 157.5 and 0.25 x 15 = 3.75, which
    // is why the test can compare without a tolerance.
    float expected_x, expected_y;
};

class PointerTwips : public ::testing::TestWithParam<TwipsCase> {};

TEST_P(PointerTwips, EveryPointerEventReportsTwips) {
    const TwipsCase& c = GetParam();
    InputRig rig;
    // Replaces the default of 15 twips per pixel after the button was created, so the button has
    // to ask for the factors when the event arrives.
    rig.host.ContainerImpl().SetTwipsPerPixel(c.twips_x, c.twips_y);
    std::vector<std::pair<float, float>> seen;
    // One handler stands in for the rig's own on three events, so their coordinates end up in a
    // single list and can be held to the same expectation.
    auto record = [&](std::int16_t&, std::int16_t&, float& x, float& y) {
        seen.emplace_back(x, y);
    };
    rig.button.Events().MouseDown = record;
    rig.button.Events().MouseMove = record;
    rig.button.Events().MouseUp = record;
    std::int16_t button = 1;
    std::int16_t shift = 0;
    float x = c.x;
    float y = c.y;
    // The same x and y go through three notifications in a row. If one of them converted the
    // variables in place, the next would convert them again, taking 10 to 150 and then to 2250.
    rig.sink().OnMouseDown(button, shift, x, y);
    rig.sink().OnMouseMove(button, shift, x, y);
    rig.sink().OnMouseUp(button, shift, x, y);
    // Must hold before the loop, which would otherwise pass on an empty list.
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [sx, sy] : seen) {
        EXPECT_EQ(sx, c.expected_x);
        EXPECT_EQ(sy, c.expected_y);
    }
    EXPECT_EQ(x, c.x) << "the host's own variables stay in pixels";
    EXPECT_EQ(y, c.y);
}

INSTANTIATE_TEST_SUITE_P(Scales, PointerTwips,
                         ::testing::Values(TwipsCase{"Standard", 15, 15, 10, 5, 150, 75},
                                           TwipsCase{"Fraction", 15, 15, 10.5f, 0.25f, 157.5f,
                                                     3.75f},
                                           TwipsCase{"HighDensity", 12, 7.5f, 10, 4, 120, 30},
                                           TwipsCase{"Origin", 15, 15, 0, 0, 0, 0}),
                         [](const auto& info) { return info.param.name; });

// The poll disarms before MouseExit and redraws only after the container's handler.
TEST(ExitPoll, DisarmsFirstAndRedrawsAfterTheHandler) {
    InputRig rig;
    std::int16_t button = 0;
    std::int16_t shift = 0;
    float x = 10;
    float y = 10;
    // Two moves are needed: the first only raises MouseEnter and arms the timer, the second draws
    // the Over look that the exit has to undo.
    rig.sink().OnMouseMove(button, shift, x, y);
    rig.sink().OnMouseMove(button, shift, x, y);
    ASSERT_EQ(rig.current_state(), ButtonState::Over);
    // Both variables start at values the test does not expect, so the checks fail if MouseExit is
    // never raised.
    bool armed_in_handler = true;
    std::int32_t state_in_handler = -1;
    rig.button.Events().MouseExit = [&] {
        armed_in_handler = rig.timer().Enabled();
        state_in_handler = rig.current_state();
    };
    rig.host.ContainerImpl().SetCursorPos({200, 200});
    // Asserted because Tick reports whether the timer fired; without a tick the checks after it
    // would say nothing about the poll.
    ASSERT_TRUE(rig.timer().Tick());
    EXPECT_FALSE(armed_in_handler);
    // Inside the handler the timer is already off but the old look is still there. Up appears only
    // after the handler has returned, so a handler that reads the state sees the look the pointer
    // has just left.
    EXPECT_EQ(state_in_handler, ButtonState::Over);
    EXPECT_EQ(rig.current_state(), ButtonState::Up);
}

// The cursor is converted to the control's client pixels before the comparison.
TEST(ExitPoll, ComparesInClientPixels) {
    InputRig rig;
    // Places the control's client area at screen (300, 200), so it covers 300 to 361 across and
    // 200 to 253 down, both ends included.
    rig.host.ContainerImpl().SetClientOrigin({300, 200});
    std::int16_t button = 0;
    std::int16_t shift = 0;
    float x = 10;
    float y = 10;
    // One move is enough here, since the test follows the timer and not the look. Its coordinates
    // are already in client pixels and are not affected by the origin.
    rig.sink().OnMouseMove(button, shift, x, y);
    // In client pixels these are (0, 0), (61, 53) and (30, 20): both extreme corners and a point
    // between them. Compared without conversion, 300 would lie beyond the width of 61, and the
    // first tick would end the visit.
    const Point inside_screen[] = {{300, 200}, {361, 253}, {330, 220}};
    for (const Point p : inside_screen) {
        rig.host.ContainerImpl().SetCursorPos(p);
        rig.timer().Tick();
        EXPECT_TRUE(rig.timer().Enabled()) << p.x << ", " << p.y;
    }
    // Becomes (-1, 20), a single pixel beyond the left edge and level with the button, so only the
    // horizontal test can end the visit.
    rig.host.ContainerImpl().SetCursorPos({299, 220});
    rig.timer().Tick();
    EXPECT_FALSE(rig.timer().Enabled());
}

TEST(ExitPoll, TimerTicksEveryMillisecondAndStartsDisarmed) {
    InputRig rig;
    EXPECT_EQ(rig.timer().Interval(), 1);
    // No pointer move has been sent yet. The first one inside the button at run time is what arms
    // the timer.
    EXPECT_FALSE(rig.timer().Enabled());
}

TEST(PointerMove, UnreadableRunModeCountsAsDesignTime) {
    InputRig rig;
    // Makes reading the run mode fail. The error must stay inside the move handling, since nothing
    // here catches it.
    rig.host.ContainerImpl().SetUserModeThrows(true);
    std::int16_t button = 0;
    std::int16_t shift = 0;
    float x = 10;
    float y = 10;
    rig.sink().OnMouseMove(button, shift, x, y);
    EXPECT_FALSE(rig.timer().Enabled());
    // Tells the two modes apart: after one move a running button would still show Up with its
    // timer armed, while at design time Over is drawn at once and nothing polls for the exit.
    EXPECT_EQ(rig.current_state(), ButtonState::Over);
}

} // namespace
} // namespace vellumo

namespace vellumo {
namespace {

// The cue shows as the default border on the outermost pixels of the raised Up look.
TEST(DefaultSignal, LosingItRemovesTheDrawnCueWhileTheFocusStays) {
    InputRig rig;
    const gdi::COLORREF border = gdi::GetSysColor(gdi::COLOR_WINDOWFRAME);
    // Taking the focus sets the cue and redraws, so the pixel can be read without a redraw of its
    // own.
    rig.sink().OnGotFocus();
    EXPECT_EQ(rig.Pixel(0, 0), border);
    // No loss of focus is sent, so the change of the default signal alone has to clear the cue and
    // draw again.
    rig.host.ContainerImpl().SetDisplayAsDefault(false);
    EXPECT_NE(rig.Pixel(0, 0), border);
    // Names the colour that must take the border's place, so a pixel left blank or drawn in some
    // third colour fails as well.
    EXPECT_EQ(rig.Pixel(0, 0), gdi::GetSysColor(gdi::COLOR_3DLIGHT)) << "the raised edge alone";
    // The signal coming back is enough to restore the border, with no new focus notification.
    rig.host.ContainerImpl().SetDisplayAsDefault(true);
    EXPECT_EQ(rig.Pixel(0, 0), border);
}

} // namespace
} // namespace vellumo

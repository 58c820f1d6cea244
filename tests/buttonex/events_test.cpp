// The by-name dispatcher, hover de-duplication, argument handling, the drag-and-drop
// pass-through, OLEDrag and control arrays.
#include "tests/buttonex/fixture.h"

namespace vellumo::testing {
namespace {

struct Recorder {
    std::vector<std::string> events;
    // The handlers keep a pointer to this recorder, so it must stay at its address for as long as
    // the button can raise events. Only names are written down; the arguments are left to other
    // tests.
    void Attach(ButtonEx& b) {
        auto& e = b.Events();
        e.Click = [this] { events.emplace_back("Click"); };
        e.MouseEnter = [this] { events.emplace_back("MouseEnter"); };
        e.MouseExit = [this] { events.emplace_back("MouseExit"); };
        e.Resize = [this] { events.emplace_back("Resize"); };
        e.KeyDown = [this](std::int16_t&, std::int16_t&) { events.emplace_back("KeyDown"); };
        e.KeyUp = [this](std::int16_t&, std::int16_t&) { events.emplace_back("KeyUp"); };
        e.KeyPress = [this](std::int16_t&) { events.emplace_back("KeyPress"); };
        e.MouseDown = [this](std::int16_t&, std::int16_t&, float&, float&) {
            events.emplace_back("MouseDown");
        };
        e.MouseMove = [this](std::int16_t&, std::int16_t&, float&, float&) {
            events.emplace_back("MouseMove");
        };
        e.MouseUp = [this](std::int16_t&, std::int16_t&, float&, float&) {
            events.emplace_back("MouseUp");
        };
    }
};

// Takes the list by value, so constant rows can be passed and the dispatcher works on a vector of
// its own. Tests that look at the list after the call use the peer directly instead.
Variant Raise(ButtonEx& b, const std::string& name, std::vector<Variant> args = {}) {
    return ButtonExPeer::RaiseNamedEvent(b, name, args);
}

TEST(ButtonExEvents, NamesMatchExactlyAndAlwaysReturnEmpty) {
    const std::vector<Variant> four{std::int16_t{1}, std::int16_t{0}, 1.0f, 2.0f};
    struct Row {
        const char* name;
        std::vector<Variant> args;
        const char* raised; // "" for nothing
    };
    // The near misses pin down the comparison: another case, a trailing space, an empty name and
    // an unknown name all raise nothing and give no error. MouseEnter and MouseExit are absent
    // because they also depend on the previous hover event, which the next test covers.
    const Row rows[] = {
        {"Click", {}, "Click"},
        {"click", {}, ""},
        {"CLICK", {}, ""},
        {"KeyDown", {std::int16_t{13}, std::int16_t{0}}, "KeyDown"},
        {"KeyUp", {std::int16_t{13}, std::int16_t{0}}, "KeyUp"},
        {"KeyPress", {std::int16_t{65}}, "KeyPress"},
        {"MouseDown", four, "MouseDown"},
        {"MouseMove", four, "MouseMove"},
        {"MouseUp", four, "MouseUp"},
        {"Resize", {}, "Resize"},
        {"resize", {}, ""},
        {"DblClick", {}, ""},
        {"", {}, ""},
        {"Click ", {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new button and recorder for each row, so that no event of an earlier row can be
        // counted here.
        Rig rig;
        Recorder rec;
        rec.Attach(rig.button);
        const Variant result = Raise(rig.button, row.name, row.args);
        // An empty Variant holds monostate. It is expected for raised and ignored names alike, so
        // a caller cannot tell from the result whether anything was raised.
        EXPECT_TRUE(std::holds_alternative<std::monostate>(result));
        if (*row.raised == '\0') {
            EXPECT_TRUE(rec.events.empty());
        } else {
            // Comparing the whole list also proves that the event was raised once and that no
            // other came with it.
            EXPECT_EQ(rec.events, std::vector<std::string>{row.raised});
        }
    }
}

TEST(ButtonExEvents, HoverEventsAlternate) {
    struct Row {
        std::vector<std::string> requests;
        std::vector<std::string> raised;
        HoverEvent last;
    };
    // A request is dropped when it names the hover event raised last. In the third row the
    // requests Exit, Exit, Enter, Enter, Exit lose their second and fourth entries, leaving three.
    // With None stored at first, either name gets through.
    const Row rows[] = {
        {{"MouseEnter", "MouseEnter"}, {"MouseEnter"}, HoverEvent::MouseEnter},
        {{"MouseExit"}, {"MouseExit"}, HoverEvent::MouseExit}, // raised before any hover
        {{"MouseExit", "MouseExit", "MouseEnter", "MouseEnter", "MouseExit"},
         {"MouseExit", "MouseEnter", "MouseExit"},
         HoverEvent::MouseExit},
        {{"mouseenter"}, {}, HoverEvent::None}, // not a hover name: nothing stored
    };
    for (const Row& row : rows) {
        Rig rig;
        Recorder rec;
        rec.Attach(rig.button);
        for (const auto& name : row.requests) {
            Raise(rig.button, name);
        }
        EXPECT_EQ(rec.events, row.raised);
        EXPECT_EQ(ButtonExPeer::LastHoverEvent(rig.button), row.last);
    }
}

TEST(ButtonExEvents, HoverNameIsStoredAfterTheHandler) {
    Rig rig;
    // Starts at a value the handler is not expected to see, so the check for None below fails if
    // the handler never runs.
    HoverEvent seen_inside = HoverEvent::MouseExit;
    std::vector<std::string> raised;
    rig.button.Events().MouseEnter = [&] {
        seen_inside = ButtonExPeer::LastHoverEvent(rig.button);
        raised.emplace_back("MouseEnter");
        // The stored name is still None here, so the nested MouseExit is raised and stored first.
        // When this handler returns, the outer call stores MouseEnter over it, although MouseExit
        // was the last event raised.
        Raise(rig.button, "MouseExit"); // nested request from the handler
    };
    rig.button.Events().MouseExit = [&] { raised.emplace_back("MouseExit"); };
    Raise(rig.button, "MouseEnter");
    EXPECT_EQ(seen_inside, HoverEvent::None);
    EXPECT_EQ(raised, (std::vector<std::string>{"MouseEnter", "MouseExit"}));
    EXPECT_EQ(ButtonExPeer::LastHoverEvent(rig.button), HoverEvent::MouseEnter); // outer one wins
}

TEST(ButtonExEvents, ArgumentsAreFreshLocalsAndWritesAreDiscarded) {
    Rig rig;
    std::int16_t seen_button = 0;
    float seen_x = 0;
    rig.button.Events().MouseMove = [&](std::int16_t& button, std::int16_t& shift, float& x,
                                        float& y) {
        seen_button = button;
        seen_x = x;
        button = 9;
        shift = 9;
        x = -1;
        y = -1;
    };
    rig.button.Events().KeyPress = [](std::int16_t& key_ascii) { key_ascii = 0; };
    // The Int32 entries do not have the handler's parameter types: 1 has to arrive as a 16-bit
    // button and 150 as a float x. The handler's writes go to those converted values and not to
    // this list.
    std::vector<Variant> args{std::int32_t{1}, std::int16_t{2}, std::int32_t{150}, 75.5f};
    const std::vector<Variant> copy = args;
    ButtonExPeer::RaiseNamedEvent(rig.button, "MouseMove", args);
    EXPECT_EQ(seen_button, 1);
    EXPECT_FLOAT_EQ(seen_x, 150);
    // Variants are equal only if they hold the same type and value, so this also shows that no
    // entry was replaced by its converted form.
    EXPECT_EQ(args, copy);
    std::vector<Variant> key{std::int16_t{65}};
    ButtonExPeer::RaiseNamedEvent(rig.button, "KeyPress", key);
    EXPECT_EQ(key[0], Variant{std::int16_t{65}});
}

TEST(ButtonExEvents, BadArgumentsAreErrorsNotCrashes) {
    Rig rig;
    // No handler is attached in this test, so the arguments are converted and checked even when
    // nobody listens.
    std::vector<Variant> text{std::string("x"), std::int16_t{0}};
    EXPECT_THROW(ButtonExPeer::RaiseNamedEvent(rig.button, "KeyDown", text), Error);
    // 70000 does not fit the 16-bit key code, whose largest value is 32767; it must be refused and
    // not wrapped.
    std::vector<Variant> huge{std::int32_t{70000}};
    EXPECT_THROW(ButtonExPeer::RaiseNamedEvent(rig.button, "KeyPress", huge), Error);
    // MouseDown takes four arguments and gets one. A missing argument surfaces as
    // std::out_of_range, unlike the conversion failures above, which surface as Error.
    std::vector<Variant> short_list{std::int16_t{1}};
    EXPECT_THROW(ButtonExPeer::RaiseNamedEvent(rig.button, "MouseDown", short_list),
                 std::out_of_range);
}

TEST(ButtonExEvents, ResizeNotificationRedrawsUpThenRaisesResize) {
    Rig rig;
    // Starts from Over so that finding Up inside the handler proves the redraw came before the
    // event. The -1 below is no state, so a handler that never runs fails the test too.
    rig.button.SetValue(ButtonState::Over);
    std::int32_t state_in_handler = -1;
    rig.button.Events().Resize = [&] { state_in_handler = rig.current_state(); };
    rig.uc().SetWidthTwips(1500);
    EXPECT_EQ(state_in_handler, ButtonState::Up);
}

// An empty data object is enough, since the handlers here never look inside it.
class NoData : public DataObject {};

// These events work the other way round from the named ones: the handler's writes must reach the
// host's own variables. Each handler writes a different number, so a notification passed to the
// wrong event shows up.
TEST(ButtonExEvents, DragAndDropWritesReachTheHost) {
    Rig rig;
    NoData data;
    ButtonExEvents& e = rig.button.Events();
    e.OLECompleteDrag = [](std::int32_t& effect) { effect = 11; };
    e.OLEDragDrop = [](DataObject&, std::int32_t& effect, std::int16_t& button, std::int16_t& shift,
                       float& x, float& y) {
        effect = 12;
        button = 2;
        shift = 3;
        x = 4;
        y = 5;
    };
    e.OLEGiveFeedback = [](std::int32_t& effect, Boolean& cursors) {
        effect = 13;
        cursors = kFalse;
    };
    e.OLESetData = [](DataObject&, std::int16_t& format) { format = 14; };
    e.OLEStartDrag = [](DataObject&, std::int32_t& allowed) { allowed = 15; };

    ControlNotifications& sink = *rig.host.Notifications();
    std::int32_t effect = 0;
    sink.OnOLECompleteDrag(effect);
    EXPECT_EQ(effect, 11);
    std::int16_t button = 1, shift = 0;
    float x = 10, y = 5;
    sink.OnOLEDragDrop(data, effect, button, shift, x, y);
    EXPECT_EQ(effect, 12);
    EXPECT_EQ(button, 2);
    EXPECT_EQ(shift, 3);
    EXPECT_FLOAT_EQ(x, 4);
    EXPECT_FLOAT_EQ(y, 5);
    Boolean cursors = kTrue;
    sink.OnOLEGiveFeedback(effect, cursors);
    EXPECT_EQ(effect, 13);
    EXPECT_EQ(cursors, kFalse);
    std::int16_t format = 0;
    sink.OnOLESetData(data, format);
    EXPECT_EQ(format, 14);
    std::int32_t allowed = 0;
    sink.OnOLEStartDrag(data, allowed);
    EXPECT_EQ(allowed, 15);
}

TEST(ButtonExEvents, DragOverRedrawsFromTheStateLeftByTheHandler) {
    struct Row {
        std::int16_t state_in;
        std::int16_t handler_sets; // -1: handler leaves State alone
        std::int32_t drawn;        // CurrentState afterwards
        bool redrawn;
    };
    // The state is read once the handler has returned: 0 draws Over, 1 draws Up, anything else
    // draws nothing. In the fourth row the host sends 2, the handler writes 0 and the button draws
    // Over; in the fifth a 0 changed to 2 leaves Down in place. An unknown 7 is ignored.
    const Row rows[] = {
        {0, -1, ButtonState::Over, true},  // entering
        {1, -1, ButtonState::Up, true},    // leaving
        {2, -1, ButtonState::Down, false}, // moving over: nothing
        {2, 0, ButtonState::Over, true},   // read after the handler
        {0, 2, ButtonState::Down, false},  {7, -1, ButtonState::Down, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state_in);
        Rig rig;
        rig.button.SetValue(ButtonState::Down); // a state that neither redraw would give
        // Cleared after SetValue so that only redraws caused by the notification are counted.
        rig.host.ClearLog();
        NoData data;
        std::int32_t seen_state_drawn = -1;
        rig.button.Events().OLEDragOver = [&](DataObject&, std::int32_t& effect, std::int16_t&,
                                              std::int16_t&, float& x, float&,
                                              std::int16_t& state) {
            seen_state_drawn = rig.current_state();
            EXPECT_FLOAT_EQ(x, 10); // pixels, as the host gives them
            effect = 1;
            if (row.handler_sets >= 0) {
                state = row.handler_sets;
            }
        };
        std::int32_t effect = 0;
        std::int16_t button = 0, shift = 0, state = row.state_in;
        float x = 10, y = 5;
        rig.host.Notifications()->OnOLEDragOver(data, effect, button, shift, x, y, state);
        EXPECT_EQ(seen_state_drawn, ButtonState::Down); // the look changes after the handler
        EXPECT_EQ(effect, 1);
        EXPECT_EQ(rig.current_state(), row.drawn);
        EXPECT_EQ(rig.redraws() > 0, row.redrawn);
    }
}

TEST(ButtonExEvents, OLEDragAsksTheContainer) {
    Rig rig;
    rig.button.OLEDrag();
    EXPECT_EQ(rig.container().OLEDragCount(), 1);
}

TEST(ButtonExEvents, ControlArrayPassesTheIndexFirst) {
    MemoryControlHost host0, host1;
    ButtonEx b0(host0), b1(host1);
    auto table = std::make_shared<ButtonExArrayEvents>();
    std::vector<int> clicks;
    std::vector<std::pair<int, std::int16_t>> keys;
    // Both buttons share one table, and each is bound with its own index, which is what the
    // handlers receive ahead of the event's arguments.
    BindToArray(b0, 0, table);
    BindToArray(b1, 1, table);
    // Assigned after binding: still reached.
    table->Click = [&](int index) { clicks.push_back(index); };
    table->KeyPress = [&](int index, std::int16_t& k) { keys.emplace_back(index, k); };
    std::vector<Variant> none;
    // Button 1 is raised before button 0, so the expected order {1, 0} shows that the index comes
    // from the raising button and not from the order of binding.
    ButtonExPeer::RaiseNamedEvent(b1, "Click", none);
    ButtonExPeer::RaiseNamedEvent(b0, "Click", none);
    std::vector<Variant> key{std::int16_t{65}};
    ButtonExPeer::RaiseNamedEvent(b1, "KeyPress", key);
    EXPECT_EQ(clicks, (std::vector<int>{1, 0}));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], (std::pair<int, std::int16_t>{1, 65}));
    // Unset handlers are simply skipped.
    ButtonExPeer::RaiseNamedEvent(b0, "Resize", none);
}

TEST(ButtonExEvents, AHandlerMayReplaceItselfWhileRunning) {
    Rig rig;
    int calls = 0;
    rig.button.Events().Click = [&] {
        ++calls;
        // Assigning to the handler while it runs would destroy the function being executed, so the
        // dispatcher has to keep the running one alive until it returns. The second Raise then
        // finds no handler, and the count stays at 1.
        rig.button.Events().Click = nullptr;
    };
    Raise(rig.button, "Click");
    Raise(rig.button, "Click");
    EXPECT_EQ(calls, 1);
}

TEST(ButtonExEvents, DestroyedButtonReceivesNothing) {
    MemoryControlHost host;
    {
        // The inner scope ends the button while the host lives on. Its destruction must clear the
        // host's sink and leave the timer without a tick to deliver, or later host activity would
        // call into a dead object.
        ButtonEx b(host);
        b.Initialize();
    }
    EXPECT_EQ(host.Notifications(), nullptr);
    EXPECT_FALSE(host.TimerNamed("Timer1").Tick());
    host.UserControlImpl().SetWidthTwips(3000); // no sink: nothing to call
}

} // namespace
} // namespace vellumo::testing

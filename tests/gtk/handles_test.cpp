// The owners of main-loop sources and signal connections: what they schedule or connect
// goes when they do, and an instance that went first costs nothing but being passed
// over. GLib's warnings and criticals are fatal here, so a stale id or a disconnect on a
// finalised instance fails the test.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/gtk/handles.h"

namespace vellumo::gtk {
namespace {

class GLibFatal : public ::testing::Environment {
public:
    void SetUp() override {
        g_log_set_always_fatal(
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    }
};
[[maybe_unused]] const auto* const kFatal = ::testing::AddGlobalTestEnvironment(new GLibFatal);

// Runs the default main context until nothing is pending (idles, due timeouts).
void Drain() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Runs the default main context for about ms milliseconds.
void RunFor(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
}

gboolean CountOnce(gpointer data) {
    ++*static_cast<int*>(data);
    return G_SOURCE_REMOVE;
}
gboolean CountAlways(gpointer data) {
    ++*static_cast<int*>(data);
    return G_SOURCE_CONTINUE;
}

TEST(Source, RunsUnlessResetOrGoneFirst) {
    struct Case {
        const char* what;
        bool reset;
        bool destroy;
        int runs;
    } cases[] = {
        {"left alone", false, false, 1},
        {"reset before the loop runs", true, false, 0},
        {"its owner gone before the loop runs", false, true, 0},
    };
    for (const Case& c : cases) {
        int runs = 0;
        {
            Source source;
            source.Idle(CountOnce, &runs);
            EXPECT_TRUE(source.active()) << c.what;
            if (c.reset)
                source.reset();
            if (c.destroy) {
                Source gone = std::move(source);
            }
            Drain();
            EXPECT_EQ(runs, c.runs) << c.what;
            EXPECT_FALSE(source.active()) << c.what; // ran to its end, or never will
        }
        Drain();
        EXPECT_EQ(runs, c.runs) << c.what;
    }
}

TEST(Source, SchedulingAgainReplaces) {
    int first = 0, second = 0;
    Source source;
    source.Idle(CountOnce, &first);
    source.Timeout(1, CountOnce, &second);
    RunFor(30);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(Source, ARepeatingTimeoutStaysActiveUntilReset) {
    int runs = 0;
    Source source;
    source.Timeout(1, CountAlways, &runs);
    RunFor(30);
    EXPECT_GT(runs, 1);
    EXPECT_TRUE(source.active());
    source.reset();
    const int before = runs;
    RunFor(20);
    EXPECT_EQ(runs, before);
    EXPECT_FALSE(source.active());
}

// The idiom of the backend's callbacks: the source forgets itself first, and may be
// scheduled again from inside.
TEST(Source, ACallbackMayResetAndRescheduleItsOwnSource) {
    struct Self {
        Source source;
        int runs = 0;
        bool again = true;
        bool active_inside = true;
    } self;
    self.source.Idle(
        +[](gpointer data) {
            auto* me = static_cast<Self*>(data);
            me->source.reset();
            me->active_inside = me->source.active();
            ++me->runs;
            if (std::exchange(me->again, false))
                me->source.Idle(CountOnce, &me->runs);
            return gboolean(G_SOURCE_REMOVE);
        },
        &self);
    Drain();
    EXPECT_FALSE(self.active_inside);
    EXPECT_EQ(self.runs, 2);
    EXPECT_FALSE(self.source.active());
}

TEST(Source, MovingHandsTheSourceOver) {
    int runs = 0;
    Source a;
    a.Idle(CountOnce, &runs);
    Source b = std::move(a);
    EXPECT_FALSE(a.active());
    EXPECT_TRUE(b.active());
    Source c;
    c.Idle(CountOnce, &runs);
    c = std::move(b); // c's own idle goes
    Drain();
    EXPECT_EQ(runs, 1);
}

void Activated(GSimpleAction*, GVariant*, gpointer data) {
    ++*static_cast<int*>(data);
}

struct Action {
    Action() : action(g_simple_action_new("a", nullptr)) {}
    void Activate() const { g_action_activate(G_ACTION(action.get()), nullptr); }
    GRef<GSimpleAction> action;
};

TEST(Signals, DisconnectsWhatItConnected) {
    enum class End { Nothing, DisconnectAll, DisconnectInstance, OwnerGone };
    struct Case {
        const char* what;
        End end;
        int after; // activations counted after the end, out of one more
    } cases[] = {
        {"connected", End::Nothing, 1},
        {"disconnected all", End::DisconnectAll, 0},
        {"disconnected from the instance", End::DisconnectInstance, 0},
        {"the owner gone", End::OwnerGone, 0},
    };
    for (const Case& c : cases) {
        Action action;
        int count = 0;
        {
            Signals signals;
            EXPECT_NE(
                signals.Connect(action.action.get(), "activate", G_CALLBACK(Activated), &count), 0u)
                << c.what;
            action.Activate();
            EXPECT_EQ(count, 1) << c.what;
            if (c.end == End::DisconnectAll)
                signals.DisconnectAll();
            if (c.end == End::DisconnectInstance)
                signals.Disconnect(action.action.get());
            if (c.end != End::OwnerGone) {
                action.Activate();
                EXPECT_EQ(count, 1 + c.after) << c.what;
                continue;
            }
        }
        action.Activate();
        EXPECT_EQ(count, 1 + c.after) << c.what;
    }
}

TEST(Signals, DisconnectingOneInstanceLeavesTheOthers) {
    Action a, b;
    int on_a = 0, on_b = 0;
    Signals signals;
    signals.Connect(a.action.get(), "activate", G_CALLBACK(Activated), &on_a);
    signals.ConnectAfter(b.action.get(), "activate", G_CALLBACK(Activated), &on_b);
    signals.Disconnect(a.action.get());
    a.Activate();
    b.Activate();
    EXPECT_EQ(on_a, 0);
    EXPECT_EQ(on_b, 1);
}

// What would crash or warn with a hand-written disconnect: the instance finalised, or
// disposed (which drops its handlers while it lives on), or the handler disconnected by
// someone else, before the owner disconnects.
TEST(Signals, PassesOverWhatWentFirst) {
    enum class First { Finalised, Disposed, DisconnectedElsewhere };
    for (const First first : {First::Finalised, First::Disposed, First::DisconnectedElsewhere}) {
        int count = 0;
        auto action = std::make_unique<Action>();
        Signals signals;
        const gulong id =
            signals.Connect(action->action.get(), "activate", G_CALLBACK(Activated), &count);
        switch (first) {
        case First::Finalised:
            action.reset();
            break;
        case First::Disposed:
            g_object_run_dispose(G_OBJECT(action->action.get()));
            break;
        case First::DisconnectedElsewhere:
            g_signal_handler_disconnect(action->action.get(), id);
            break;
        }
        signals.DisconnectAll();
        signals.Disconnect(action ? action->action.get() : nullptr);
        if (action) {
            action->Activate();
            EXPECT_EQ(count, 0);
        }
    }
}

TEST(Signals, SwappedHandlersTakeTheirDataFirst) {
    Action action;
    struct Seen {
        gpointer first = nullptr;
    } seen;
    Signals signals;
    signals.ConnectSwapped(action.action.get(), "activate",
                           G_CALLBACK(+[](gpointer data, GVariant*, gpointer) {
                               static_cast<Seen*>(data)->first = data;
                           }),
                           &seen);
    action.Activate();
    EXPECT_EQ(seen.first, &seen);
}

} // namespace
} // namespace vellumo::gtk

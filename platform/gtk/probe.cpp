#include "platform/gtk/probe.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gtk/gtk_internal.h"

namespace vellumo::gtk {

namespace {

bool EnvIs(const char* name, std::string_view value) {
    const char* v = std::getenv(name);
    return v && value == v;
}

void PrintMark(const char* stage) {
    std::fprintf(stderr, "VELLUMO_%s %.6f\n", stage, g_get_monotonic_time() / 1e6);
    std::fflush(stderr);
}

// Shows the window created under name modally over the window created under owner, as
// soon as the main loop runs and both exist with the owner visible.
void ShowModalWhenRunning(GtkWindowSystem::State& state, const std::string& name,
                          const std::string& owner_name) {
    struct Pending {
        GtkWindowSystem::State* state;
        std::string name, owner;
        int ticks = 0;
    };
    auto pending = std::make_unique<Pending>(Pending{&state, name, owner_name});
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 50,
        +[](gpointer data) {
            auto* p = static_cast<Pending*>(data);
            if (p->state->quitting)
                return gboolean(G_SOURCE_REMOVE);
            ui::Window* window = FindWindow(*p->state, p->name);
            ui::Window* owner = FindWindow(*p->state, p->owner);
            if (!p->state->running || !window || !owner || !owner->IsVisible())
                return gboolean(G_SOURCE_CONTINUE);
            // The owner opens maximised: centring on it before the window manager has
            // maximised it would place the window against the restored frame. Give up
            // waiting after two seconds, for window managers that never maximise.
            if (owner->State() != ui::WindowState::Maximized && ++p->ticks < 40)
                return gboolean(G_SOURCE_CONTINUE);
            window->ShowModal(*owner);
            return gboolean(G_SOURCE_REMOVE);
        },
        pending.release(),
        +[](gpointer data) { std::unique_ptr<Pending>(static_cast<Pending*>(data)); });
}

} // namespace

Probe Probe::FromEnvironment() {
    Probe probe;
    probe.bench_ = EnvIs("VELLUMO_BENCH", "1");
    probe.accelerated_ = probe.bench_ && EnvIs("VELLUMO_BENCH_ACCEL", "on");
    probe.show_about_ = EnvIs("VELLUMO_TEST_SHOW_ABOUT", "1");
    probe.no_engine_ = EnvIs("VELLUMO_TEST_NO_ENGINE", "1");
    if (const char* hold = std::getenv("VELLUMO_TEST_HOLD_ENGINE"))
        probe.engine_hold_ = hold;
    return probe;
}

void Probe::Mark(const char* stage) const {
    if (bench_)
        PrintMark(stage);
}

void Probe::WatchFirstPaint(GtkWidget* web_view, int finished) const {
    if (!bench_)
        return;
    struct Watch {
        int finished;
        bool loaded = false;
        bool painted = false;
    };
    auto* watch = std::make_unique<Watch>(Watch{finished}).release();
    // The view owns the watch: it goes with the view.
    g_object_set_data_full(
        G_OBJECT(web_view), "vellumo-probe-first-paint", watch,
        +[](gpointer data) { std::unique_ptr<Watch>(static_cast<Watch*>(data)); });
    g_signal_connect(web_view, "load-changed",
                     G_CALLBACK(+[](GtkWidget*, int event, gpointer data) {
                         auto* w = static_cast<Watch*>(data);
                         if (event == w->finished && !w->painted) {
                             w->loaded = true;
                             PrintMark("LOADED");
                         }
                     }),
                     watch);
    g_signal_connect_after(web_view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) {
                               auto* w = static_cast<Watch*>(data);
                               if (w->loaded && !w->painted) {
                                   w->painted = true;
                                   PrintMark("PAINTED");
                               }
                               return gboolean(FALSE);
                           }),
                           watch);
}

void Probe::Start(GtkWindowSystem::State& state) const {
    if (show_about_)
        ShowModalWhenRunning(state, "frmAbout", "frmmain");
}

} // namespace vellumo::gtk

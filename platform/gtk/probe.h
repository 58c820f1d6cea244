#pragma once
// The hooks of the start-up benchmark and the window tests, in one place. Each is off
// unless the environment asks for it when the window system starts:
//
//   VELLUMO_BENCH=1            timing marks on stderr, one line each,
//                              "VELLUMO_<STAGE> <seconds on the monotonic clock>":
//                              INIT (display open), RUN (main loop entered), ENGINE
//                              (the browser's engine part begun, once the window is on
//                              screen), NAVIGATE (a page asked for of the engine),
//                              LOADED and PAINTED (the first page loaded, then drawn).
//                              bench/startup/run.py waits for PAINTED.
//                              The find bar's whole-book search adds SEARCH_TYPED (a
//                              query typed), SEARCH_READY (the index open or built),
//                              SEARCH_RESULTS (a query's results reach the bar) and
//                              SEARCH_DRAWN (then drawn), for bench/search/reader_bench.py.
//   VELLUMO_BENCH_ACCEL=on     with VELLUMO_BENCH=1, web views composite on the GPU
//                              (otherwise never), so that the benchmark compares both.
//   VELLUMO_TEST_NO_ENGINE=1   the web engine cannot start, as when its libraries are
//                              missing: the browser says so and the program ends.
//   VELLUMO_TEST_HOLD_ENGINE=F the engine's load waits until the file F exists (a minute
//                              at most), as a slow load would.
//   VELLUMO_TEST_SHOW_ABOUT=1  once the main loop runs, the About window (frmAbout)
//                              opens modally over the main window (frmmain), as if its
//                              toolbar button had been pressed.

#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/gtk_window_system.h"

namespace vellumo::gtk {

class Probe {
public:
    // Everything off.
    Probe() = default;
    static Probe FromEnvironment();

    bool accelerated() const { return accelerated_; }
    bool no_engine() const { return no_engine_; }
    // The file the engine's load waits for; null when it waits for none.
    const char* engine_hold() const {
        return engine_hold_.empty() ? nullptr : engine_hold_.c_str();
    }

    // Writes the timing mark of a stage when benchmarking.
    void Mark(const char* stage) const;
    // When benchmarking: marks LOADED when the web view first finishes a load (its
    // load-changed signal tells finished) and PAINTED when it draws after that, once.
    void WatchFirstPaint(GtkWidget* web_view, int finished) const;
    // What the probe asks of the running program; called as the main loop starts.
    void Start(GtkWindowSystem::State& state) const;

private:
    bool bench_ = false;
    bool accelerated_ = false;
    bool show_about_ = false;
    bool no_engine_ = false;
    std::string engine_hold_;
};

} // namespace vellumo::gtk

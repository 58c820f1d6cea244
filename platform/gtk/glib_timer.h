#pragma once
// The control host's timer on the GLib main loop.

#include <glib.h>

#include <functional>
#include <utility>

#include "platform/control_host.h"
#include "platform/error.h"
#include "platform/gtk/handles.h"

namespace vellumo::gtk {

class GlibTimer final : public Timer {
public:
    GlibTimer() = default;
    ~GlibTimer() override { Stop(); }
    GlibTimer(const GlibTimer&) = delete;
    GlibTimer& operator=(const GlibTimer&) = delete;

    void SetInterval(int milliseconds) override {
        if (milliseconds < 0) {
            throw Error(ErrorCode::InvalidValue, "a timer interval cannot be negative");
        }
        interval_ = milliseconds;
        Restart();
    }
    int Interval() const override { return interval_; }
    void SetEnabled(bool enabled) override {
        if (enabled == enabled_) {
            return;
        }
        enabled_ = enabled;
        Restart();
    }
    bool Enabled() const override { return enabled_; }
    void OnTick(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    // An interval of 0 keeps the timer silent, as a stopped one.
    void Restart() {
        Stop();
        if (enabled_ && interval_ > 0) {
            source_.Timeout(static_cast<guint>(interval_), &GlibTimer::Tick, this);
        }
    }
    void Stop() { source_.reset(); }
    static gboolean Tick(gpointer data) {
        auto* self = static_cast<GlibTimer*>(data);
        GSource* const me = self->source_.get();
        if (self->handler_) {
            self->handler_();
        }
        // The handler may have stopped or restarted the timer; then this source is gone.
        return self->source_.get() == me ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }

    int interval_ = 0;
    bool enabled_ = false;
    Source source_;
    std::function<void()> handler_;
};

} // namespace vellumo::gtk

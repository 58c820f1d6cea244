/*
 * Turns each tick into nothing, a ping or an order to end the process, judged by how long the last
 * ping has gone unanswered.
 */
#include "platform/gtk/hang_check.h"

#include <utility>

namespace vellumo::gtk {

HangCheck::Action HangCheck::Tick(Clock::time_point now, bool showing) {
    if (!showing)
        return Action::None;
    if (dialogs_ > 0) {
        ping_sent_ = now; // waiting for the user, not hung
        return Action::None;
    }
    if (ping_pending_) {
        // With a ping sent at 10 s, ticks at 11 to 14 s wait and one at 15 s ends the process.
        if (Silence(now) < kEndAfter)
            return Action::None;
        ping_pending_ = false;
        ended_ = true;
        return Action::EndProcess;
    }
    ping_pending_ = true;
    ping_sent_ = now;
    return Action::Ping;
}

void HangCheck::DialogClosed(Clock::time_point now) {
    --dialogs_;
    // A ping still pending gets the full kEndAfter from here.
    ping_sent_ = now;
}

bool HangCheck::ProcessEnded() {
    ping_pending_ = false;
    return std::exchange(ended_, false);
}

HangCheck::Clock::duration HangCheck::Silence(Clock::time_point now) const {
    return ping_pending_ ? now - ping_sent_ : Clock::duration::zero();
}

} // namespace vellumo::gtk

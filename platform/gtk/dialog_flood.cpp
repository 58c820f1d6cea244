/*
 * Counts dialogs asked for within kQuick of the last dismissal: three of a run are shown, the
 * fourth sets suppressing_, and only Reset lifts that.
 */
#include "platform/gtk/dialog_flood.h"

namespace vellumo::gtk {

bool DialogFlood::Allow(Clock::time_point now) {
    if (suppressing_)
        return false;
    if (dismissed_once_ && now - last_dismissed_ <= kQuick)
        ++run_;
    else
        run_ = 1;
    if (run_ > kShownPerRun) {
        suppressing_ = true;
        return false;
    }
    return true;
}

void DialogFlood::Dismissed(Clock::time_point now) {
    dismissed_once_ = true;
    last_dismissed_ = now;
}

void DialogFlood::Reset() {
    *this = DialogFlood();
}

} // namespace vellumo::gtk

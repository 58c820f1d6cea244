#pragma once
// Keeps a page from trapping the reader with dialogs (alert, confirm, prompt, print) in
// a loop: once the reader has dismissed a few of them, each asked for again almost at
// once, further ones from the same page are refused until another page is loaded.

#include <chrono>

namespace vellumo::gtk {

class DialogFlood {
public:
    using Clock = std::chrono::steady_clock;
    // Dialogs asked for within this time of the last dismissal count as one run.
    static constexpr std::chrono::milliseconds kQuick{1000};
    // Dialogs of one run that are shown; the next one of the run is refused.
    static constexpr int kShownPerRun = 3;

    // A page asks for a dialog at now: true to show it, false to refuse it.
    bool Allow(Clock::time_point now);
    // The dialog allowed last was dismissed at now.
    void Dismissed(Clock::time_point now);
    // Another page: its dialogs are shown again.
    void Reset();
    // True from the first refusal until Reset.
    bool Suppressing() const { return suppressing_; }

private:
    bool suppressing_ = false;
    bool dismissed_once_ = false;
    Clock::time_point last_dismissed_{};
    int run_ = 0;
};

} // namespace vellumo::gtk

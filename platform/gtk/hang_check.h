#pragma once
// The hang check. The engine does not notice a page whose script never ends unless input
// is waiting, so the reader asks the page's process for a trivial answer once a tick; a
// process that leaves one unanswered too long is ended (and the crash page says so).
// While the page waits for one of the reader's dialogs (alert, print, save) its process
// answers nothing and is not hung. What the check does at each tick follows from how long
// the process has been silent, so that a further step of silence (a bar that tells the
// user the page is not responding) is one more threshold and Action.

#include <chrono>

namespace vellumo::gtk {

class HangCheck {
public:
    using Clock = std::chrono::steady_clock;
    // How often the check ticks.
    static constexpr std::chrono::seconds kTick{1};
    // A process silent this long is ended.
    static constexpr std::chrono::seconds kEndAfter{5};

    enum class Action {
        None,
        Ping,       // ask the process for an answer
        EndProcess, // it has been silent too long
    };

    // One tick at now; showing: a page is shown and the reader is not closing (else the
    // check rests).
    Action Tick(Clock::time_point now, bool showing);
    // The answer to the last ping came.
    void Answered() { ping_pending_ = false; }
    // The page waits for a dialog of the reader's from now on / no more, from now.
    void DialogOpened() { ++dialogs_; }
    void DialogClosed(Clock::time_point now);
    // The process ended: true when this check ended it. The next process starts afresh.
    bool ProcessEnded();
    // How long the process has left the last ping unanswered at now (zero with none).
    Clock::duration Silence(Clock::time_point now) const;

private:
    int dialogs_ = 0; // dialogs of the reader's the page waits for
    bool ping_pending_ = false;
    Clock::time_point ping_sent_{}; // or when the page last stopped waiting for a dialog
    bool ended_ = false;            // the check ended the process
};

// The page waits for a dialog of the reader's for as long as this lives.
class WaitingForDialog {
public:
    explicit WaitingForDialog(HangCheck& check) : check_(check) { check_.DialogOpened(); }
    ~WaitingForDialog() { check_.DialogClosed(HangCheck::Clock::now()); }
    WaitingForDialog(const WaitingForDialog&) = delete;
    WaitingForDialog& operator=(const WaitingForDialog&) = delete;

private:
    HangCheck& check_;
};

} // namespace vellumo::gtk

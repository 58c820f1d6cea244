#pragma once
// Script dialogs (alert, confirm, prompt, and the one before a page unloads): which are
// shown, which refused, and when the page has lost the right to ask. A page the user goes
// to (a command, a click or a key in the page) starts with a clean slate; one that a
// script loads keeps what its page had earned.

#include <chrono>

#include "platform/gtk/dialog_flood.h"

namespace vellumo::gtk {

enum class ScriptDialogKind { Alert, Confirm, Prompt, BeforeUnload };

class ScriptDialogGate {
public:
    using Clock = DialogFlood::Clock;

    enum class Verdict {
        Show,
        Refuse,        // alert returns, confirm answers false, prompt null
        RefuseAndTell, // refused, and the user is told that the page keeps asking
        Leave,         // leaving a page is never up to the page: the unload is confirmed
    };

    // The next page comes from the user, not from a script.
    void UserNavigates() { user_navigation_ = true; }
    // A page starts loading: true when it is the user's page. Its clean slate comes only
    // once it replaces the page before (PageCommitted): until then the page that is
    // leaving may still ask, and must not find its refusals forgotten.
    bool PageStarted();
    // The page that started last has replaced the one before: true when that starts a
    // clean slate (the user's page), when what the reader said about the last page goes
    // too.
    bool PageCommitted();
    // The page asks for a dialog at now; closing: the reader is closing.
    Verdict Asks(ScriptDialogKind kind, Clock::time_point now, bool closing);
    // The dialog shown last was dismissed at now.
    void Dismissed(Clock::time_point now) { flood_.Dismissed(now); }

private:
    DialogFlood flood_;
    bool user_navigation_ = false;
    bool user_page_loading_ = false; // the page that started last is the user's
};

} // namespace vellumo::gtk

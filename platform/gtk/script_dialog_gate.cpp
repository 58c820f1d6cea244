/*
 * Decides whether a page's dialog is shown, passing the user's navigation through two one-shot
 * flags to the commit, where the flood state is reset.
 */
#include "platform/gtk/script_dialog_gate.h"

#include <utility>

namespace vellumo::gtk {

bool ScriptDialogGate::PageStarted() {
    // Overwritten even with false: a script's load that starts before the user's page commits
    // cancels the pending clean slate.
    user_page_loading_ = std::exchange(user_navigation_, false);
    return user_page_loading_;
}

bool ScriptDialogGate::PageCommitted() {
    if (!std::exchange(user_page_loading_, false))
        return false;
    flood_.Reset();
    return true;
}

ScriptDialogGate::Verdict ScriptDialogGate::Asks(ScriptDialogKind kind, Clock::time_point now,
                                                 bool closing) {
    if (kind == ScriptDialogKind::BeforeUnload)
        return Verdict::Leave;
    if (closing || !flood_.Allow(now))
        return flood_.Suppressing() ? Verdict::RefuseAndTell : Verdict::Refuse;
    return Verdict::Show;
}

} // namespace vellumo::gtk

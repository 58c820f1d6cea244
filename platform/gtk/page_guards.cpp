// What keeps a hostile or broken page from harming the reader or trapping it: the engine's
// signals wired to the policies that decide (the prints and dialogs its scripts ask for,
// the context menu, a hung or stopped web process; downloads have a guard of their own),
// the dialogs the reader shows for them, and the notice that tells the user what the
// reader refused.

#include <chrono>
#include <cstdio>
#include <string_view>
#include <utility>

#include "book/address.h"
#include "platform/error.h"
#include "platform/gtk/context_menu_policy.h"
#include "platform/gtk/crash_page.h"
#include "platform/gtk/hang_check.h"
#include "platform/gtk/page_downloads.h"
#include "platform/gtk/page_guards.h"
#include "platform/gtk/page_notice.h"
#include "platform/gtk/print_gate.h"
#include "platform/gtk/script_dialog_gate.h"

#include "engine_functions.h"

namespace vellumo::gtk {

namespace {

// Each handler passes its event to a gate or policy and carries out the answer. The gates hold the
// state between events: presses and page loads reset or extend what scripts may do. One hang check
// is shared by the ping timer, the dialogs and the download guard, so that a wait for the user is
// not taken for a hang.
class Guards final : public PageGuards {
public:
    Guards(GtkWindowSystem::State& state, GtkWidget* view, GtkWidget* overlay)
        : state_(state), view_(view), notice_(state, overlay) {
        ConnectGuards();
    }
    // The download guard goes first because it refers to notice_ and hang_ in this object. A ping
    // still under way cannot be taken back; cancelling it makes its callback end with a cancelled
    // error, on which it leaves this object alone.
    ~Guards() override {
        downloads_.reset();
        signals_.DisconnectAll();
        ping_timer_.reset();
        if (ping_cancel_)
            g_cancellable_cancel(ping_cancel_.get());
    }
    Guards(const Guards&) = delete;
    Guards& operator=(const Guards&) = delete;

    // Reaches the dialog gate alone: navigating does not allow a script to print, as a press in
    // the page does.
    void UserNavigates() override { dialogs_.UserNavigates(); }

    // False means that no dialog was opened, because one is already open or the reader is
    // quitting. A dialog the user cancels still gives true.
    bool ShowPrint() override {
        if (print_ || state_.quitting)
            return false; // one print dialog at a time
        // Kept in a member because printing goes on after the dialog has closed; "finished"
        // releases it.
        print_.reset(webkit_print_operation_new(View()));
        signals_.Connect(print_.get(), "finished",
                         G_CALLBACK(+[](WebKitPrintOperation* op, gpointer self) {
                             auto* me = static_cast<Guards*>(self);
                             // GObject holds its own reference during the emission, so EndPrint
                             // may drop ours from inside the handler.
                             if (me->print_.get() == op)
                                 me->EndPrint();
                         }),
                         this);
        // Only logs: the engine emits "finished" after a failure too, and the cleanup happens
        // there.
        signals_.Connect(print_.get(), "failed",
                         G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer) {
                             std::fprintf(stderr, "vellumo-reader: printing failed: %s\n",
                                          error ? error->message : "unknown error");
                         }),
                         this);
        GtkWidget* top = gtk_widget_get_toplevel(view_);
        // The dialog runs a main loop, in which "finished" may already have cleared print_; that
        // is why print_ is looked at again afterwards.
        const WebKitPrintOperationResponse response = webkit_print_operation_run_dialog(
            print_.get(), GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
        // Cancelled: no "finished" follows, so the operation goes here.
        if (response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL && print_)
            EndPrint();
        return true;
    }

private:
    WebKitWebView* View() const { return WEBKIT_WEB_VIEW(view_); }

    void EndPrint() {
        // Comes before the reset, which clears the pointer needed to find the handlers.
        signals_.Disconnect(print_.get());
        print_.reset();
    }

    using Clock = std::chrono::steady_clock;
#ifdef NDEBUG
    // Release builds tell the menu policy that there is no inspector and leave the engine's
    // developer extras as they are; debug builds turn both on.
    static constexpr bool kInspector = false;
#else
    static constexpr bool kInspector = true;
#endif

    void ConnectGuards() {
        // Every press in the page is a user action: it allows one print from a script and
        // lets the next page loaded show dialogs again.
        const auto acted = +[](GtkWidget*, GdkEvent*, gpointer self) {
            auto* me = static_cast<Guards*>(self);
            me->print_gate_.UserActed();
            me->dialogs_.UserNavigates();
            // The press is only noted; FALSE lets it go on to the page.
            return gboolean(FALSE);
        };
        signals_.Connect(view_, "button-press-event", G_CALLBACK(acted), this);
        signals_.Connect(view_, "key-press-event", G_CALLBACK(acted), this);
        signals_.Connect(view_, "print",
                         G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer self) {
                             static_cast<Guards*>(self)->ScriptPrint();
                             // TRUE keeps the engine from opening a print dialog of its own, also
                             // when the gate refused.
                             return gboolean(TRUE);
                         }),
                         this);
        signals_.Connect(view_, "script-dialog",
                         G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
                             static_cast<Guards*>(self)->ScriptDialog(dialog);
                             // TRUE keeps the engine's own dialog away. The answer must be set by
                             // the time this returns, and it is, since ScriptDialog waits for the
                             // user.
                             return gboolean(TRUE);
                         }),
                         this);
        // Here TRUE suppresses the menu, so the result is turned round: a menu with nothing left
        // to show is not opened.
        signals_.Connect(
            view_, "context-menu",
            G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                           gpointer) { return gboolean(!PruneContextMenu(menu)); }),
            this);
        signals_.Connect(
            view_, "web-process-terminated",
            G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason,
                           gpointer self) { static_cast<Guards*>(self)->ProcessStopped(reason); }),
            this);
        // Made before the timer, whose ticks hand it to the pings.
        ping_cancel_.reset(g_cancellable_new());
        ping_timer_.TimeoutSeconds(
            static_cast<guint>(HangCheck::kTick.count()),
            +[](gpointer self) {
                static_cast<Guards*>(self)->Ping();
                return gboolean(G_SOURCE_CONTINUE);
            },
            this);
        // Ahead of the navigation policy: the download guard records a user's click on a
        // link.
        downloads_ = GuardDownloads(state_, view_, notice_, hang_);
        // A started load resets the gates for the new page, while the notice stays until a load is
        // committed. A load that fails before that does not hide it from here.
        signals_.Connect(view_, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             if (event == WEBKIT_LOAD_STARTED)
                                 static_cast<Guards*>(self)->PageStarted();
                             else if (event == WEBKIT_LOAD_COMMITTED)
                                 static_cast<Guards*>(self)->PageCommitted();
                         }),
                         this);
#ifndef NDEBUG
        webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(View()), TRUE);
#endif
    }

    GtkWindow* TopWindow() const {
        GtkWidget* top = gtk_widget_get_toplevel(view_);
        return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
    }

    // A page's print() goes through once per user action; the Print button and Ctrl+P
    // always do.
    void ScriptPrint() {
        // Asking may use up the permission the last press gave, so the gate is asked once for each
        // request.
        if (!print_gate_.ScriptAsks()) {
            notice_.Show("This page asked to print without a click; the reader ignored it.");
            return;
        }
        const WaitingForDialog waiting(hang_);
        // A request made while another print is open is dropped without a notice.
        static_cast<void>(ShowPrint());
    }

    // Turns the engine's actions into those the policy knows. Whatever is not listed becomes
    // Other, so an action added by a newer engine is left to the policy's rule for unknown
    // entries.
    static MenuAction MenuActionOf(WebKitContextMenuAction action) {
        switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
            return MenuAction::Copy;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
            return MenuAction::CopyLink;
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
            return MenuAction::SelectAll;
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
            return MenuAction::Back;
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
            return MenuAction::Forward;
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
            return MenuAction::Reload;
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
            return MenuAction::Inspect;
        default:
            return MenuAction::Other;
        }
    }

    // Removes what the policy does not keep; false when nothing is left to show.
    static bool PruneContextMenu(WebKitContextMenu* menu) {
        // The items are collected first and removed in a second loop, because removing one while
        // walking the engine's list would free the link the walk stands on. items and entries
        // share their indexes.
        std::vector<WebKitContextMenuItem*> items;
        std::vector<MenuEntry> entries;
        for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
            WebKitContextMenuItem* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
            items.push_back(item);
            const bool separator = webkit_context_menu_item_is_separator(item);
            entries.push_back(
                {separator, separator
                                ? MenuAction::Other
                                : MenuActionOf(webkit_context_menu_item_get_stock_action(item))});
        }
        const ContextMenuPolicy::Pruned pruned = ContextMenuPolicy(kInspector).Prune(entries);
        // keep has one answer for each entry: with true, false, true the second item goes and the
        // others stay in order.
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!pruned.keep[i])
                webkit_context_menu_remove(menu, items[i]);
        return pruned.show;
    }

    // A type not listed is treated as an alert, the kind that needs no answer.
    static ScriptDialogKind DialogKindOf(WebKitScriptDialogType type) {
        switch (type) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            return ScriptDialogKind::Confirm;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            return ScriptDialogKind::Prompt;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            return ScriptDialogKind::BeforeUnload;
        default:
            return ScriptDialogKind::Alert;
        }
    }

    // alert, confirm and prompt in our own dialog, titled with the book's title (the
    // main window's caption) and refused once the page floods the reader with them.
    void ScriptDialog(WebKitScriptDialog* dialog) {
        // The gate decides before a widget is made, so a refused dialog costs nothing on the
        // screen and the script goes on at once.
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
        switch (dialogs_.Asks(DialogKindOf(type), Clock::now(), state_.quitting)) {
        case ScriptDialogGate::Verdict::Leave:
            // Confirming a before-unload dialog lets the navigation go ahead, so the page cannot
            // hold the user back.
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            return;
        case ScriptDialogGate::Verdict::RefuseAndTell:
            notice_.Show("This page keeps opening dialogs; the reader blocks further ones.");
            return;
        case ScriptDialogGate::Verdict::Refuse:
            return; // alert returns, confirm answers false, prompt null
        case ScriptDialogGate::Verdict::Show:
            break;
        }
        GtkWindow* top = TopWindow();
        const GtkButtonsType buttons =
            type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL;
        // The message comes from the page and is passed as an argument to "%s", never as the
        // format: a "%d" in it is shown as written.
        GtkWidget* box = gtk_message_dialog_new(
            top, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, buttons,
            "%s", webkit_script_dialog_get_message(dialog));
        const char* title = top ? gtk_window_get_title(top) : nullptr;
        gtk_window_set_title(GTK_WINDOW(box), title ? title : "");
        GtkWidget* entry = nullptr;
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
            entry = gtk_entry_new();
            gtk_entry_set_text(GTK_ENTRY(entry),
                               webkit_script_dialog_prompt_get_default_text(dialog));
            // Enter in the field presses the default button, which the next line makes OK; neither
            // call has this effect without the other.
            gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
            gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
            gtk_box_pack_end(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(box))), entry, FALSE,
                             FALSE, 6);
            gtk_widget_show(entry);
        }
        int response = GTK_RESPONSE_NONE;
        {
            // The script stands still until it has its answer, so its page cannot answer pings
            // meanwhile; without the wait a slow reader would look like a hung page.
            const WaitingForDialog waiting(hang_);
            response = gtk_dialog_run(GTK_DIALOG(box));
        }
        dialogs_.Dismissed(Clock::now());
        // Closing the window or pressing Escape gives another response and counts as Cancel.
        const bool ok = response == GTK_RESPONSE_OK;
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, ok);
        // A cancelled prompt is left without a text and the script gets null; OK on an empty field
        // gives it an empty string. The text is read before the box, and the field with it, is
        // destroyed.
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && ok)
            webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(GTK_ENTRY(entry)));
        gtk_widget_destroy(box);
    }

    void PageStarted() {
        print_gate_.PageStarted();
        dialogs_.PageStarted();
    }
    void PageCommitted() {
        if (dialogs_.PageCommitted())
            notice_.Hide();
    }

    static ProcessEnd ProcessEndOf(WebKitWebProcessTerminationReason reason) {
        switch (reason) {
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return ProcessEnd::ExceededMemory;
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return ProcessEnd::EndedByReader;
        default:
            return ProcessEnd::Crashed;
        }
    }

    // A web process that crashed, was killed, ran out of memory or hung: the crash page in
    // its place.
    void ProcessStopped(WebKitWebProcessTerminationReason reason) {
        // A hung process is ended by Ping through the API, so the reason alone would say that the
        // reader ended it; the hang check knows whether it did so because of a hang.
        const bool hung = hang_.ProcessEnded();
        const char* uri = webkit_web_view_get_uri(View());
        // Copied, because the view owns the string and loading the crash page below may replace
        // it.
        const std::string failed = uri ? uri : "";
        const CrashPage::Shown page =
            CrashPage::Stopped(ProcessEndOf(reason), hung, state_.quitting, failed);
        std::fprintf(stderr, "vellumo-reader: %s\n", page.why.c_str());
        // Without HTML there is nothing to put in the page's place; the reason has been logged all
        // the same.
        if (page.html.empty())
            return;
        // The stopped page's address is kept as the view's address, so the view still stands for
        // that page while it shows the message.
        webkit_web_view_load_alternate_html(View(), page.html.c_str(),
                                            failed.empty() ? nullptr : failed.c_str(), nullptr);
    }

    // The hang check's tick: its ping is a trivial script, run in a script world of its
    // own that the page cannot touch.
    void Ping() {
        // A view that has loaded nothing, or a reader that is quitting, has no page to check; the
        // hang check is told so on each tick.
        const bool showing = !state_.quitting && webkit_web_view_get_uri(View());
        switch (hang_.Tick(Clock::now(), showing)) {
        case HangCheck::Action::None:
            return;
        case HangCheck::Action::EndProcess:
            // The engine answers with "web-process-terminated", which brings control to
            // ProcessStopped and its crash page.
            webkit_web_view_terminate_web_process(View());
            return;
        case HangCheck::Action::Ping:
            break;
        }
        webkit_web_view_evaluate_javascript(
            View(), "0", -1, "vellumo-ping", nullptr, ping_cancel_.get(),
            +[](GObject* view, GAsyncResult* result, gpointer self) {
                GError* error = nullptr;
                // The value itself is not used. An answer of any kind shows that the process is
                // alive, so an error other than cancelling counts as one too.
                const GRef<JSCValue> value(webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(view), result, &error));
                const GErrorRef owned(error);
                const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                if (!cancelled) // a cancelled ping's view may be gone
                    static_cast<Guards*>(self)->hang_.Answered();
            },
            this);
    }

    GtkWindowSystem::State& state_;
    GtkWidget* view_;
    PageNotice notice_;
    PrintGate print_gate_;
    ScriptDialogGate dialogs_;
    // Ticked by Ping and paused by the dialogs here and in the download guard.
    HangCheck hang_;
    std::unique_ptr<PageDownloads> downloads_;
    // Set from the opening of the print dialog until printing ends; ShowPrint refuses a second
    // print while it is.
    GRef<WebKitPrintOperation> print_;
    Source ping_timer_;
    GRef<GCancellable> ping_cancel_;
    Signals signals_; // on the view and the print operation
};

} // namespace

std::unique_ptr<PageGuards> MakePageGuards(GtkWindowSystem::State& state, GtkWidget* view,
                                           GtkWidget* overlay) {
    return std::make_unique<Guards>(state, view, overlay);
}

} // namespace vellumo::gtk

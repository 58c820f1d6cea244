// What keeps a hostile or broken page from harming the reader or trapping it: the prints
// and dialogs its scripts ask for, downloads, the context menu, a hung or stopped web
// process, and the notice that tells the user what the reader refused.

#include <chrono>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/gtk/dialog_flood.h"
#include "platform/gtk/message_page.h"
#include "platform/gtk/page_guards.h"
#include "platform/gtk/res_scheme.h"

#include "engine_functions.h"

namespace vellumo::gtk {

namespace {

class Guards final : public PageGuards {
public:
    Guards(GtkWindowSystem::State& state, GtkWidget* view, GtkWidget* overlay)
        : state_(state), view_(view), widget_(overlay) {
        ConnectGuards();
    }
    ~Guards() override {
        DisconnectAll(view_, this);
        if (print_)
            DisconnectAll(print_.get(), this);
        ReleaseGuards();
    }
    Guards(const Guards&) = delete;
    Guards& operator=(const Guards&) = delete;

    void UserNavigates() override { user_navigation_ = true; }

    bool ShowPrint() override {
        if (print_ || state_.quitting)
            return false; // one print dialog at a time
        print_.reset(webkit_print_operation_new(View()));
        g_signal_connect(print_.get(), "finished",
                         G_CALLBACK(+[](WebKitPrintOperation* op, gpointer self) {
                             auto* me = static_cast<Guards*>(self);
                             if (me->print_.get() == op) {
                                 DisconnectAll(op, me);
                                 me->print_.reset();
                             }
                         }),
                         this);
        g_signal_connect(print_.get(), "failed",
                         G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer) {
                             std::fprintf(stderr, "vellumo-reader: printing failed: %s\n",
                                          error ? error->message : "unknown error");
                         }),
                         this);
        GtkWidget* top = gtk_widget_get_toplevel(view_);
        const WebKitPrintOperationResponse response = webkit_print_operation_run_dialog(
            print_.get(), GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
        // Cancelled: no "finished" follows, so the operation goes here.
        if (response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL && print_) {
            DisconnectAll(print_.get(), this);
            print_.reset();
        }
        return true;
    }

private:
    WebKitWebView* View() const { return WEBKIT_WEB_VIEW(view_); }

    // While the page waits for one of our dialogs (alert, print, save) its process answers
    // nothing, and is not hung.
    struct PageBlocked {
        explicit PageBlocked(Guards& browser) : me(browser) { ++me.page_blocked_; }
        ~PageBlocked() {
            --me.page_blocked_;
            me.ping_sent_ = Clock::now();
        }
        PageBlocked(const PageBlocked&) = delete;
        PageBlocked& operator=(const PageBlocked&) = delete;
        Guards& me;
    };

    using Clock = std::chrono::steady_clock;
    // A web process that answers nothing for this long is ended.
    static constexpr std::chrono::seconds kHangTime{5};
    static constexpr guint kPingSeconds = 1;
    // A download counts as clicked when it starts this soon after the click on its link.
    static constexpr std::chrono::seconds kClickToDownload{10};

    void ConnectGuards() {
        // Every press in the page is a user action: it allows one print from a script and
        // lets the next page loaded show dialogs again.
        const auto acted = +[](GtkWidget*, GdkEvent*, gpointer self) {
            auto* me = static_cast<Guards*>(self);
            me->user_acted_ = true;
            me->user_navigation_ = true;
            return gboolean(FALSE);
        };
        g_signal_connect(view_, "button-press-event", G_CALLBACK(acted), this);
        g_signal_connect(view_, "key-press-event", G_CALLBACK(acted), this);
        g_signal_connect(view_, "print",
                         G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer self) {
                             static_cast<Guards*>(self)->ScriptPrint();
                             return gboolean(TRUE);
                         }),
                         this);
        g_signal_connect(view_, "script-dialog",
                         G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
                             static_cast<Guards*>(self)->ScriptDialog(dialog);
                             return gboolean(TRUE);
                         }),
                         this);
        g_signal_connect(view_, "context-menu",
                         G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                        WebKitHitTestResult*, gpointer) {
                             PruneContextMenu(menu);
                             return gboolean(webkit_context_menu_get_n_items(menu) == 0);
                         }),
                         this);
        g_signal_connect(
            view_, "web-process-terminated",
            G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason,
                           gpointer self) { static_cast<Guards*>(self)->ProcessStopped(reason); }),
            this);
        ping_cancel_.reset(g_cancellable_new());
        ping_timer_ = g_timeout_add_seconds(
            kPingSeconds,
            +[](gpointer self) {
                static_cast<Guards*>(self)->Ping();
                return gboolean(G_SOURCE_CONTINUE);
            },
            this);
        // Ahead of the navigation policy: only records a user's click on a link.
        g_signal_connect(view_, "decide-policy",
                         G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
                             static_cast<Guards*>(self)->NoteClick(decision, type);
                             return gboolean(FALSE);
                         }),
                         this);
        g_signal_connect(view_, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             if (event == WEBKIT_LOAD_STARTED)
                                 static_cast<Guards*>(self)->PageStarted();
                         }),
                         this);
        g_signal_connect(
            state_.context(), "download-started",
            G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer self) {
                static_cast<Guards*>(self)->DownloadStarted(download);
            }),
            this);
#ifndef NDEBUG
        webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(View()), TRUE);
#endif
    }

    void ReleaseGuards() {
        if (pending_save_)
            g_source_remove(pending_save_);
        pending_save_ = 0;
        if (ping_timer_)
            g_source_remove(ping_timer_);
        ping_timer_ = 0;
        if (ping_cancel_)
            g_cancellable_cancel(ping_cancel_.get());
        if (state_.web_context)
            DisconnectAll(state_.web_context.get(), this);
        for (const auto& download : downloads_)
            DisconnectAll(download.get(), this);
        downloads_.clear();
    }

    GtkWindow* TopWindow() const {
        GtkWidget* top = gtk_widget_get_toplevel(view_);
        return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
    }

    // A page's print() goes through once per user action; the Print button and Ctrl+P
    // always do.
    void ScriptPrint() {
        if (!user_acted_) {
            ShowPageNotice("This page asked to print without a click; the reader ignored it.");
            return;
        }
        user_acted_ = false;
        const PageBlocked blocked(*this);
        static_cast<void>(ShowPrint());
    }

    // Only what works in the reader; Inspect only where the inspector is built in.
    static bool OffersAction(WebKitContextMenuAction action) {
        switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
            return true;
#ifndef NDEBUG
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
            return true;
#endif
        default:
            return false;
        }
    }

    static void PruneContextMenu(WebKitContextMenu* menu) {
        std::vector<WebKitContextMenuItem*> items;
        for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next)
            items.push_back(WEBKIT_CONTEXT_MENU_ITEM(l->data));
        bool last_kept_separator = true; // no separator at the top
        WebKitContextMenuItem* trailing = nullptr;
        for (WebKitContextMenuItem* item : items) {
            const bool separator = webkit_context_menu_item_is_separator(item);
            const bool keep = separator
                                  ? !last_kept_separator
                                  : OffersAction(webkit_context_menu_item_get_stock_action(item));
            if (!keep) {
                webkit_context_menu_remove(menu, item);
                continue;
            }
            last_kept_separator = separator;
            trailing = separator ? item : nullptr;
        }
        if (trailing)
            webkit_context_menu_remove(menu, trailing);
    }

    // alert, confirm and prompt in our own dialog, titled with the book's title (the
    // main window's caption) and refused once the page floods the reader with them.
    void ScriptDialog(WebKitScriptDialog* dialog) {
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
        if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
            // Leaving a page is never up to the page.
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            return;
        }
        if (state_.quitting || !flood_.Allow(Clock::now())) {
            if (flood_.Suppressing())
                ShowPageNotice("This page keeps opening dialogs; the reader blocks further ones.");
            return; // alert returns, confirm answers false, prompt null
        }
        GtkWindow* top = TopWindow();
        const GtkButtonsType buttons =
            type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL;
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
            gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
            gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
            gtk_box_pack_end(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(box))), entry, FALSE,
                             FALSE, 6);
            gtk_widget_show(entry);
        }
        int response = GTK_RESPONSE_NONE;
        {
            const PageBlocked blocked(*this);
            response = gtk_dialog_run(GTK_DIALOG(box));
        }
        flood_.Dismissed(Clock::now());
        const bool ok = response == GTK_RESPONSE_OK;
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, ok);
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && ok)
            webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(GTK_ENTRY(entry)));
        gtk_widget_destroy(box);
    }

    // One line over the bottom of the page, of our own, that the page cannot hide.
    void ShowPageNotice(const char* text) {
        if (!page_notice_) {
            page_notice_ = gtk_label_new("");
            gtk_widget_set_name(page_notice_, "page-notice");
            atk_object_set_accessible_id(gtk_widget_get_accessible(page_notice_), "page-notice");
            GtkWidget* frame = gtk_frame_new(nullptr);
            gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
            gtk_widget_set_halign(frame, GTK_ALIGN_CENTER);
            gtk_widget_set_valign(frame, GTK_ALIGN_END);
            gtk_container_add(GTK_CONTAINER(frame), page_notice_);
            state_.style(page_notice_, "vellumo-findbar");
            gtk_overlay_add_overlay(GTK_OVERLAY(widget_), frame);
            page_notice_frame_ = frame;
        }
        gtk_label_set_text(GTK_LABEL(page_notice_), text);
        gtk_widget_show_all(page_notice_frame_);
    }
    void HidePageNotice() {
        if (page_notice_frame_)
            gtk_widget_hide(page_notice_frame_);
    }

    void PageStarted() {
        // The click that led here was spent on the way: it allows the new page no print.
        user_acted_ = false;
        // A page the user went to starts with a clean slate; one a script loaded does not.
        if (user_navigation_) {
            flood_.Reset();
            HidePageNotice();
        }
        user_navigation_ = false;
    }

    void NoteClick(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return;
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (!webkit_navigation_action_is_user_gesture(action) ||
            webkit_navigation_action_get_navigation_type(action) !=
                WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
            return;
        WebKitURIRequest* req = webkit_navigation_action_get_request(action);
        const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
        clicked_uri_ = uri ? uri : "";
        clicked_at_ = Clock::now();
    }

    // Only a download the user asked for by clicking its link goes on, and only to a
    // file the user picks; everything else is cancelled before it writes anything.
    void DownloadStarted(WebKitDownload* download) {
        if (webkit_download_get_web_view(download) != View())
            return;
        WebKitURIRequest* req = webkit_download_get_request(download);
        const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
        const bool clicked = uri && !clicked_uri_.empty() && clicked_uri_ == uri &&
                             Clock::now() - clicked_at_ <= kClickToDownload;
        clicked_uri_.clear();
        if (!clicked || state_.quitting) {
            std::fprintf(stderr, "vellumo-reader: refused a download the page started itself: %s\n",
                         uri ? uri : "");
            webkit_download_cancel(download);
            ShowPageNotice("This page tried to save a file without a click; the reader refused.");
            return;
        }
        if (g_str_has_prefix(uri, "res:")) {
            webkit_download_cancel(download);
            // After this signal: the dialog's own loop must not run inside the engine's.
            pending_save_uri_ = uri;
            if (!pending_save_)
                pending_save_ = g_idle_add(
                    +[](gpointer self) {
                        auto* me = static_cast<Guards*>(self);
                        me->pending_save_ = 0;
                        const std::string target = std::move(me->pending_save_uri_);
                        me->SaveBookFile(target.c_str());
                        return gboolean(G_SOURCE_REMOVE);
                    },
                    this);
            return;
        }
        downloads_.push_back(GRef<WebKitDownload>::Borrow(download));
        g_signal_connect(download, "decide-destination",
                         G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer self) {
                             static_cast<Guards*>(self)->ChooseDestination(d, suggested);
                             return gboolean(TRUE);
                         }),
                         this);
        const auto done =
            +[](WebKitDownload* d, gpointer self) { static_cast<Guards*>(self)->DownloadEnded(d); };
        g_signal_connect(download, "finished", G_CALLBACK(done), this);
        g_signal_connect(
            download, "failed", G_CALLBACK(+[](WebKitDownload* d, GError* error, gpointer self) {
                if (error && !g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                              WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
                    std::fprintf(stderr, "vellumo-reader: download failed: %s\n", error->message);
                static_cast<Guards*>(self)->DownloadEnded(d);
            }),
            this);
    }

    // The save dialog, in the Downloads folder (the home folder without one), asking
    // before it replaces a file. The chosen path, or empty when cancelled.
    std::string AskSavePath(const char* suggested) {
        GtkWidget* chooser = gtk_file_chooser_dialog_new(
            "Save File", TopWindow(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL,
            "_Save", GTK_RESPONSE_ACCEPT, nullptr);
        gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
        GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
        gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
        const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        if (!folder || !g_file_test(folder, G_FILE_TEST_IS_DIR))
            folder = g_get_home_dir();
        gtk_file_chooser_set_current_folder(files, folder);
        // Only a file name: a suggested path never picks the folder.
        const GChars base(g_path_get_basename(suggested && *suggested ? suggested : "download"));
        const std::string_view base_name(base.get());
        gtk_file_chooser_set_current_name(files, base_name == "/" || base_name == "." ? "download"
                                                                                      : base.get());
        const int response = gtk_dialog_run(GTK_DIALOG(chooser));
        const GChars file(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(files)
                                                          : nullptr);
        gtk_widget_destroy(chooser);
        return file && !state_.quitting ? std::string(file.get()) : std::string();
    }

    void ChooseDestination(WebKitDownload* download, const char* suggested) {
        std::string path;
        {
            const PageBlocked blocked(*this);
            path = AskSavePath(suggested);
        }
        const GChars uri(path.empty() ? nullptr
                                      : g_filename_to_uri(path.c_str(), nullptr, nullptr));
        if (!uri) {
            webkit_download_cancel(download);
            return;
        }
        // The chooser has asked before replacing a file.
        webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, uri.get());
    }

    // The engine cannot fetch our own scheme for a download, so a book file the user
    // saves is written from the package here.
    void SaveBookFile(const char* uri) {
        const std::optional<std::string> name = ResEntryName(uri);
        std::optional<Bytes> bytes;
        try {
            if (name)
                bytes = state_.package().find_book_file(*name);
        } catch (const Error&) {
        }
        if (!bytes) {
            ShowPageNotice("This book has no such file to save.");
            return;
        }
        const std::string path = AskSavePath(name->c_str());
        if (path.empty())
            return;
        GError* error = nullptr;
        if (!g_file_set_contents(path.c_str(), reinterpret_cast<const gchar*>(bytes->data()),
                                 static_cast<gssize>(bytes->size()), &error)) {
            const GErrorRef owned(error);
            std::fprintf(stderr, "vellumo-reader: cannot save %s: %s\n", path.c_str(),
                         error ? error->message : "unknown error");
        }
    }

    void DownloadEnded(WebKitDownload* download) {
        DisconnectAll(download, this);
        std::erase_if(downloads_,
                      [download](const GRef<WebKitDownload>& d) { return d.get() == download; });
    }

    // A web process that crashed, was killed, ran out of memory or hung: our own page in
    // its place, with a link that loads the page again. The view makes a new process for
    // the next load, so every command works again.
    void ProcessStopped(WebKitWebProcessTerminationReason reason) {
        ping_pending_ = false;
        const char* why = "The page's process ended unexpectedly.";
        if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT)
            why = "The page used more memory than the reader allows, so the reader ended it.";
        else if (hung_)
            why = "The page stopped responding, so the reader ended it.";
        else if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
            why = "The page was ended.";
        hung_ = false;
        std::fprintf(stderr, "vellumo-reader: %s\n", why);
        if (state_.quitting)
            return;
        const char* uri = webkit_web_view_get_uri(View());
        const std::string failed = uri ? uri : "";
        const std::string html = StoppedPageHtml(why, failed);
        webkit_web_view_load_alternate_html(View(), html.c_str(),
                                            failed.empty() ? nullptr : failed.c_str(), nullptr);
    }

    // The engine does not notice a page whose script never ends unless input is waiting,
    // so the view asks its web process for a trivial answer, in a script world of its own
    // that the page cannot touch; one that stays unanswered too long is ended.
    void Ping() {
        if (state_.quitting || !webkit_web_view_get_uri(View()))
            return;
        const auto now = Clock::now();
        if (page_blocked_ > 0) {
            ping_sent_ = now; // waiting for the user, not hung
            return;
        }
        if (ping_pending_) {
            if (now - ping_sent_ >= kHangTime) {
                ping_pending_ = false;
                hung_ = true;
                webkit_web_view_terminate_web_process(View());
            }
            return;
        }
        ping_pending_ = true;
        ping_sent_ = now;
        webkit_web_view_evaluate_javascript(
            View(), "0", -1, "vellumo-ping", nullptr, ping_cancel_.get(),
            +[](GObject* view, GAsyncResult* result, gpointer self) {
                GError* error = nullptr;
                const GRef<JSCValue> value(webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(view), result, &error));
                const GErrorRef owned(error);
                const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                if (!cancelled) // a cancelled ping's view may be gone
                    static_cast<Guards*>(self)->ping_pending_ = false;
            },
            this);
    }

    GtkWindowSystem::State& state_;
    GtkWidget* view_;
    GtkWidget* widget_; // the browser's overlay, which the page notice goes over
    GRef<WebKitPrintOperation> print_;
    bool user_acted_ = false;      // a press in the page since the last script print
    bool user_navigation_ = false; // the next page comes from the user, not a script
    DialogFlood flood_;
    std::string clicked_uri_; // the link the user clicked last
    Clock::time_point clicked_at_{};
    std::vector<GRef<WebKitDownload>> downloads_;
    guint pending_save_ = 0;
    std::string pending_save_uri_;
    guint ping_timer_ = 0;
    GRef<GCancellable> ping_cancel_;
    bool ping_pending_ = false;
    int page_blocked_ = 0;
    Clock::time_point ping_sent_{};
    bool hung_ = false;
    GtkWidget* page_notice_ = nullptr;
    GtkWidget* page_notice_frame_ = nullptr;
};

} // namespace

std::unique_ptr<PageGuards> MakePageGuards(GtkWindowSystem::State& state, GtkWidget* view,
                                           GtkWidget* overlay) {
    return std::make_unique<Guards>(state, view, overlay);
}

} // namespace vellumo::gtk

// Only a download the user asked for by clicking its link goes on, and only to a file the
// user picks; everything else is cancelled before it writes anything.

#include "platform/gtk/page_downloads.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "book/address.h"
#include "platform/error.h"
#include "platform/gtk/download_gate.h"
#include "platform/gtk/gtk_internal.h"
#include "platform/gtk/hang_check.h"
#include "platform/gtk/page_notice.h"

#include "engine_functions.h"

namespace vellumo::gtk {

namespace {

// A click and the download it causes arrive as two separate signals. NoteClick gives the gate the
// clicked address, and DownloadStarted later asks the gate about the download's address. The
// verdict cancels the download, has SaveBookFile write the file from the package, or lets the
// engine fetch it to the place ChooseDestination sets.
class Downloads final : public PageDownloads {
public:
    Downloads(GtkWindowSystem::State& state, GtkWidget* view, PageNotice& notice, HangCheck& hang)
        : state_(state), view_(view), notice_(notice), hang_(hang) {
        // Ahead of the navigation policy: only records a user's click on a link.
        signals_.Connect(view_, "decide-policy",
                         G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
                             static_cast<Downloads*>(self)->NoteClick(decision, type);
                             // FALSE leaves the decision to the handlers that come after this one.
                             return gboolean(FALSE);
                         }),
                         this);
        // The context reports downloads for each of its views, so DownloadStarted first checks
        // that the download belongs to this one.
        signals_.Connect(
            state_.context(), "download-started",
            G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer self) {
                static_cast<Downloads*>(self)->DownloadStarted(download);
            }),
            this);
    }
    // The handlers and the waiting idle hold a plain pointer to this object, so they go before the
    // members they use.
    ~Downloads() override {
        signals_.DisconnectAll();
        pending_save_.reset();
        downloads_.clear();
    }
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

private:
    using Clock = std::chrono::steady_clock;

    WebKitWebView* View() const { return WEBKIT_WEB_VIEW(view_); }
    // A view that is not in a window has itself or its outermost container as toplevel, hence the
    // type check; the dialog then opens without a parent.
    GtkWindow* TopWindow() const {
        GtkWidget* top = gtk_widget_get_toplevel(view_);
        return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
    }

    void NoteClick(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        // The cast below holds for these two decision types only; a response decision carries no
        // navigation action.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return;
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        // Both are needed: a script can navigate during a user's gesture without a link having
        // been clicked.
        if (!webkit_navigation_action_is_user_gesture(action) ||
            webkit_navigation_action_get_navigation_type(action) !=
                WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
            return;
        WebKitURIRequest* req = webkit_navigation_action_get_request(action);
        const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
        // The gate gets its times from the same steady clock here and in DownloadStarted, so they
        // can be compared and a change of the system time does not matter.
        gate_.LinkClicked(uri ? uri : "", Clock::now());
    }

    void DownloadStarted(WebKitDownload* download) {
        if (webkit_download_get_web_view(download) != View())
            return;
        WebKitURIRequest* req = webkit_download_get_request(download);
        const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
        const DownloadGate::Verdict verdict = gate_.DownloadStarts(uri ? uri : "", Clock::now());
        // While the reader quits, even a download the user clicked is refused, since no dialog
        // should open any more.
        if (verdict == DownloadGate::Verdict::Refuse || state_.quitting) {
            std::fprintf(stderr, "vellumo-reader: refused a download the page started itself: %s\n",
                         uri ? uri : "");
            webkit_download_cancel(download);
            notice_.Show("This page tried to save a file without a click; the reader refused.");
            return;
        }
        if (verdict == DownloadGate::Verdict::SaveBookFile) {
            webkit_download_cancel(download);
            // After this signal: the dialog's own loop must not run inside the engine's.
            pending_save_uri_ = uri;
            // An idle already waiting is reused and finds the newer address: two book files asked
            // for before it runs give one dialog, for the second.
            if (!pending_save_)
                pending_save_.Idle(
                    +[](gpointer self) {
                        auto* me = static_cast<Downloads*>(self);
                        // Cleared before the dialog opens, because the dialog runs a main loop in
                        // which another download can start; that one must be able to set an idle
                        // of its own. For the same reason the address is moved into a local first.
                        me->pending_save_.reset();
                        const std::string target = std::move(me->pending_save_uri_);
                        me->SaveBookFile(target.c_str());
                        return gboolean(G_SOURCE_REMOVE);
                    },
                    this);
            return;
        }
        // This reference keeps the download alive until DownloadEnded, which finds it by its
        // pointer.
        downloads_.push_back(GRef<WebKitDownload>::Borrow(download));
        signals_.Connect(download, "decide-destination",
                         G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer self) {
                             static_cast<Downloads*>(self)->ChooseDestination(d, suggested);
                             // TRUE tells the engine that the destination has been dealt with, so
                             // it does not choose one itself.
                             return gboolean(TRUE);
                         }),
                         this);
        const auto done = +[](WebKitDownload* d, gpointer self) {
            static_cast<Downloads*>(self)->DownloadEnded(d);
        };
        // The engine emits "finished" after "failed" as well. DownloadEnded disconnects both, so a
        // failed download is cleaned up once.
        signals_.Connect(download, "finished", G_CALLBACK(done), this);
        signals_.Connect(
            download, "failed", G_CALLBACK(+[](WebKitDownload* d, GError* error, gpointer self) {
                // Cancelling the save dialog also ends here as a failure, but it is the user's
                // choice and is not logged.
                if (error && !g_error_matches(error, WEBKIT_DOWNLOAD_ERROR,
                                              WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
                    std::fprintf(stderr, "vellumo-reader: download failed: %s\n", error->message);
                static_cast<Downloads*>(self)->DownloadEnded(d);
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
        // A path of slashes alone gives "/" and a lone dot gives ".", neither of which can name a
        // file, so "download" stands in. A suggestion of "../../a.txt" is offered as "a.txt".
        const std::string_view base_name(base.get());
        gtk_file_chooser_set_current_name(files, base_name == "/" || base_name == "." ? "download"
                                                                                      : base.get());
        const int response = gtk_dialog_run(GTK_DIALOG(chooser));
        // Closing the dialog in a way other than Save leaves this null. The name is a copy of our
        // own, so it outlives the chooser destroyed below.
        const GChars file(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(files)
                                                          : nullptr);
        gtk_widget_destroy(chooser);
        // The reader may have begun to quit while the dialog ran its loop; a path accepted by then
        // counts as cancelled.
        return file && !state_.quitting ? std::string(file.get()) : std::string();
    }

    void ChooseDestination(WebKitDownload* download, const char* suggested) {
        std::string path;
        {
            // The inner scope ends the wait as soon as the dialog has closed.
            const WaitingForDialog waiting(hang_);
            path = AskSavePath(suggested);
        }
        // The engine takes the destination as a URI. A cancelled dialog and a path that cannot be
        // converted both leave it null, and the download is cancelled.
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
        // An address that names no book file, a name the package lacks and an error while reading
        // all leave bytes empty and lead to the same notice. The read comes before the dialog, so
        // the user is not asked for a place for nothing.
        try {
            if (name)
                bytes = state_.package().find_book_file(*name);
        } catch (const Error&) {
        }
        if (!bytes) {
            notice_.Show("This book has no such file to save.");
            return;
        }
        // bytes is set only when name is, so name can be dereferenced here. An entry "img/map.png"
        // is offered as "map.png".
        const std::string path = AskSavePath(name->c_str());
        if (path.empty())
            return;
        GError* error = nullptr;
        // The data goes to a temporary file that is then renamed, so a failed write does not leave
        // a half-written file under the chosen name.
        if (!g_file_set_contents(path.c_str(), reinterpret_cast<const gchar*>(bytes->data()),
                                 static_cast<gssize>(bytes->size()), &error)) {
            const GErrorRef owned(error);
            std::fprintf(stderr, "vellumo-reader: cannot save %s: %s\n", path.c_str(),
                         error ? error->message : "unknown error");
        }
    }

    void DownloadEnded(WebKitDownload* download) {
        // Disconnected while our reference still holds the download; erasing it from the list may
        // release the last one.
        signals_.Disconnect(download);
        std::erase_if(downloads_,
                      [download](const GRef<WebKitDownload>& d) { return d.get() == download; });
    }

    GtkWindowSystem::State& state_;
    GtkWidget* view_;
    PageNotice& notice_;
    HangCheck& hang_;
    // Carries the clicks from NoteClick to the verdict in DownloadStarted.
    DownloadGate gate_;
    std::vector<GRef<WebKitDownload>> downloads_; // under way, to a file the user picked
    // Set while an idle waits to open the save dialog for pending_save_uri_.
    Source pending_save_;
    std::string pending_save_uri_;
    Signals signals_; // on the view, the web context and downloads
};

} // namespace

std::unique_ptr<PageDownloads> GuardDownloads(GtkWindowSystem::State& state, GtkWidget* view,
                                              PageNotice& notice, HangCheck& hang) {
    return std::make_unique<Downloads>(state, view, notice, hang);
}

} // namespace vellumo::gtk

/*
 * Remembers the last clicked address and compares it with the next download that starts.
 */
#include "platform/gtk/download_gate.h"

namespace vellumo::gtk {

void DownloadGate::LinkClicked(std::string_view uri, Clock::time_point now) {
    clicked_uri_ = uri;
    clicked_at_ = now;
}

DownloadGate::Verdict DownloadGate::DownloadStarts(std::string_view uri, Clock::time_point now) {
    const bool clicked = !uri.empty() && !clicked_uri_.empty() && clicked_uri_ == uri &&
                         now - clicked_at_ <= kClickToDownload;
    // Cleared whether or not it matched, so a download of another address uses up the click too.
    clicked_uri_.clear();
    if (!clicked)
        return Verdict::Refuse;
    return uri.starts_with("res:") ? Verdict::SaveBookFile : Verdict::AskWhere;
}

} // namespace vellumo::gtk

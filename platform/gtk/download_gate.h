#pragma once
// Downloads matched to clicks: only a download the user asked for by clicking its link
// goes on, and only to a file the user picks; one a page starts by itself is refused
// before it writes anything.

#include <chrono>
#include <string>
#include <string_view>

namespace vellumo::gtk {

class DownloadGate {
public:
    using Clock = std::chrono::steady_clock;
    // A download counts as clicked when it starts this soon after the click on its link.
    static constexpr std::chrono::seconds kClickToDownload{10};

    enum class Verdict {
        Refuse,
        SaveBookFile, // a file of the book itself (res:), which the engine cannot fetch
        AskWhere,     // goes on to a file the user picks
    };

    // The user clicked a link to uri at now (empty when the link has no address).
    void LinkClicked(std::string_view uri, Clock::time_point now);
    // A download of uri starts at now. Each click lets one download through at most.
    Verdict DownloadStarts(std::string_view uri, Clock::time_point now);

private:
    std::string clicked_uri_; // the link the user clicked last
    Clock::time_point clicked_at_{};
};

} // namespace vellumo::gtk

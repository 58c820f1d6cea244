// The guards against hostile pages, as the policies the browser wires its engine's
// signals to: each is fed a run of events at given times and must answer as the reader
// does. Times are offsets from an arbitrary start.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/context_menu_policy.h"
#include "platform/gtk/crash_page.h"
#include "platform/gtk/download_gate.h"
#include "platform/gtk/hang_check.h"
#include "platform/gtk/message_page.h"
#include "platform/gtk/print_gate.h"
#include "platform/gtk/script_dialog_gate.h"

namespace vellumo::gtk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// Replays scripted events against small state machines and compares their answers with those in
// the tables. The click, print, dialog and hang tables get a fresh object for each case and feed
// it the steps in order, so a result depends on the earlier steps of its own case alone. The time
// is passed in rather than read from a clock, which lets minutes go by at once; offset zero lies
// 1000 s after the clock's epoch and so differs from a default time point. The menu and crash page
// tests are plain tables of input and output.
Clock::time_point At(Ms offset) {
    return Clock::time_point{} + 1000s + offset;
}

// ---- downloads matched to clicks ------------------------------------------------------

TEST(DownloadGate, OnlyTheLinkJustClickedDownloads) {
    using V = DownloadGate::Verdict;
    struct Step {
        bool click; // else a download starts
        const char* uri;
        Ms at;
        V verdict = V::Refuse; // of a download
    };
    struct Case {
        const char* what;
        // A click covers one download of the same address for 10 s, the limit included: 10 s
        // passes, 10001 ms does not. A download that starts uses the click up even when it is
        // refused, and a later click replaces an earlier one. An empty address is refused although
        // click and download agree. A res: address gets SaveBookFile where a web address gets
        // AskWhere.
        std::vector<Step> steps;
    } cases[] = {
        {"no click", {{false, "http://x/a.zip", 0ms}}},
        {"the clicked link",
         {{true, "http://x/a.zip", 0ms}, {false, "http://x/a.zip", 3s, V::AskWhere}}},
        {"a file of the book",
         {{true, "res:///notes.pdf", 0ms}, {false, "res:///notes.pdf", 0ms, V::SaveBookFile}}},
        {"at the limit", {{true, "http://x/a", 0ms}, {false, "http://x/a", 10s, V::AskWhere}}},
        {"past the limit", {{true, "http://x/a", 0ms}, {false, "http://x/a", 10001ms}}},
        {"another link", {{true, "http://x/a", 0ms}, {false, "http://x/b", 1s}}},
        {"a link without address", {{true, "", 0ms}, {false, "", 1s}}},
        {"the click answers for one download only",
         {{true, "http://x/a", 0ms},
          {false, "http://x/a", 1s, V::AskWhere},
          {false, "http://x/a", 2s}}},
        {"a refused download spends the click too",
         {{true, "http://x/a", 0ms}, {false, "http://x/b", 1s}, {false, "http://x/a", 2s}}},
        {"only the last click counts",
         {{true, "http://x/a", 0ms}, {true, "http://x/b", 1s}, {false, "http://x/a", 2s}}},
        {"a new click after one was spent",
         {{true, "http://x/a", 0ms},
          {false, "http://x/a", 1s, V::AskWhere},
          {true, "http://x/a", 20s},
          {false, "http://x/a", 21s, V::AskWhere}}},
    };
    for (const Case& c : cases) {
        DownloadGate gate;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            if (s.click)
                gate.LinkClicked(s.uri, At(s.at));
            else
                EXPECT_EQ(gate.DownloadStarts(s.uri, At(s.at)), s.verdict)
                    << c.what << ", step " << i;
        }
    }
}

// ---- the print gate -------------------------------------------------------------------

TEST(PrintGate, AScriptPrintsOncePerPressInThePage) {
    // Events: 'p' a press, 'n' a new page starts, 'y' / 'x' the script asks and is let
    // through / refused.
    struct Case {
        const char* what;
        const char* events;
    } cases[] = {
        {"without a press", "x"},
        {"after a press, once", "pyx"},
        {"two presses are not two prints", "ppyx"},
        {"a press for each print", "pypy"},
        {"the press was spent on the way to the next page", "pnx"},
        {"a press on the new page", "pnpy"},
        {"a press after a refusal lets the next one through", "xpy"},
    };
    for (const Case& c : cases) {
        // The gate remembers that there was a press, not how many: in ppyx the second request is
        // refused. Letting a script through uses the press up, and so does the start of a page, as
        // pnx shows. A refusal leaves nothing behind, so xpy passes.
        PrintGate gate;
        for (const char* e = c.events; *e; ++e) {
            if (*e == 'p')
                gate.UserActed();
            else if (*e == 'n')
                gate.PageStarted();
            else
                EXPECT_EQ(gate.ScriptAsks(), *e == 'y') << c.what << ", at " << (e - c.events);
        }
    }
}

// ---- script dialogs -------------------------------------------------------------------

TEST(ScriptDialogGate, AFloodIsRefusedUntilTheUserGoesToAnotherPage) {
    using V = ScriptDialogGate::Verdict;
    using K = ScriptDialogKind;
    enum class Do { Ask, Dismiss, UserNavigates, PageStarts, PageCommits };
    struct Step {
        Do what;
        Ms at = 0ms;
        K kind = K::Alert;
        V verdict = V::Show;  // of Ask
        // Steps are filled by position, so the page steps have to spell out a kind and a verdict,
        // which their calls do not take, to reach this flag.
        bool clean = false;   // of PageStarts (the user's page) and PageCommits
        bool closing = false; // for Ask
    };
    // Three dialogs, each asked for right after the last was dismissed: a flood's start.
    const std::vector<Step> flood = {
        {Do::Ask, 0ms},       {Do::Dismiss, 100ms}, {Do::Ask, 200ms},
        {Do::Dismiss, 300ms}, {Do::Ask, 400ms},     {Do::Dismiss, 500ms},
    };
    auto with = [](std::vector<Step> head, const std::vector<Step>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case {
        const char* what;
        // The flood's last dismissal is at 500 ms. An ask at 600 ms is the fourth of the run and
        // is refused; one at 1501 ms, after a pause of 1001 ms, is shown. Once a run is refused,
        // waiting does not help: 60 s is refused too. The Refuse given while closing does not last
        // in that way, since the ask at 10 s is shown. BeforeUnload gets Leave even in a refused
        // run and while closing.
        std::vector<Step> steps;
    } cases[] = {
        {"an alert, a confirm, a prompt",
         {{Do::Ask, 0ms, K::Alert},
          {Do::Dismiss, 5s},
          {Do::Ask, 6s, K::Confirm},
          {Do::Dismiss, 7s},
          {Do::Ask, 8s, K::Prompt}}},
        {"the fourth of a quick run is refused, and the user told",
         with(flood, {{Do::Ask, 600ms, K::Confirm, V::RefuseAndTell}})},
        {"refused on, however long the page waits",
         with(flood, {{Do::Ask, 600ms, K::Alert, V::RefuseAndTell},
                      {Do::Ask, 60s, K::Prompt, V::RefuseAndTell}})},
        {"a pause ends the run", with(flood, {{Do::Ask, 1501ms}})},
        {"leaving a page is never up to the page",
         with(flood, {{Do::Ask, 600ms, K::Alert, V::RefuseAndTell},
                      {Do::Ask, 700ms, K::BeforeUnload, V::Leave},
                      {Do::Ask, 800ms, K::BeforeUnload, V::Leave, false, true}})},
        {"nothing is shown while the reader closes",
         {{Do::Ask, 0ms, K::Alert, V::Refuse, false, true}, {Do::Ask, 10s}}},
        {"a page a script loads keeps the refusal",
         with(flood, {{Do::Ask, 600ms, K::Alert, V::RefuseAndTell},
                      {Do::PageStarts, 700ms, K::Alert, V::Show, false},
                      {Do::Ask, 800ms, K::Alert, V::RefuseAndTell}})},
        {"a page the user goes to starts afresh once it replaces the old one",
         with(flood, {{Do::Ask, 600ms, K::Alert, V::RefuseAndTell},
                      {Do::UserNavigates, 700ms},
                      {Do::PageStarts, 800ms, K::Alert, V::Show, true},
                      {Do::PageCommits, 850ms, K::Alert, V::Show, true},
                      {Do::Ask, 900ms},
                      {Do::PageStarts, 1s, K::Alert, V::Show, false},
                      {Do::PageCommits, 1100ms, K::Alert, V::Show, false}})},
        {"the page that is leaving stays refused until the user's page replaces it",
         with(flood, {{Do::Ask, 600ms, K::Alert, V::RefuseAndTell},
                      {Do::UserNavigates, 700ms},
                      {Do::PageStarts, 800ms, K::Alert, V::Show, true},
                      {Do::Ask, 850ms, K::Alert, V::RefuseAndTell},
                      {Do::PageCommits, 900ms, K::Alert, V::Show, true},
                      {Do::Ask, 950ms}})},
        {"the user's navigation is spent on the first page that starts",
         {{Do::UserNavigates},
          {Do::PageStarts, 0ms, K::Alert, V::Show, true},
          {Do::PageStarts, 1s, K::Alert, V::Show, false},
          {Do::PageCommits, 1s, K::Alert, V::Show, false}}},
    };
    for (const Case& c : cases) {
        ScriptDialogGate gate;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            switch (s.what) {
            case Do::Ask:
                EXPECT_EQ(gate.Asks(s.kind, At(s.at), s.closing), s.verdict)
                    << c.what << ", step " << i;
                break;
            case Do::Dismiss:
                gate.Dismissed(At(s.at));
                break;
            case Do::UserNavigates:
                // Marks the next page start as the user's. Without it, as when a script loads a
                // page, start and commit answer false and the refusal carries over.
                gate.UserNavigates();
                break;
            case Do::PageStarts:
                // True for the page the user went to, which spends the mark. The refusal is not
                // lifted yet, because the old page can still ask: at 850 ms, between start and
                // commit, it is refused.
                EXPECT_EQ(gate.PageStarted(), s.clean) << c.what << ", step " << i;
                break;
            case Do::PageCommits:
                // The commit lifts the refusal: at 950 ms a dialog is shown, only 450 ms after the
                // flood's last dismissal. If another page starts before the commit, the user's
                // claim is lost and the commit answers false.
                EXPECT_EQ(gate.PageCommitted(), s.clean) << c.what << ", step " << i;
                break;
            }
        }
    }
}

// ---- the context menu -----------------------------------------------------------------

// A menu written one letter an entry: c copy, l copy link, a select all, b back,
// f forward, r reload, i inspect, o any other action, - a separator.
std::vector<MenuEntry> Menu(const std::string& letters) {
    std::vector<MenuEntry> menu;
    for (const char l : letters) {
        MenuEntry e;
        switch (l) {
        case '-':
            e.separator = true;
            break;
        case 'c':
            e.action = MenuAction::Copy;
            break;
        case 'l':
            e.action = MenuAction::CopyLink;
            break;
        case 'a':
            e.action = MenuAction::SelectAll;
            break;
        case 'b':
            e.action = MenuAction::Back;
            break;
        case 'f':
            e.action = MenuAction::Forward;
            break;
        case 'r':
            e.action = MenuAction::Reload;
            break;
        case 'i':
            e.action = MenuAction::Inspect;
            break;
        default:
            // Any letter not listed lands here, so a mistyped table entry becomes an action the
            // policy drops and raises no error by itself.
            e.action = MenuAction::Other;
            break;
        }
        // One entry for each letter, in order: the test looks up pruned.keep by the letter's
        // index.
        menu.push_back(e);
    }
    return menu;
}

TEST(ContextMenuPolicy, KeepsWhatWorksWithSeparatorsOnlyBetween) {
    struct Case {
        const char* what;
        // Dropping an entry can leave separators side by side or at an end, and the extra ones go
        // too: obofr-o-co without its o entries is bfr--c, then bfr-c; c-i without the inspector
        // is c-, then c.
        std::string menu;
        bool inspector;
        std::string kept;
    } cases[] = {
        {"what works", "bfr-cla", false, "bfr-cla"},
        {"other actions go", "obofr-o-co", false, "bfr-c"},
        {"no separator at the top or bottom", "--c--", false, "c"},
        {"one separator between groups", "c--o--a", false, "c-a"},
        {"a separator left alone by its group goes", "b-oo-a", false, "b-a"},
        {"inspect only with the inspector", "c-i", false, "c"},
        {"inspect with the inspector", "c-i", true, "c-i"},
        {"nothing that works", "o-o-", false, ""},
        {"an empty menu", "", true, ""},
    };
    for (const Case& c : cases) {
        const std::vector<MenuEntry> menu = Menu(c.menu);
        const ContextMenuPolicy::Pruned pruned = ContextMenuPolicy(c.inspector).Prune(menu);
        // The flags run parallel to the menu and are indexed with its positions below, so a
        // different size has to stop the test here.
        ASSERT_EQ(pruned.keep.size(), menu.size()) << c.what;
        std::string kept;
        for (std::size_t i = 0; i < menu.size(); ++i)
            if (pruned.keep[i])
                kept += c.menu[i];
        // This shows that one separator is left between two groups, but not which one of a run was
        // kept.
        EXPECT_EQ(kept, c.kept) << c.what;
        EXPECT_EQ(pruned.show, !c.kept.empty()) << c.what;
    }
}

// ---- the crash page -------------------------------------------------------------------

TEST(CrashPage, SaysWhyAndOffersThePageAgain) {
    struct Case {
        ProcessEnd end;
        // A hang outweighs both a crash and an end by the reader, but exceeding the memory limit
        // outweighs the hang: the last two cases give the same text whatever this flag says.
        bool hung;
        const char* why;
    } cases[] = {
        {ProcessEnd::Crashed, false, "The page's process ended unexpectedly."},
        {ProcessEnd::EndedByReader, false, "The page was ended."},
        {ProcessEnd::EndedByReader, true, "The page stopped responding, so the reader ended it."},
        {ProcessEnd::Crashed, true, "The page stopped responding, so the reader ended it."},
        {ProcessEnd::ExceededMemory, false,
         "The page used more memory than the reader allows, so the reader ended it."},
        {ProcessEnd::ExceededMemory, true,
         "The page used more memory than the reader allows, so the reader ended it."},
    };
    for (const Case& c : cases) {
        const CrashPage::Shown shown = CrashPage::Stopped(c.end, c.hung, false, "res:///a.htm");
        EXPECT_EQ(shown.why, c.why);
        // The reason is looked for in its escaped form because it may hold characters that are
        // special in HTML, such as the apostrophe in the first one.
        EXPECT_NE(shown.html.find(HtmlEscape(c.why)), std::string::npos) << shown.html;
        EXPECT_NE(shown.html.find("href=\"res:///a.htm\""), std::string::npos) << shown.html;
        // The same end while the reader closes: the reason is still given, but no page is built.
        const CrashPage::Shown closing = CrashPage::Stopped(c.end, c.hung, true, "res:///a.htm");
        EXPECT_EQ(closing.why, c.why);
        EXPECT_EQ(closing.html, "");
    }
}

// ---- the hang check -------------------------------------------------------------------

TEST(HangCheck, EndsAProcessThatStaysSilent) {
    using A = HangCheck::Action;
    // Tick and Hidden both call HangCheck::Tick, with a page on show and without one. Close needs
    // a time and Open none, because the wait starts again at the moment the dialog closes.
    enum class Do { Tick, Hidden, Answer, Open, Close, Ended };
    struct Step {
        Do what;
        Ms at = 0ms;
        A action = A::None;    // of a tick
        // True once, for the end that follows EndProcess; a second end or a crash by itself gives
        // false.
        bool by_check = false; // of Ended: the check ended the process
    };
    struct Case {
        const char* what;
        // The limit is 5 s from the ping, its end included: 4999 ms does nothing, 5 s ends the
        // process. No second ping is sent while one is unanswered. Hidden ticks leave the ping
        // standing, so after a ping at 0 s the next shown tick, at 61 s, ends the process. A
        // dialog suspends the wait and its close starts a full one: closed at 61 s, the limit
        // falls at 66 s.
        std::vector<Step> steps;
    } cases[] = {
        {"an answered ping, then the next",
         {{Do::Tick, 0s, A::Ping}, {Do::Answer, 10ms}, {Do::Tick, 1s, A::Ping}}},
        {"silent up to the limit, then ended",
         {{Do::Tick, 0s, A::Ping},
          {Do::Tick, 1s},
          {Do::Tick, 4999ms},
          {Do::Tick, 5s, A::EndProcess},
          {Do::Ended, 5100ms, A::None, true},
          {Do::Tick, 6s, A::Ping}}},
        {"an answer just in time",
         {{Do::Tick, 0s, A::Ping}, {Do::Tick, 4s}, {Do::Answer, 4900ms}, {Do::Tick, 5s, A::Ping}}},
        {"no page shown: the check rests and forgets nothing",
         {{Do::Tick, 0s, A::Ping},
          {Do::Hidden, 5s},
          {Do::Hidden, 60s},
          {Do::Tick, 61s, A::EndProcess}}},
        {"nothing shown yet: nothing asked", {{Do::Hidden, 0s}, {Do::Tick, 10s, A::Ping}}},
        {"a page waiting for a dialog is not hung",
         {{Do::Tick, 0s, A::Ping},
          {Do::Open, 500ms},
          {Do::Tick, 1s},
          {Do::Tick, 60s},
          {Do::Close, 61s},
          {Do::Tick, 62s},
          {Do::Tick, 65999ms},
          {Do::Tick, 66s, A::EndProcess}}},
        {"dialogs over dialogs",
         {{Do::Open, 0s},
          {Do::Open, 1s},
          {Do::Close, 2s},
          {Do::Tick, 30s},
          {Do::Close, 31s},
          {Do::Tick, 32s, A::Ping}}},
        {"a crash by itself is not the check's",
         {{Do::Tick, 0s, A::Ping},
          {Do::Ended, 1s, A::None, false},
          {Do::Tick, 2s, A::Ping},
          {Do::Tick, 6999ms},
          {Do::Tick, 7s, A::EndProcess}}},
        {"the check's end is told once",
         {{Do::Tick, 0s, A::Ping},
          {Do::Tick, 5s, A::EndProcess},
          {Do::Ended, 5s, A::None, true},
          {Do::Ended, 6s, A::None, false}}},
    };
    for (const Case& c : cases) {
        HangCheck check;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            switch (s.what) {
            case Do::Tick:
                EXPECT_EQ(check.Tick(At(s.at), true), s.action) << c.what << ", step " << i;
                break;
            case Do::Hidden:
                EXPECT_EQ(check.Tick(At(s.at), false), A::None) << c.what << ", step " << i;
                break;
            case Do::Answer:
                check.Answered();
                break;
            case Do::Open:
                // Open dialogs are counted: with two opened and one closed, the tick at 30 s still
                // does nothing. No ping was waiting in that case, so the tick after the second
                // close sends one.
                check.DialogOpened();
                break;
            case Do::Close:
                check.DialogClosed(At(s.at));
                break;
            case Do::Ended:
                // The end also drops a waiting ping. After a crash at 1 s the tick at 2 s pings
                // afresh, and the limit falls at 7 s instead of 5 s.
                EXPECT_EQ(check.ProcessEnded(), s.by_check) << c.what << ", step " << i;
                break;
            }
        }
    }
}

// Silence is zero while no ping is waiting, both before the first and after an answer; in between
// it is the time since the ping. The ping is an ASSERT because the 3 s that follow are measured
// from it.
TEST(HangCheck, SilenceIsCountedFromThePing) {
    HangCheck check;
    EXPECT_EQ(check.Silence(At(0s)), Clock::duration::zero());
    ASSERT_EQ(check.Tick(At(0s), true), HangCheck::Action::Ping);
    EXPECT_EQ(check.Silence(At(3s)), 3s);
    check.Answered();
    EXPECT_EQ(check.Silence(At(4s)), Clock::duration::zero());
}

} // namespace
} // namespace vellumo::gtk

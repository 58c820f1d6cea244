// The browser's rules that need no engine: the reader's own message pages, the
// dialog-flood counter and the memory limit.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/gtk/dialog_flood.h"
#include "platform/gtk/message_page.h"
#include "platform/gtk/web_limits.h"

namespace vellumo::gtk {
namespace {

// Markup characters and both kinds of quote become entities, valid UTF-8 passes unchanged, and a
// bad byte becomes U+FFFD.
TEST(MessagePage, EscapesEveryTextThatComesFromOutside) {
    EXPECT_EQ(HtmlEscape("<img src=x onerror=alert(1)>"), "&lt;img src=x onerror=alert(1)&gt;");
    EXPECT_EQ(HtmlEscape("a&b \"c\" 'd'"), "a&amp;b &quot;c&quot; &#39;d&#39;");
    EXPECT_EQ(HtmlEscape("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(HtmlEscape("bad\xFF"), "bad\xEF\xBF\xBD");

    const std::string attack = "This book has no page or picture named "
                               "\"<img src=x onerror=alert(1)><script>alert(2)</script>\".";
    const std::string page = MessagePageHtml("Not in this book", attack);
    EXPECT_EQ(page.find("<img"), std::string::npos) << page;
    EXPECT_EQ(page.find("<script"), std::string::npos) << page;
    // The name must still be shown, in escaped form; dropping it would satisfy the two checks
    // above.
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;&lt;script&gt;"), std::string::npos)
        << page;
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    // Scripts are refused by the page's own policy even if markup ever got through.
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);

    const std::string stopped =
        StoppedPageHtml("It used too much memory.", "res:///b\\B.exe/x.htm\"><script>");
    EXPECT_EQ(stopped.find("<script"), std::string::npos) << stopped;
    // The address sits inside a quoted attribute, so an unescaped quote would end it and let the
    // rest become markup. Backslashes stay as they are.
    EXPECT_NE(stopped.find("href=\"res:///b\\B.exe/x.htm&quot;&gt;&lt;script&gt;\""),
              std::string::npos)
        << stopped;
    EXPECT_NE(stopped.find("It used too much memory."), std::string::npos);
    // With no address to go back to, the page has no link at all.
    EXPECT_EQ(StoppedPageHtml("Gone.", "").find("href"), std::string::npos);
}

TEST(DialogFlood, RefusesARunOfQuickDialogsUntilTheNextPage) {
    using namespace std::chrono_literals;
    DialogFlood flood;
    auto t = DialogFlood::Clock::time_point{} + 100s;
    // Slow dialogs never count as a run.
    for (int i = 0; i < 10; ++i) {
        // Allow is asked before a dialog is shown and Dismissed told when it closes. The gap that
        // counts runs from that closing to the next request, here 2.5 seconds.
        ASSERT_TRUE(flood.Allow(t)) << i;
        flood.Dismissed(t + 500ms);
        t += 3s;
    }
    EXPECT_FALSE(flood.Suppressing());
    // A loop: each one back within the quick time of the last dismissal.
    for (int i = 0; i < DialogFlood::kShownPerRun; ++i) {
        ASSERT_TRUE(flood.Allow(t)) << i;
        t += 200ms;
        flood.Dismissed(t);
        // A gap of exactly kQuick still counts as quick. The 200 ms a dialog stays open is not
        // part of it.
        t += DialogFlood::kQuick;
    }
    // The run has used up its kShownPerRun dialogs, so the next quick one is refused.
    EXPECT_FALSE(flood.Allow(t));
    EXPECT_TRUE(flood.Suppressing());
    // Refused from then on, however slowly asked.
    EXPECT_FALSE(flood.Allow(t + 60s));
    flood.Reset();
    EXPECT_FALSE(flood.Suppressing());
    EXPECT_TRUE(flood.Allow(t + 61s));
}

TEST(DialogFlood, APauseEndsTheRun) {
    using namespace std::chrono_literals;
    DialogFlood flood;
    auto t = DialogFlood::Clock::time_point{} + 100s;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < DialogFlood::kShownPerRun; ++i) {
            ASSERT_TRUE(flood.Allow(t)) << round << " " << i;
            flood.Dismissed(t + 100ms);
            t += 300ms;
        }
        // The next request comes kQuick + 201 ms after the last closing, so each round starts a
        // new run. Without that restart the second round would be refused.
        t += DialogFlood::kQuick + 1ms;
    }
    EXPECT_FALSE(flood.Suppressing());
}

TEST(WebProcessMemoryLimit, AQuarterOfMemoryWithinBounds) {
    constexpr std::uint64_t kGb = 1024ull * 1024 * 1024;
    // Zero bytes gives 1024, not the lower bound. Otherwise a quarter is kept between 512 and
    // 2048: 1 GB would give 256 and is raised, 3 GB gives 768, and 24 GB would give 6144 and is
    // cut.
    EXPECT_EQ(WebProcessMemoryLimitMb(0), 1024u);
    EXPECT_EQ(WebProcessMemoryLimitMb(1 * kGb), 512u);
    EXPECT_EQ(WebProcessMemoryLimitMb(3 * kGb), 768u);
    EXPECT_EQ(WebProcessMemoryLimitMb(4 * kGb), 1024u);
    EXPECT_EQ(WebProcessMemoryLimitMb(8 * kGb), 2048u);
    EXPECT_EQ(WebProcessMemoryLimitMb(24 * kGb), 2048u);
    EXPECT_EQ(WebProcessMemoryLimitMb(1024 * kGb), 2048u);
}

TEST(SandboxSocketsFit, UpToTheSocketAddressLimit) {
    EXPECT_TRUE(SandboxSocketsFit("/run/user/1000"));
    EXPECT_TRUE(SandboxSocketsFit("/home/ann/.cache"));
    // 108 bytes of address: 80 for the folder, 27 for the name, 1 for the NUL.
    EXPECT_TRUE(SandboxSocketsFit(std::string(80, 'a')));
    EXPECT_FALSE(SandboxSocketsFit(std::string(81, 'a')));
    // This path is 81 bytes long, one more than fits. An empty folder is refused although it is
    // short.
    EXPECT_FALSE(SandboxSocketsFit(
        "/work/wt/browser/build/tests/reader_window/work-hostile/print_to_file/home/.cache"));
    EXPECT_FALSE(SandboxSocketsFit(""));
}

} // namespace
} // namespace vellumo::gtk

// The browser's rules that need no engine: the charset a page is served with, the
// reader's own message pages, the dialog-flood counter and the memory limit.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "book/charset.h"
#include "platform/gtk/dialog_flood.h"
#include "platform/gtk/message_page.h"
#include "platform/gtk/web_limits.h"

namespace vellumo::gtk {
namespace {

TEST(ServedContentType, AddsACharsetOnlyToPagesThatDeclareNone) {
    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        std::string type;
    } cases[] = {
        {"UTF-8 without a declaration", "a.htm", "<p>Caf\xC3\xA9</p>", "text/html; charset=utf-8"},
        {"Windows-1252 without a declaration", "a.htm", "<p>Caf\xE9</p>",
         "text/html; charset=windows-1252"},
        {"plain ASCII is UTF-8", "a.html", "<p>Cafe</p>", "text/html; charset=utf-8"},
        {"empty page", "a.htm", "", "text/html; charset=utf-8"},
        {"plain text", "notes.TXT", "caf\xE9", "text/plain; charset=windows-1252"},
        {"meta charset", "a.htm", "<meta charset=\"utf-8\"><p>Caf\xE9</p>", "text/html"},
        {"meta charset unquoted, upper case", "a.htm", "<HEAD><META CHARSET=iso-8859-2>",
         "text/html"},
        {"meta charset self-closed", "a.htm", "<meta charset='koi8-r'/>", "text/html"},
        {"http-equiv", "a.htm",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">",
         "text/html"},
        {"http-equiv, content first", "a.htm",
         "<meta content='text/html;charset=big5' http-equiv='content-type'>", "text/html"},
        {"XML declaration", "a.htm", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><p>\xE9",
         "text/html"},
        {"UTF-8 byte-order mark", "a.htm", "\xEF\xBB\xBF<p>Caf\xC3\xA9</p>", "text/html"},
        {"UTF-16 byte-order mark", "a.htm", std::string("\xFF\xFE<\0p\0", 6), "text/html"},
        {"UTF-16 big-endian mark", "notes.txt", std::string("\xFE\xFF\0a", 4), "text/plain"},
        // What is not a declaration.
        {"meta charset in a comment", "a.htm", "<!-- <meta charset=utf-8> --><p>\xE9",
         "text/html; charset=windows-1252"},
        {"meta without charset", "a.htm", "<meta name=\"author\" content=\"charset=x\">\xE9",
         "text/html; charset=windows-1252"},
        {"http-equiv without charset", "a.htm",
         "<meta http-equiv=\"content-type\" content=\"text/html\">\xC3\xA9",
         "text/html; charset=utf-8"},
        {"empty charset", "a.htm", "<meta charset=\"\">\xC3\xA9", "text/html; charset=utf-8"},
        {"a tag that only starts with meta", "a.htm", "<metadata charset=x>\xE9",
         "text/html; charset=windows-1252"},
        {"truncated UTF-8", "a.htm", "<p>Caf\xC3", "text/html; charset=windows-1252"},
        // Other types are served as they are.
        {"style sheet", "s.css", "p{content:'\xE9'}", "text/css"},
        {"picture", "a.gif", "GIF89a\xE9", "image/gif"},
        {"XHTML", "a.xhtml", "<p>\xE9</p>", "application/xhtml+xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServedContentType(c.name, c.bytes), c.type) << c.what;
}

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
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;&lt;script&gt;"), std::string::npos)
        << page;
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    // Scripts are refused by the page's own policy even if markup ever got through.
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);

    const std::string stopped =
        StoppedPageHtml("It used too much memory.", "res:///b\\B.exe/x.htm\"><script>");
    EXPECT_EQ(stopped.find("<script"), std::string::npos) << stopped;
    EXPECT_NE(stopped.find("href=\"res:///b\\B.exe/x.htm&quot;&gt;&lt;script&gt;\""),
              std::string::npos)
        << stopped;
    EXPECT_NE(stopped.find("It used too much memory."), std::string::npos);
    EXPECT_EQ(StoppedPageHtml("Gone.", "").find("href"), std::string::npos);
}

TEST(DialogFlood, RefusesARunOfQuickDialogsUntilTheNextPage) {
    using namespace std::chrono_literals;
    DialogFlood flood;
    auto t = DialogFlood::Clock::time_point{} + 100s;
    // Slow dialogs never count as a run.
    for (int i = 0; i < 10; ++i) {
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
        t += DialogFlood::kQuick;
    }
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
        t += DialogFlood::kQuick + 1ms;
    }
    EXPECT_FALSE(flood.Suppressing());
}

TEST(WebProcessMemoryLimit, AQuarterOfMemoryWithinBounds) {
    constexpr std::uint64_t kGb = 1024ull * 1024 * 1024;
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
    EXPECT_FALSE(SandboxSocketsFit(
        "/work/wt/browser/build/tests/reader_window/work-hostile/print_to_file/home/.cache"));
    EXPECT_FALSE(SandboxSocketsFit(""));
}

} // namespace
} // namespace vellumo::gtk

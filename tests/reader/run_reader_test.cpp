/*
 * Drives RunReader from start to exit code against the fake window system. A book that cannot be
 * opened gives code 1 and one message, before a window is made; one that opens goes through load,
 * show, run and quit and gives 0. Callbacks set with OnRun act as the reader while the loop runs,
 * and the call log afterwards gives the order of events.
 */
#include <gtest/gtest.h>

#include "reader/run_reader.h"
#include "tests/reader/reader_fixture.h"

namespace vellumo::testing {
namespace {

TEST(RunReader, RefusesABookThatCannotBeOpened) {
    struct Case {
        const char* what;
        bool package;
        PackageContents contents;
        std::string message;
    } cases[] = {
        {"no package", false, {}, "This book cannot be opened: no book package."},
        {"no record", true, {.record = false}, "This book cannot be opened: the book package holds no book record."},
    };
    for (const auto& c : cases) {
        fake::FakeWindowSystem ws;
        if (c.package)
            ws.SetPackage(MakePackage({}, c.contents));
        ::testing::internal::CaptureStderr();
        const int code = RunReader(ws);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 1) << c.what;
        ASSERT_EQ(ws.message_boxes().size(), 1u) << c.what;
        EXPECT_EQ(ws.message_boxes()[0].text, c.message) << c.what;
        EXPECT_EQ(ws.message_boxes()[0].title, "Vellumo Reader") << c.what;
        EXPECT_EQ(ws.message_boxes()[0].icon, ui::MessageIcon::Critical) << c.what;
        EXPECT_EQ(err, c.message + "\n") << c.what;
        EXPECT_EQ(ws.run_count(), 0) << c.what;
        EXPECT_EQ(ws.log().FindPrefix("CreateWindow"), fake::CallLog::npos) << c.what;
    }
}

TEST(RunReader, LoadsShowsAndRunsUntilTheWindowCloses) {
    fake::FakeWindowSystem ws;
    ws.SetPackage(MakePackage({}));
    bool was_visible = false;
    ws.OnRun([&] {
        fake::FakeWindow* main = ws.window("frmmain");
        // ASSERT_NE leaves only the lambda, not the test; was_visible then stays false and the
        // check below fails as well.
        ASSERT_NE(main, nullptr);
        was_visible = main->IsVisible();
        main->Close();
    });
    EXPECT_EQ(RunReader(ws), 0);
    EXPECT_TRUE(was_visible);
    EXPECT_TRUE(ws.quit());
    EXPECT_TRUE(ws.message_boxes().empty());
    const auto& log = ws.log();
    const auto navigate = log.FindPrefix("WebView.Navigate(RES://");
    const auto show = log.Find("frmmain.Show");
    const auto run = log.Find("Run");
    const auto quit = log.Find("Quit");
    ASSERT_NE(navigate, fake::CallLog::npos) << log.Dump();
    EXPECT_LT(navigate, show);
    EXPECT_LT(show, run);
    EXPECT_LT(run, quit);
    // The windows are gone once RunReader returns.
    EXPECT_EQ(ws.window("frmmain"), nullptr);
    EXPECT_EQ(ws.window("frmAbout"), nullptr);
}

// Unlike a missing record, a missing home page is no reason to refuse the book: the message comes
// before the window is shown, and the loop still runs once.
TEST(RunReader, EmptyHomePageStillRunsTheWindow) {
    fake::FakeWindowSystem ws;
    RecordFields fields;
    fields.home_page = "";
    ws.SetPackage(MakePackage(fields));
    ws.OnRun([&] { ws.window("frmmain")->Close(); });
    EXPECT_EQ(RunReader(ws), 0);
    ASSERT_EQ(ws.message_boxes().size(), 1u);
    EXPECT_EQ(ws.message_boxes()[0].title, "Error Loading Home Page");
    EXPECT_LT(ws.log().FindPrefix("MessageBox("), ws.log().Find("frmmain.Show"));
    EXPECT_EQ(ws.run_count(), 1);
}

} // namespace
} // namespace vellumo::testing

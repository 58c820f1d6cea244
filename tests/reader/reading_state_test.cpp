/*
 * Follows the remembered reading state from its text values to the running form. The first tests
 * convert between ReadingState and StateValues without a window, and check the rule that turns
 * remembering off. RememberTest then shares one FakeStateData with the fake window system: a test
 * fills its values before Open, plays the browser with ShowPage, lets TickTimers or Unload write,
 * and reads the outcome back from the same object. Seeding has to come before Open, since the form
 * takes its window state, zoom and offer from those values when it starts.
 */
#include "reader/reading_state.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "reader/frmmain.h"
#include "reader/run_reader.h"
#include "tests/reader/reader_fixture.h"

namespace vellumo::testing {
namespace {

using fake::FakeBrowser;
using fake::FakeStateData;

// Captures std::cerr while it lives.
class CaptureStderr {
public:
    // Relies on the member order: text_ is declared first, so its buffer exists when it is handed
    // to std::cerr. The old buffer comes back before text_ is destroyed, so std::cerr is not left
    // with a dangling one.
    CaptureStderr() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~CaptureStderr() { std::cerr.rdbuf(old_); }
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

// The numbers are exact in binary and 1.25 is a zoom step, so equality can be asked for without a
// tolerance. The title carries quotes and a line break to show that the values keep them.
TEST(ReadingStateValues, RoundTrip) {
    ReadingState state;
    state.width = 9000;
    state.height = 6000.5f;
    state.maximized = false;
    state.full_screen = true;
    state.zoom = 1.25;
    state.page = "CHAPTER 2.HTM";
    state.title = "Two: the \"lens\"\nline";
    state.scroll_y = 1234.5;
    EXPECT_EQ(ReadingStateFromValues(ValuesFromReadingState(state)), state);
    EXPECT_EQ(ReadingStateFromValues({}), ReadingState{});
    EXPECT_EQ(ReadingStateFromValues(ValuesFromReadingState(ReadingState{})), ReadingState{});
}

// Width and height count only as a pair, so one bad side drops the good one too. Zoom is mended
// where it can be: 40 comes down to 3.0 and 1.3 moves to the step 1.25, while -2 is dropped. A
// scroll position needs a valid page, so "../etc/passwd" takes its "10" with it, but a bad scroll
// leaves the page A.HTM in place.
TEST(ReadingStateValues, NonsenseIsReadAsUnset) {
    const struct {
        const char* what;
        StateValues values;
        ReadingState wanted;
    } cases[] = {
        {"width alone", {{"width", "9000"}}, {}},
        {"tiny window", {{"width", "15"}, {"height", "9000"}}, {}},
        {"huge window", {{"width", "1e9"}, {"height", "9000"}}, {}},
        {"not a number", {{"width", "9000px"}, {"height", "9000"}}, {}},
        {"nan", {{"width", "nan"}, {"height", "9000"}}, {}},
        {"flag", {{"maximized", "yes"}, {"full-screen", "1"}}, {}},
        {"zoom far out",
         {{"zoom", "40"}},
         [] {
             ReadingState s;
             s.zoom = 3.0;
             return s;
         }()},
        {"zoom between steps",
         {{"zoom", "1.3"}},
         [] {
             ReadingState s;
             s.zoom = 1.25;
             return s;
         }()},
        {"zoom negative", {{"zoom", "-2"}}, {}},
        {"page with a path", {{"page", "../etc/passwd"}, {"scroll-y", "10"}}, {}},
        {"negative scroll",
         {{"page", "A.HTM"}, {"scroll-y", "-5"}},
         [] {
             ReadingState s;
             s.page = "A.HTM";
             return s;
         }()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadingStateFromValues(c.values), c.wanted) << c.what;
}

// Only the exact argument --no-remember counts; the same word without dashes does not. The third
// parameter switches remembering off by itself when it is "1", while null and "0" leave it on.
TEST(ReadingStateValues, RememberingIsOffOnAskingOnly) {
    const char* plain[] = {"reader"};
    const char* off[] = {"reader", "--no-remember"};
    const char* other[] = {"reader", "--remember", "no-remember"};
    EXPECT_TRUE(RememberWanted(1, plain, nullptr));
    EXPECT_FALSE(RememberWanted(2, off, nullptr));
    EXPECT_TRUE(RememberWanted(3, other, nullptr));
    EXPECT_FALSE(RememberWanted(1, plain, "1"));
    EXPECT_TRUE(RememberWanted(1, plain, "0"));
    EXPECT_TRUE(RememberWanted(1, plain, ""));
}

// The test and the window system hold the same FakeStateData, so values can still be changed after
// SetUp, and what the form saved can be read after it has closed.
class RememberTest : public ReaderTest {
protected:
    void SetUp() override {
        data = std::make_shared<FakeStateData>();
        ws.SetStateData(data);
        SetBook({});
    }
    std::unique_ptr<frmmain> Open(bool remember = true) {
        auto form = std::make_unique<frmmain>(ws, ws.Package(), remember);
        form->Load();
        form->Show();
        return form;
    }
    FakeBrowser& Web() { return Main().Get<FakeBrowser>("WebView"); }
    // The browser shows a page of the book.
    void ShowPage(const std::string& name, const std::string& title, double y,
                  ui::ViewChange change = ui::ViewChange::Navigated) {
        Web().Show({"RES://C:\\Books\\Book.exe/" + name, name, title, y}, change);
    }
    std::string Value(const std::string& key) {
        auto it = data->values.find(key);
        return it == data->values.end() ? "(none)" : it->second;
    }

    std::shared_ptr<FakeStateData> data;
};

// With nothing stored the form must not ask for a zoom at all, not even for 1.
TEST_F(RememberTest, TheFirstStartIsAsDesigned) {
    auto form = Open();
    EXPECT_EQ(Main().spec().initial_state, ui::WindowState::Maximized);
    EXPECT_EQ(Main().spec().inner_width, 0);
    EXPECT_FALSE(ws.log().Contains("WebView.SetZoom(1)"));
    EXPECT_FALSE(Web().OfferShown());
    EXPECT_EQ(Web().url(), "RES://C:\\Books\\Book.exe/chapter1.htm");
}

TEST_F(RememberTest, WindowZoomAndPageComeBack) {
    data->values = ValuesFromReadingState([] {
        ReadingState s;
        s.width = 9000;
        s.height = 6000;
        s.maximized = false;
        s.zoom = 1.5;
        s.page = "CHAPTER3.HTM";
        s.title = "Three";
        s.scroll_y = 640;
        return s;
    }());
    auto form = Open();
    EXPECT_EQ(Main().spec().initial_state, ui::WindowState::Normal);
    EXPECT_EQ(Main().spec().inner_width, 9000);
    EXPECT_EQ(Main().spec().inner_height, 6000);
    // The zoom before the first page; the home page still comes first.
    const std::size_t zoom = ws.log().Find("WebView.SetZoom(1.5)");
    EXPECT_NE(zoom, fake::CallLog::npos);
    // Searching from the SetZoom entry must find the same Navigate as searching from the start.
    // Had the form navigated first, the second search would give an earlier entry.
    EXPECT_EQ(ws.log().FindPrefix("WebView.Navigate(", zoom),
              ws.log().Find("WebView.Navigate(RES://C:\\Books\\Book.exe/chapter1.htm)"));
    EXPECT_FALSE(ws.log().Contains("WebView.ShowNotice(150 %)"));
    EXPECT_TRUE(Web().OfferShown());
    EXPECT_EQ(Web().offer_text(), "Continue where you left off: Three");
    // The home page of the start-up keeps the offer, and the remembered page stays.
    ShowPage("CHAPTER1.HTM", "One", 0);
    ShowPage("CHAPTER1.HTM", "One", 0, ui::ViewChange::Loaded);
    EXPECT_TRUE(Web().OfferShown());
    // A tick and the close are both chances to save. Neither may replace CHAPTER3.HTM at 640 with
    // the home page while the offer stands.
    ws.TickTimers();
    form->Unload();
    EXPECT_EQ(Value("page"), "CHAPTER3.HTM");
    EXPECT_EQ(Value("scroll-y"), "640");
}

TEST_F(RememberTest, TheOfferOpensThePageWhereItWasLeft) {
    data->values = {{"page", "CHAPTER3.HTM"}, {"title", ""}, {"scroll-y", "640"}};
    auto form = Open();
    EXPECT_EQ(Web().offer_text(), "Continue where you left off: CHAPTER3.HTM");
    ShowPage("CHAPTER1.HTM", "One", 0);
    // Clearing the log leaves only what accepting the offer causes: one navigation that carries
    // the scroll position, then the focus for the page.
    ws.log().Clear();
    Web().AcceptOffer();
    EXPECT_EQ(
        ws.log().lines(),
        (std::vector<std::string>{"WebView.NavigateAt(RES://C:\\Books\\Book.exe/CHAPTER3.HTM, 640)",
                                  "WebView.SetFocus"}));
    EXPECT_FALSE(Web().OfferShown());
}

TEST_F(RememberTest, AnyOtherNavigationDismissesTheOffer) {
    data->values = {{"page", "CHAPTER3.HTM"}, {"title", "Three"}, {"scroll-y", "640"}};
    auto form = Open();
    // This first report is the home page of the start-up and keeps the offer; the next one is the
    // reader's own move and ends it.
    ShowPage("CHAPTER1.HTM", "One", 0);
    ASSERT_TRUE(Web().OfferShown());
    ShowPage("CHAPTER2.HTM", "Two", 0); // a link
    EXPECT_FALSE(Web().OfferShown());
    ShowPage("CHAPTER2.HTM", "Two", 300, ui::ViewChange::Scrolled);
    form->Unload();
    EXPECT_EQ(Value("page"), "CHAPTER2.HTM");
    EXPECT_EQ(Value("title"), "Two");
    EXPECT_EQ(Value("scroll-y"), "300");
}

// The stored name is compared with the record's chapter1.htm without regard to case. Each round
// has its own window system and state, so no form sees the values of another.
TEST_F(RememberTest, NoOfferWhenTheReaderLeftOffAtTheTopOfHome) {
    for (const char* page : {"CHAPTER1.HTM", "chapter1.htm"}) {
        fake::FakeWindowSystem local;
        local.SetPackage(MakePackage({}));
        auto state = std::make_shared<FakeStateData>();
        state->values = {{"page", page}, {"scroll-y", "0"}};
        local.SetStateData(state);
        frmmain form(local, local.Package(), true);
        form.Load();
        EXPECT_FALSE(local.window("frmmain")->Get<FakeBrowser>("WebView").OfferShown()) << page;
    }
    // Home, scrolled down: that is elsewhere.
    data->values = {{"page", "CHAPTER1.HTM"}, {"scroll-y", "900"}};
    auto form = Open();
    EXPECT_TRUE(Web().OfferShown());
}

TEST_F(RememberTest, ChangesAreWrittenAtMostEveryTickAndAtClose) {
    auto form = Open();
    ShowPage("CHAPTER1.HTM", "One", 0);
    ws.TickTimers();
    // The first report of a page counts as a change, so the first tick saves.
    EXPECT_EQ(data->saves, 1);
    ws.TickTimers(); // nothing changed since
    EXPECT_EQ(data->saves, 1);
    ShowPage("CHAPTER1.HTM", "One", 250, ui::ViewChange::Scrolled);
    Main().PressKey({ui::Key::Character, '+', true});
    ws.TickTimers();
    // A scroll and a zoom between two ticks share one save.
    EXPECT_EQ(data->saves, 2);
    EXPECT_EQ(Value("scroll-y"), "250");
    EXPECT_EQ(Value("zoom"), "1.1");
    // The window: restored to a size, then maximised; full screen keeps both.
    Main().ResizeTo(9105, 6405, 9000, 6000, ui::WindowState::Normal);
    // Only the size in the normal state is kept: 9000 by 6000 survives both the maximised 19200 by
    // 14000 and the full screen after it.
    Main().ResizeTo(19200, 15000, 19200, 14000, ui::WindowState::Maximized);
    Main().PressKey({ui::Key::F11});
    Main().ResizeTo(19200, 15360, 19200, 15360, ui::WindowState::Maximized);
    form->Unload();
    EXPECT_EQ(data->saves, 3);
    EXPECT_EQ(Value("width"), "9000");
    EXPECT_EQ(Value("height"), "6000");
    EXPECT_EQ(Value("maximized"), "true");
    EXPECT_EQ(Value("full-screen"), "true");
}

TEST_F(RememberTest, ADamagedStateIsIgnoredWithOneLine) {
    data->load_problem = "the reading state /x/y.state has a damaged line 3";
    CaptureStderr err;
    auto form = Open();
    EXPECT_EQ(err.text(), "vellumo-reader: the reading state /x/y.state has a damaged line 3; it "
                          "is ignored\n");
    EXPECT_EQ(Main().spec().initial_state, ui::WindowState::Maximized);
    EXPECT_FALSE(Web().OfferShown());
}

// Each round scrolls to a new position, 0, 100 and 200, so each tick has something to save. The
// close tries once more although nothing changed since, because the last save failed: 3 + 1 = 4
// attempts, but one message.
TEST_F(RememberTest, AnUnwritableStateIsToldOnce) {
    data->save_problem = "the reading state /x/y.state cannot be written";
    CaptureStderr err;
    auto form = Open();
    for (int i = 0; i < 3; ++i) {
        ShowPage("CHAPTER1.HTM", "One", 100.0 * i, ui::ViewChange::Scrolled);
        ws.TickTimers();
    }
    form->Unload();
    EXPECT_EQ(data->saves, 4);
    EXPECT_EQ(err.text(), "vellumo-reader: the reading state /x/y.state cannot be written; the "
                          "reading state is not kept\n");
    EXPECT_TRUE(ws.quit()) << "the book closes all the same";
}

// The stored values would change window, zoom and offer if they were read. The page and zoom
// changes that follow would be saved at the tick or the close if remembering were on.
TEST_F(RememberTest, NoRememberReadsAndWritesNothing) {
    data->values = {{"page", "CHAPTER3.HTM"}, {"zoom", "2"}, {"maximized", "false"}};
    const StateValues before = data->values;
    auto form = Open(false);
    EXPECT_EQ(ws.state_opens(), 0);
    EXPECT_EQ(Main().spec().initial_state, ui::WindowState::Maximized);
    EXPECT_FALSE(Web().OfferShown());
    ShowPage("CHAPTER2.HTM", "Two", 10);
    Main().PressKey({ui::Key::Character, '+', true});
    ws.TickTimers();
    form->Unload();
    EXPECT_EQ(data->saves, 0);
    EXPECT_EQ(data->values, before);
}

TEST_F(RememberTest, RunReaderRemembersUnlessTold) {
    for (bool remember : {true, false}) {
        fake::FakeWindowSystem local;
        local.SetPackage(MakePackage({}));
        auto state = std::make_shared<FakeStateData>();
        local.SetStateData(state);
        // The callback has to be set before RunReader, which calls it from inside Run. Closing the
        // window there leads to the one save, though no page was ever reported.
        local.OnRun([&] { local.window("frmmain")->Close(); });
        EXPECT_EQ(RunReader(local, remember), 0);
        EXPECT_EQ(local.state_opens(), remember ? 1 : 0);
        EXPECT_EQ(state->saves, remember ? 1 : 0);
    }
}

} // namespace
} // namespace vellumo::testing

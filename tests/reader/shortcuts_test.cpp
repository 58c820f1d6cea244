/*
 * Presses keys in the fake main window and compares what reaches the browser and the window with
 * what the toolbar commands should cause. Ctrl, Alt and CtrlKey build the chords, and Calls
 * reduces the log to the lines that matter. The later tests cover focus, zoom steps, the About
 * window and the names given to screen readers. The last one checks the shortcut table itself,
 * without a window.
 */
#include <gtest/gtest.h>

#include <set>

#include "reader/frmmain.h"
#include "reader/shortcuts.h"
#include "tests/reader/reader_fixture.h"

namespace vellumo::testing {
namespace {

using fake::FakeBrowser;
using ui::Key;
using ui::KeyChord;

// Letters stay lower case and Shift travels as a flag: Shift+Ctrl+F is 'f' with shift set, not
// 'F'.
KeyChord Ctrl(char32_t c, bool shift = false) {
    return {Key::Character, c, true, shift, false};
}
KeyChord Alt(Key key) {
    return {key, 0, false, false, true};
}
KeyChord CtrlKey(Key key, bool shift = false) {
    return {key, 0, true, shift, false};
}

constexpr const char* kHome = "WebView.Navigate(RES://C:\\Books\\Book.exe/chapter1.htm)";

// What the window and the browser were asked for, in order.
std::vector<std::string> Calls(const fake::CallLog& log) {
    std::vector<std::string> calls;
    // rfind with position 0 can match only at the start, so this is a prefix test. Log lines of
    // other controls are dropped.
    for (const auto& line : log.lines())
        if (line.rfind("WebView.", 0) == 0 || line.rfind("frmmain.", 0) == 0)
            calls.push_back(line);
    return calls;
}

// The order inside a list matters: Back acts first and then gives the page the focus, while Find
// focuses the page before it opens the bar, which could otherwise lose the keyboard again. A new
// form per case keeps zoom, full screen and the find bar from carrying over.
TEST_F(ReaderTest, ShortcutsRunTheCommandsOfTheirButtons) {
    struct Case {
        const char* what;
        KeyChord key;
        std::vector<std::string> calls;
        std::set<int> hidden = {}; // toolbar buttons the book hides
        bool find_open = false;    // the find bar is open before the key
    } cases[] = {
        {"Alt+Left", Alt(Key::Left), {"WebView.GoBack", "WebView.SetFocus"}},
        {"mouse back", {Key::BrowserBack}, {"WebView.GoBack", "WebView.SetFocus"}},
        {"Alt+Right", Alt(Key::Right), {"WebView.GoForward", "WebView.SetFocus"}},
        {"mouse forward", {Key::BrowserForward}, {"WebView.GoForward", "WebView.SetFocus"}},
        {"Alt+Home", Alt(Key::Home), {kHome, "WebView.SetFocus"}},
        {"F5", {Key::F5}, {"WebView.Refresh", "WebView.SetFocus"}},
        {"Ctrl+R", Ctrl('r'), {"WebView.Refresh", "WebView.SetFocus"}},
        {"Escape while loading", {Key::Escape}, {"WebView.Stop", "WebView.SetFocus"}},
        {"Escape with the find bar open", {Key::Escape}, {"WebView.CloseFind"}, {}, true},
        {"Ctrl+F", Ctrl('f'), {"WebView.SetFocus", "WebView.ShowFind"}},
        {"Shift+Ctrl+F", Ctrl('f', true), {"WebView.SetFocus", "WebView.ShowBookSearch"}},
        {"Ctrl+G", Ctrl('g'), {"WebView.FindNext"}},
        {"Shift+Ctrl+G", Ctrl('g', true), {"WebView.FindPrevious"}},
        {"F3", {Key::F3}, {"WebView.FindNext"}},
        {"Shift+F3", {Key::F3, 0, false, true}, {"WebView.FindPrevious"}},
        {"Ctrl+P", Ctrl('p'), {"WebView.SetFocus", "WebView.ShowPrint"}},
        {"Ctrl+plus", Ctrl('+'), {"WebView.SetZoom(1.1)", "WebView.ShowNotice(110 %)"}},
        {"Ctrl+equals", Ctrl('='), {"WebView.SetZoom(1.1)", "WebView.ShowNotice(110 %)"}},
        {"Ctrl+wheel up",
         {Key::WheelUp, 0, true},
         {"WebView.SetZoom(1.1)", "WebView.ShowNotice(110 %)"}},
        {"Ctrl+minus", Ctrl('-'), {"WebView.SetZoom(0.9)", "WebView.ShowNotice(90 %)"}},
        {"Ctrl+wheel down",
         {Key::WheelDown, 0, true},
         {"WebView.SetZoom(0.9)", "WebView.ShowNotice(90 %)"}},
        {"Ctrl+0", Ctrl('0'), {"WebView.SetZoom(1)", "WebView.ShowNotice(100 %)"}},
        {"Ctrl+Home", CtrlKey(Key::Home), {"WebView.ScrollTo(top)"}},
        {"Ctrl+End", CtrlKey(Key::End), {"WebView.ScrollTo(bottom)"}},
        {"F11", {Key::F11}, {"frmmain.SetFullScreen(true)"}},
        {"F7", {Key::F7}, {"WebView.SetCaretBrowsing(true)"}},
        // A hidden button's command stays out of reach, as the book wants.
        {"Ctrl+P, Print hidden", Ctrl('p'), {}, {6}},
        {"Alt+Left, Back hidden", Alt(Key::Left), {}, {0}},
        {"F3, Find hidden", {Key::F3}, {}, {5}},
        {"Shift+Ctrl+F, Find hidden", Ctrl('f', true), {}, {5}},
        {"Escape, Stop hidden", {Key::Escape}, {}, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::FakeWindowSystem local;
        RecordFields fields;
        for (int i : c.hidden)
            fields.flags[static_cast<std::size_t>(i)] = "false";
        local.SetPackage(MakePackage(fields));
        frmmain form(local, local.Package());
        form.Load();
        form.Show();
        auto& main = *local.window("frmmain");
        // Opened before the log is cleared, so the ShowFind of the set-up does not count as an
        // answer to the key.
        if (c.find_open)
            main.Get<FakeBrowser>("WebView").ShowFind();
        local.log().Clear();
        // True for the hidden buttons too: the key is taken and does nothing, rather than going on
        // to the page.
        EXPECT_TRUE(main.PressKey(c.key));
        EXPECT_EQ(Calls(local.log()), c.calls);
    }
}

TEST_F(ReaderTest, KeysThatAreNoShortcutGoOnToThePage) {
    auto form = Start();
    form->Show();
    ws.log().Clear();
    for (const KeyChord& key :
         {KeyChord{Key::Left}, KeyChord{Key::Home}, KeyChord{Key::Return}, Ctrl('x'),
          Ctrl('x', true), KeyChord{Key::F5, 0, false, true}, Alt(Key::End),
          // Shift with Ctrl+Home or Ctrl+End selects in the page.
          CtrlKey(Key::Home, true), CtrlKey(Key::End, true)})
        EXPECT_FALSE(Main().PressKey(key));
    // The whole log is checked here, not just the lines that Calls keeps.
    EXPECT_TRUE(ws.log().lines().empty()) << ws.log().Dump();
}

TEST_F(ReaderTest, FullScreenAndCaretBrowsingToggle) {
    auto form = Start();
    form->Show();
    // The third round shows that switching off leaves a state that can be switched on again.
    for (bool on : {true, false, true}) {
        Main().PressKey({Key::F11});
        Main().PressKey({Key::F7});
        EXPECT_EQ(Main().FullScreen(), on);
        EXPECT_EQ(Main().Get<FakeBrowser>("WebView").caret_browsing(), on);
    }
}

TEST_F(ReaderTest, CloseShortcutsEndTheProgramAsTheCloseBoxDoes) {
    for (const KeyChord& key : {Ctrl('w'), Ctrl('q')}) {
        fake::FakeWindowSystem local;
        local.SetPackage(MakePackage({}));
        frmmain form(local, local.Package());
        form.Load();
        form.Show();
        EXPECT_TRUE(local.window("frmmain")->PressKey(key));
        EXPECT_TRUE(local.quit());
        EXPECT_EQ(form.HomeUrl(), "");
    }
}

TEST_F(ReaderTest, TheKeyboardStartsInThePageOnceTheHomePageIsAskedFor) {
    auto form = Start();
    const std::size_t navigate = ws.log().FindPrefix("WebView.Navigate(");
    ASSERT_NE(navigate, fake::CallLog::npos);
    // The search starts at the Navigate entry, so a focus set earlier would not count.
    EXPECT_NE(ws.log().Find("WebView.SetFocus", navigate), fake::CallLog::npos);

    // No home page: nothing is asked for, and nothing takes the keyboard.
    fake::FakeWindowSystem local;
    RecordFields fields;
    fields.home_page = "";
    local.SetPackage(MakePackage(fields));
    frmmain empty(local, local.Package());
    empty.Load();
    EXPECT_FALSE(local.log().Contains("WebView.SetFocus"));
}

TEST_F(ReaderTest, EscapeClosesTheAboutWindow) {
    auto form = Start();
    form->Show();
    // Turns true only inside the modal callback, so the test also fails if the About window never
    // opens.
    bool escaped = false;
    About().OnModal([&](fake::FakeWindow& about) {
        EXPECT_FALSE(about.PressKey({Key::Return}));
        escaped = about.PressKey({Key::Escape});
    });
    Main().PressKey({Key::F11}); // any other window's key leaves the About window alone
    // Index 7 is the About button. The callback set above runs within this call, while the window
    // is modal.
    form->ButtonEx1_Click(7);
    EXPECT_TRUE(escaped);
    EXPECT_FALSE(About().IsVisible());
}

// Plus goes from 1.0 to 1.1 and 1.25, and Ctrl+0 returns to 1.0. Minus then walks down through
// 0.9, 0.8 and 0.67 to 0.5, where a further press changes nothing.
TEST_F(ReaderTest, ZoomStepsFromWhereThePageStands) {
    auto form = Start();
    form->Show();
    auto& web = Main().Get<FakeBrowser>("WebView");
    const struct {
        KeyChord key;
        double zoom;
    } steps[] = {{Ctrl('+'), 1.1}, {Ctrl('+'), 1.25}, {Ctrl('0'), 1.0},
                 {Ctrl('-'), 0.9}, {Ctrl('-'), 0.8},  {Ctrl('-'), 0.67},
                 {Ctrl('-'), 0.5}, {Ctrl('-'), 0.5},  {Ctrl('0'), 1.0}};
    for (const auto& step : steps) {
        Main().PressKey(step.key);
        EXPECT_DOUBLE_EQ(web.Zoom(), step.zoom);
    }
    // A zoom the engine refused shows nothing.
    web.FailSetter("SetZoom");
    // The last step left the zoom at 1.0, so a successful key would have shown 110 %.
    ws.log().Clear();
    Main().PressKey(Ctrl('+'));
    EXPECT_FALSE(ws.log().Contains("WebView.ShowNotice(110 %)")) << ws.log().Dump();
}

// A single & marks an access key and is dropped, while && stands for one &: "Re&load" gives
// Reload, "Home && Away" gives Home & Away. A caption with nothing left, such as "&" or blanks
// alone, falls back to the button's standard name.
TEST_F(ReaderTest, ToolbarButtonsTellScreenReadersTheirNames) {
    RecordFields fields;
    fields.captions = {"&Back", "", "Re&load", "Home && Away", "   ", "&", "Print&", "About"};
    auto form = Start(fields);
    const char* names[] = {"Back", "Forward", "Reload", "Home & Away",
                           "Stop", "Find",    "Print",  "About"};
    for (int i = 0; i < 8; ++i) {
        auto& host = Main().Host("ButtonEx1(" + std::to_string(i) + ")");
        EXPECT_EQ(host.AccessibleName(), names[i]) << i;
        // The flat design shows no focus itself: the host's ring does, for the keyboard.
        EXPECT_TRUE(host.KeyboardFocusRing()) << i;
    }
}

TEST_F(ReaderTest, AboutValuesAreLabelledByTheirCaptions) {
    auto form = Start();
    const struct {
        const char* value;
        const char* caption;
    } pairs[] = {{"compdate", "Label2"},   {"lblEmail", "Label6"},   {"lblWeb", "lblwebcaption"},
                 {"lblCopy(0)", "Label5"}, {"lblCopy(1)", "Label5"}, {"lblCopy(2)", "Label5"}};
    for (const auto& p : pairs)
        EXPECT_EQ(About().Get<fake::FakeLabel>(p.value).labelled_by(),
                  &About().Get<fake::FakeLabel>(p.caption))
            << p.value;
    EXPECT_EQ(About().Get<fake::FakeLabel>("lbltitle").labelled_by(), nullptr);
}

TEST(ShortcutTable, EveryChordRunsOneCommand) {
    const auto table = Shortcuts();
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(CommandForKey(table[i].chord), table[i].command) << i;
        // Starting at i + 1 compares each pair once. Two equal chords would leave one of the
        // entries out of reach.
        for (std::size_t j = i + 1; j < table.size(); ++j)
            EXPECT_FALSE(table[i].chord == table[j].chord) << i << " and " << j;
    }
    EXPECT_EQ(ToolbarIndex(Command::Back), 0);
    EXPECT_EQ(ToolbarIndex(Command::About), 7);
    // FindNext has no button of its own. F3 is still blocked when Find is hidden, so this index
    // alone does not decide whether a command may run.
    EXPECT_EQ(ToolbarIndex(Command::FindNext), -1);
}

} // namespace
} // namespace vellumo::testing

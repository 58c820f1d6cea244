/*
 * Drives the reader's main form against fake windows and checks its eight toolbar buttons and the
 * logo beside them. The buttons start from stored property sets; Load then applies the book's
 * captions, colours and hidden flags, and the remaining gaps are closed. Clicks and key presses
 * enter through a button's notifications and come out as browser calls in the log or as the modal
 * About window. Tests therefore clear the log after start-up, so that only the action under test
 * is compared. The last tests resize the window and check how much of the logo is cut where the
 * buttons reach it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "platform/property_set.h"
#include "reader/frmmain.h"
#include "reader/toolbar_design.h"
#include "tests/reader/reader_fixture.h"

namespace vellumo::testing {
namespace {

using fake::CallLog;
using fake::FakeBrowser;
using fake::FakePictureBox;

// Builds the name of one element of the button array, such as ButtonEx1(3), by which the fake
// window finds its host.
std::string HostName(int i) {
    return "ButtonEx1(" + std::to_string(i) + ")";
}

// Indexed by button, like the captions below. The position also decides the command: 0 goes back,
// 3 goes home, 7 opens About, so the order of both tables has to stay as it is.
constexpr const char* kArtwork[] = {"back", "forward", "reload", "home",
                                    "stop", "find",    "print",  "about"};
constexpr const char* kDesignCaptions[] = {"Back", "Forward", "Reload", "Home",
                                           "Stop", "Find",    "Print",  "About"};

// Load would replace the captions, the colours and the vertical picture offset, so the stored
// values can only be seen on a form that has been built and not yet loaded.
TEST_F(ReaderTest, ToolbarButtonsAreRestoredFromTheirStoredSets) {
    SetBook({});
    auto form = Build(); // before Load: as the stored design left them
    auto& strip = Main().Get<FakePictureBox>("Picture3");
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(HostName(i));
        EXPECT_EQ(Main().HostParent(HostName(i)), &strip);
        const ui::Rect rect = Main().HostRect(HostName(i));
        // Buttons stand 900 twips apart but are 915 wide, so neighbours overlap by 15. The last
        // one starts at 6300 and ends at 7215, the right edge that the logo tests below count
        // from.
        EXPECT_EQ((std::array{rect.left, rect.top, rect.width, rect.height}),
                  (std::array<float, 4>{900.0f * i, 0, 915, 795}));
        auto& host = Main().Host(HostName(i));
        EXPECT_EQ(host.LeftTwips(), 900.0f * i);
        EXPECT_TRUE(host.Visible());
        ButtonEx& b = form->ButtonEx1(i);
        // Compares addresses: the form's button and the window's host must share one control, or
        // changes made through the form would not show in the window.
        EXPECT_EQ(&b.UserControl(), &host.UserControl());
        EXPECT_EQ(b.UserControl().WidthTwips(), 915);
        EXPECT_EQ(b.Caption(), kDesignCaptions[i]);
        EXPECT_EQ(b.AllowFocus(), kFalse);
        EXPECT_EQ(b.Appearance(), 0);
        EXPECT_EQ(b.CaptionOffsetX(), -25);
        EXPECT_EQ(b.CaptionOffsetY(), 17);
        EXPECT_EQ(b.PictureOffsetX(), 9);
        EXPECT_EQ(b.PictureOffsetY(), -6);
        // Stops here on a null font, because the next check dereferences it.
        ASSERT_NE(b.Font(), nullptr);
        FontSpec font; // MS Sans Serif 8.25, 400, character set 0, plain
        EXPECT_EQ(b.Font()->spec(), font);
        EXPECT_EQ(b.Picture(), ws.reader_picture(kArtwork[i]));
        // Absent keys take their defaults.
        EXPECT_EQ(b.Enabled(), kTrue);
        EXPECT_EQ(b.Style(), 0);
        EXPECT_EQ(b.Value(), 1);
        EXPECT_EQ(b.BorderStyle(), 1);
        EXPECT_EQ(b.PictureDown(), nullptr);
        EXPECT_EQ(b.SkinUp(), nullptr);
    }
}

TEST(StoredToolbarButton, HoldsExactlyTheDesignEntries) {
    fake::FakeWindowSystem ws;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        PropertySet set = StoredToolbarButton(i, ws);
        std::vector<std::string> keys;
        for (const auto& e : set.Entries())
            keys.push_back(e.key);
        // The keys are expected in alphabetical order, and the checks below pick entries by
        // position. A new key in the stored set would shift the numbers after it, for example e[8]
        // for the picture.
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"_extentx", "_extenty", "allowfocus", "appearance",
                                            "caption", "captionoffsetx", "captionoffsety", "font",
                                            "picture", "pictureoffsetx", "pictureoffsety"}));
        const auto& e = set.Entries();
        EXPECT_EQ(std::get<std::int32_t>(e[0].value), 1614);
        EXPECT_EQ(std::get<std::int32_t>(e[1].value), 1402);
        EXPECT_EQ(std::get<Boolean>(e[2].value), kFalse);
        EXPECT_EQ(std::get<std::int32_t>(e[3].value), 0);
        EXPECT_EQ(std::get<std::string>(e[4].value), kDesignCaptions[i]);
        EXPECT_EQ(std::get<std::int32_t>(e[5].value), -25);
        EXPECT_EQ(std::get<std::int32_t>(e[6].value), 17);
        EXPECT_EQ(std::get<FontRef>(e[7].value)->spec(), FontSpec{});
        EXPECT_EQ(std::get<PictureRef>(e[8].value), ws.reader_picture(kArtwork[i]));
        EXPECT_EQ(std::get<std::int32_t>(e[9].value), 9);
        EXPECT_EQ(std::get<std::int32_t>(e[10].value), -6);
        // The extents are the design size as the container writes it.
        PropertySet extents;
        // The expected numbers agree with a change from twips (1440 to the inch) to hundredths of
        // a millimetre (2540 to the inch), rounded: 915 * 2540 / 1440 = 1613.96 gives 1614, and
        // 795 gives 1402.29, so 1402.
        WriteExtents(extents, 915, 795);
        EXPECT_EQ(std::get<std::int32_t>(extents.Entries()[0].value), 1614);
        EXPECT_EQ(std::get<std::int32_t>(extents.Entries()[1].value), 1402);
    }
    // The index just past each end of the range 0 to 7 must throw and not yield an empty set.
    EXPECT_THROW(StoredToolbarButton(8, ws), std::out_of_range);
    EXPECT_THROW(StoredToolbarButton(-1, ws), std::out_of_range);
}

TEST(StoredToolbarButton, MissingArtworkLeavesNoPictureEntry) {
    fake::FakeWindowSystem ws;
    // Only the artwork of button 0 exists now. Button 1 must then lack the key altogether; an
    // entry holding a null picture would fail the check.
    ws.SetReaderPictureNames({"back"});
    EXPECT_TRUE(StoredToolbarButton(0, ws).Contains("picture"));
    EXPECT_FALSE(StoredToolbarButton(1, ws).Contains("picture"));
}

// Equal values of the kinds a stored set holds; fonts by attributes, since every read
// of a stored font makes a new object.
bool SameValue(const Variant& a, const Variant& b) {
    // Comes first because std::get throws when the variant holds another kind, and the font branch
    // below reads b without asking again.
    if (a.index() != b.index())
        return false;
    // A null font on either side makes the values unequal, even when both are null, so a lost font
    // cannot pass as a match.
    if (auto* fa = std::get_if<FontRef>(&a))
        return *fa && std::get<FontRef>(b) && (*fa)->spec() == std::get<FontRef>(b)->spec();
    return a == b;
}

// Round trip: what a button restored from its stored set writes must equal that set, key by key
// and in the same order. It runs before Load, which would change several of the values compared.
TEST_F(ReaderTest, RestoredButtonWritesBackTheSameSet) {
    SetBook({});
    auto form = Build();
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        PropertySet stored = StoredToolbarButton(i, ws);
        PropertySet written;
        form->ButtonEx1(i).WriteProperties(written);
        // The extents are added separately after the button's own properties, yet they are
        // compared with the first two stored entries. The match thus depends on Entries() not
        // listing keys in the order they were written.
        WriteExtents(written, form->ButtonEx1(i).UserControl().WidthTwips(),
                     form->ButtonEx1(i).UserControl().HeightTwips());
        // Must hold before the loop, which reads both lists with one index.
        ASSERT_EQ(written.Entries().size(), stored.Entries().size());
        for (std::size_t k = 0; k < stored.Entries().size(); ++k) {
            EXPECT_EQ(written.Entries()[k].key, stored.Entries()[k].key);
            EXPECT_TRUE(SameValue(written.Entries()[k].value, stored.Entries()[k].value))
                << stored.Entries()[k].key;
        }
    }
}

TEST_F(ReaderTest, SetupToolbarSetsCaptionsThenColoursInOrder) {
    RecordFields fields;
    // The record holds the caption as single-byte text, with 0xFC for the u umlaut. The literal is
    // split because the following c is a hex digit and would otherwise be taken into the escape.
    fields.captions = {"Zur\xFC"
                       "ck",
                       "Vor",
                       "",
                       " Reload ",
                       "Home",
                       "Halt",
                       "Suchen",
                       "?"};
    fields.back_color = "14737632";    // 0x00E0E0E0
    fields.fore_color = "-2147483630"; // system colour 18
    SetBook(fields);
    auto form = Build();
    std::vector<std::string> changes;
    // The hooks go in after Build and before Load, so restoring the stored design is not recorded.
    // The index is captured by value since each callback outlives its turn of the loop; the list
    // is shared by reference.
    for (int i = 0; i < 8; ++i)
        Main().Host(HostName(i)).ContainerImpl().on_property_changed = [&changes,
                                                                        i](std::string_view key) {
            changes.push_back(std::to_string(i) + ":" + std::string(key));
        };
    form->Load();
    std::vector<std::string> expected;
    // Two passes: first the captions of all eight buttons, then three properties for each button
    // in turn, 32 notifications in all. Button 2 has to report its caption as well, although the
    // new one is empty.
    for (int i = 0; i < 8; ++i)
        expected.push_back(std::to_string(i) + ":Caption");
    for (int i = 0; i < 8; ++i)
        for (const char* key : {"PictureOffsetY", "BackColor", "ForeColor"})
            expected.push_back(std::to_string(i) + ":" + key);
    EXPECT_EQ(changes, expected);

    // The same text in UTF-8: the single byte 0xFC has become C3 BC, while the blanks around
    // Reload are kept.
    const std::string captions[] = {"Zur\xC3\xBC"
                                    "ck",
                                    "Vor",
                                    "",
                                    " Reload ",
                                    "Home",
                                    "Halt",
                                    "Suchen",
                                    "?"};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ButtonEx& b = form->ButtonEx1(i);
        EXPECT_EQ(b.Caption(), captions[i]);
        EXPECT_EQ(b.PictureOffsetY(), 0);
        EXPECT_EQ(b.BackColor(), 0x00E0E0E0u);
        // The record's negative decimal read as 32 unsigned bits: 4294967296 - 2147483630 =
        // 2147483666, which is 0x80000012.
        EXPECT_EQ(b.ForeColor(), 0x80000012u);
        EXPECT_EQ(b.PictureOffsetX(), 9) << "only the vertical offset is reset";
    }
    EXPECT_EQ(Main().Get<FakePictureBox>("Picture3").BackColor(), 0x00E0E0E0u);
    // The strip's colour comes after the buttons, and everything before the navigation.
    const CallLog& log = ws.log();
    const auto strip = log.Find("Picture3.SetBackColor(0xe0e0e0)");
    // A missing line gives npos, which is larger than any real position and would let the first
    // comparison below pass for nothing.
    ASSERT_NE(strip, CallLog::npos) << log.Dump();
    EXPECT_LT(log.Find("lblCopy(2).SetText(Line three)"), strip);
    EXPECT_LT(strip, log.FindPrefix("WebView.Navigate("));
}

// Each hidden button moves itself and every button after it left by the moving button's own width.
// With Forward hidden, button 1 goes to 900 - 915 = -15 and button 2 to 1800 - 915 = 885. With six
// hidden before it, About ends at 6300 - 6 * 915 = 810. Hidden buttons are moved too, so their
// lefts are checked as well.
TEST_F(ReaderTest, RepackToolbarClosesTheGaps) {
    // "-" marks a hidden button; the numbers are the final lefts of all eight.
    struct Case {
        const char* what;
        std::array<const char*, 8> flags;
        std::array<float, 8> lefts;
    } cases[] = {
        {"none hidden",
         {"", "", "", "", "", "", "", ""},
         {0, 900, 1800, 2700, 3600, 4500, 5400, 6300}},
        {"only Forward",
         {"", "false", "", "", "", "", "", ""},
         {0, -15, 885, 1785, 2685, 3585, 4485, 5385}},
        {"only Back",
         {"false", "", "", "", "", "", "", ""},
         {-915, -15, 885, 1785, 2685, 3585, 4485, 5385}},
        {"all but Home and About",
         {"false", "false", "false", "", "false", "false", "false", ""},
         {-915, -930, -945, -45, -60, -75, -90, 810}},
        {"all hidden",
         {"false", "false", "false", "false", "false", "false", "false", "false"},
         {-915, -930, -945, -960, -975, -990, -1005, -1020}},
        {"only About",
         {"", "", "", "", "", "", "", "false"},
         {0, 900, 1800, 2700, 3600, 4500, 5400, 5385}},
        {"other spellings do not hide",
         {"False", "FALSE", "false ", " false", "true", "0", "no", ""},
         {0, 900, 1800, 2700, 3600, 4500, 5400, 6300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row gets its own window system and form, since the shifts start from the design
        // positions and would add up on a form used twice.
        fake::FakeWindowSystem local;
        RecordFields fields;
        for (int i = 0; i < 8; ++i)
            fields.flags[static_cast<std::size_t>(i)] = c.flags[static_cast<std::size_t>(i)];
        local.SetPackage(MakePackage(fields));
        frmmain form(local, local.Package());
        form.Load();
        auto& main = *local.window("frmmain");
        for (int i = 0; i < 8; ++i) {
            const auto& host = main.Host(HostName(i));
            EXPECT_EQ(host.LeftTwips(), c.lefts[static_cast<std::size_t>(i)]) << HostName(i);
            // Only the exact text "false" hides a button; other case, added blanks, "0" and "no"
            // leave it visible.
            EXPECT_EQ(host.Visible(), std::string(c.flags[static_cast<std::size_t>(i)]) != "false")
                << HostName(i);
        }
        // The toolbar never touches the logo, whatever it hides.
        EXPECT_EQ(main.Get<fake::FakeImage>("imglogo").Left(), 8280);
    }
}

// Calls RepackToolbar directly on a form that was not loaded, so the lefts still have their design
// values and one call accounts for the whole shift.
TEST_F(ReaderTest, RepackShiftsByEachButtonsOwnWidth) {
    SetBook({});
    auto form = Build();
    // A wider button 2 pulls itself (and only itself) further when it or an earlier
    // button hides.
    form->ButtonEx1(2).UserControl().SetWidthTwips(1500);
    BookRecord record;
    record.ButtonFlags = {"false", "", "", "", "", "", "", ""};
    form->RepackToolbar(record);
    EXPECT_EQ(Main().Host(HostName(1)).LeftTwips(), 900 - 915);
    // Button 2 lands at 300, moved by its own 1500 and not by the 915 of the hidden button 0.
    // Button 3 lands at 1785, untouched by the wider neighbour before it.
    EXPECT_EQ(Main().Host(HostName(2)).LeftTwips(), 1800 - 1500);
    EXPECT_EQ(Main().Host(HostName(3)).LeftTwips(), 2700 - 915);
}

// Fails chosen browser operations to show that a command carries on with its remaining calls after
// an error. Find and Print set the focus before they open their window; the other commands here
// set it last.
TEST_F(ReaderTest, ToolbarClicksRunTheirCommands) {
    struct Case {
        int index;
        std::vector<std::string> failing; // browser operations that fail
        std::vector<std::string> calls;   // what reaches the browser, in order
    } cases[] = {
        // Each command leaves the keyboard in the page, whatever the browser answered.
        {0, {}, {"WebView.GoBack", "WebView.SetFocus"}},
        {0, {"GoBack"}, {"WebView.GoBack", "WebView.SetFocus"}},
        {1, {}, {"WebView.GoForward", "WebView.SetFocus"}},
        {2, {}, {"WebView.Refresh", "WebView.SetFocus"}},
        {3, {}, {"WebView.Navigate(RES://C:\\Books\\Book.exe/chapter1.htm)", "WebView.SetFocus"}},
        {4, {"Stop"}, {"WebView.Stop", "WebView.SetFocus"}},
        // Find leaves it in its bar; the print dialog gives it back by itself.
        {5, {}, {"WebView.SetFocus", "WebView.ShowFind"}},
        {5, {"SetFocus"}, {"WebView.SetFocus", "WebView.ShowFind"}},
        {6, {}, {"WebView.SetFocus", "WebView.ShowPrint"}},
        {6, {"SetFocus", "ShowPrint"}, {"WebView.SetFocus", "WebView.ShowPrint"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("button " + std::to_string(c.index));
        fake::FakeWindowSystem local;
        local.SetPackage(MakePackage({}));
        frmmain form(local, local.Package());
        form.Load();
        form.Show();
        auto& main = *local.window("frmmain");
        auto& web = main.Get<FakeBrowser>("WebView");
        for (const auto& op : c.failing)
            web.FailSetter(op);
        // Drops what start-up logged, including the first navigation, which would otherwise be
        // counted as part of the click.
        local.log().Clear();
        // The press arrives as the host's click notification on that button.
        main.Host(HostName(c.index)).Notifications()->OnClick();
        std::vector<std::string> calls;
        // Keeps the lines that begin with the browser's name; rfind with position 0 tests the
        // start of the line only.
        for (const auto& line : local.log().lines())
            if (line.rfind("WebView.", 0) == 0)
                calls.push_back(line);
        EXPECT_EQ(calls, c.calls);
        // A browser operation that fails must not bring up a message for the reader.
        EXPECT_TRUE(local.message_boxes().empty());
    }
}

// With an empty home page in the record, start-up reports the problem once. Home then still
// navigates, with an empty address, and does not report it again.
TEST_F(ReaderTest, HomeAfterAFailedHomePageCheckAsksForTheEmptyUrl) {
    RecordFields fields;
    fields.home_page = "";
    auto form = Start(fields);
    form->Show();
    // Clears the log but not the message boxes, so the start-up message is still counted at the
    // end.
    ws.log().Clear();
    form->ButtonEx1_Click(3);
    EXPECT_EQ(ws.log().lines(),
              (std::vector<std::string>{"WebView.Navigate()", "WebView.SetFocus"}));
    EXPECT_EQ(Main().Get<FakeBrowser>("WebView").url(), "");
    EXPECT_EQ(ws.message_boxes().size(), 1u) << "only the start-up message";
}

TEST_F(ReaderTest, AboutButtonShowsTheAboutWindowModally) {
    auto form = Start();
    form->Show();
    bool shown_during_click = false;
    // Must be set before the click: the callback runs while the window is modal, notes that it is
    // visible and closes it through its own button, after which the click can return.
    About().OnModal([&](fake::FakeWindow& about) {
        shown_during_click = about.IsVisible();
        about.Get<fake::FakePushButton>("cmdclose").Click();
    });
    Main().Host(HostName(7)).Notifications()->OnClick();
    EXPECT_TRUE(shown_during_click);
    EXPECT_FALSE(About().IsVisible());
    EXPECT_EQ(About().owner(), &Main());
    EXPECT_TRUE(ws.log().Contains("frmAbout.ShowModal returned"));
    // The browser is not touched while the About window is up; the keyboard goes back
    // to the page once it is hidden.
    const std::size_t returned = ws.log().Find("frmAbout.ShowModal returned");
    // The first browser line from the opening of the window onwards must be the very SetFocus
    // found after its return, so nothing reached the browser in between.
    EXPECT_EQ(ws.log().FindPrefix("WebView.", ws.log().Find("frmAbout.ShowModal")),
              ws.log().Find("WebView.SetFocus", returned));
    // Without this, two searches that both found nothing would compare equal above.
    EXPECT_NE(ws.log().Find("WebView.SetFocus", returned), CallLog::npos);
}

TEST_F(ReaderTest, ClickOutsideTheToolbarDoesNothing) {
    auto form = Start();
    form->Show();
    ws.log().Clear();
    // Covers both neighbours of the valid range 0 to 7 and the smallest int. The log must stay
    // empty, so such an index does not even move the focus to the page.
    for (int index : {-1, 8, 100, std::numeric_limits<int>::min()})
        form->ButtonEx1_Click(index);
    EXPECT_TRUE(ws.log().lines().empty()) << ws.log().Dump();
}

// The same key rules as in the ToolbarKeys tests, here through the whole form: Enter runs the
// command on its way down, so the row for Find needs no up event, while Space held down on Stop
// reaches nothing.
TEST_F(ReaderTest, SpaceAndEnterOnAFocusedButtonRunItsCommand) {
    // The button only raises its key events; the toolbar answers them.
    struct Case {
        const char* what;
        int index;
        std::vector<std::pair<bool, std::int16_t>> keys; // down?, key code; no modifier
        std::vector<std::string> calls;
    } cases[] = {
        {"Enter on Back", 0, {{true, 13}, {false, 13}}, {"WebView.GoBack", "WebView.SetFocus"}},
        {"Space on Reload", 2, {{true, 32}, {false, 32}}, {"WebView.Refresh", "WebView.SetFocus"}},
        {"Space held down on Stop", 4, {{true, 32}}, {}},
        {"Enter on Find", 5, {{true, 13}}, {"WebView.SetFocus", "WebView.ShowFind"}},
        {"a letter on Home", 3, {{true, 72}, {false, 72}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::FakeWindowSystem local;
        local.SetPackage(MakePackage({}));
        frmmain form(local, local.Package());
        form.Load();
        form.Show();
        auto& main = *local.window("frmmain");
        local.log().Clear();
        ControlNotifications* sink = main.Host(HostName(c.index)).Notifications();
        for (auto [down, code] : c.keys) {
            // Each event gets fresh variables, so a handler that changes its arguments cannot
            // affect the next event or the table.
            std::int16_t key = code, shift = 0;
            if (down)
                sink->OnKeyDown(key, shift);
            else
                sink->OnKeyUp(key, shift);
        }
        std::vector<std::string> calls;
        for (const auto& line : local.log().lines())
            if (line.rfind("WebView.", 0) == 0)
                calls.push_back(line);
        EXPECT_EQ(calls, c.calls);
    }
}

// The key press alone opens the window, and OnKeyDown returns only after the callback has closed
// it. No key-up is sent.
TEST_F(ReaderTest, EnterOnAboutShowsTheAboutWindow) {
    auto form = Start();
    form->Show();
    bool shown = false;
    About().OnModal([&](fake::FakeWindow& about) {
        shown = about.IsVisible();
        about.Get<fake::FakePushButton>("cmdclose").Click();
    });
    std::int16_t key = 13, shift = 0;
    Main().Host(HostName(7)).Notifications()->OnKeyDown(key, shift);
    EXPECT_TRUE(shown);
    EXPECT_EQ(About().owner(), &Main());
    EXPECT_FALSE(About().IsVisible());
}

// The cut is buttons_right - logo_left, held between 0 and the logo's width, and the logo is
// hidden once the cut reaches the full width. For example 7215 - 5245 = 1970 leaves part of it
// showing, while 7215 - 3565 = 3650 is limited to 2310 and hides it. Minus infinity stands for a
// row without visible buttons; it and a left edge that is not a number both cut nothing.
TEST(YieldLogo, TheLogoGivesWayToTheButtonsItWouldCover) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float logo_left, logo_width, buttons_right;
        LogoYield yield;
    } cases[] = {
        {"far apart", 26365, 2310, 7215, {0, true}},
        {"touching: nothing covered", 7215, 2310, 7215, {0, true}},
        {"one twip over", 7214, 2310, 7215, {1, true}},
        {"512 px window: Print and About under it", 5245, 2310, 7215, {1970, true}},
        {"one twip left", 4906, 2310, 7215, {2309, true}},
        {"covered exactly", 4905, 2310, 7215, {2310, false}},
        {"400 px window", 3565, 2310, 7215, {2310, false}},
        {"no button shows", 3565, 2310, -inf, {0, true}},
        {"no number", std::nanf(""), 2310, 7215, {0, true}},
        {"buttons past the edge of the strip", -100, 2310, 7215, {2310, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LogoYield got = YieldLogo(c.logo_left, c.logo_width, c.buttons_right);
        EXPECT_EQ(got.cut, c.yield.cut);
        EXPECT_EQ(got.visible, c.yield.visible);
    }
}

// The same rule measured on the real form after a resize. At 9600 the logo starts at 7165, so 7215
// - 7165 = 50 twips are cut. With Print and About hidden, Find is last and ends at 4500 + 915 =
// 5415, which cuts 170 instead of 1970.
TEST_F(ReaderTest, InANarrowWindowTheLogoYieldsToTheButtons) {
    struct Case {
        const char* what;
        float outer_width;
        std::array<std::string, 8> flags;
        float cut;
        bool visible;
    } cases[] = {
        // The eight buttons end at 7215 twips; the logo's left edge is the outer width
        // less 2435.
        {"640 px: 50 twips over", 9600, {}, 50, true},
        {"just clear", 9650, {}, 0, true},
        {"512 px", 7680, {}, 7215 - (7680 - 2435), true},
        {"400 px", 6000, {}, 2310, false},
        // Hidden buttons take no room: with Print and About hidden the row ends at 5415.
        {"512 px, two buttons hidden",
         7680,
         {"", "", "", "", "", "", "false", "false"},
         5415 - (7680 - 2435),
         true},
        {"every button hidden",
         3000,
         {"false", "false", "false", "false", "false", "false", "false", "false"},
         0,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake::FakeWindowSystem local;
        RecordFields fields;
        // Copies only the flags a row sets; the others keep the value RecordFields gives them.
        for (std::size_t i = 0; i < 8; ++i)
            if (!c.flags[i].empty())
                fields.flags[i] = c.flags[i];
        local.SetPackage(MakePackage(fields));
        frmmain form(local, local.Package());
        form.Load();
        form.Show();
        auto& main = *local.window("frmmain");
        main.ResizeTo(c.outer_width, 4365, c.outer_width - 120, 3975);
        auto& logo = main.Get<fake::FakeImage>("imglogo");
        // The logo is clipped from the left and not pushed aside, so its position follows the
        // window width alone even when it is hidden.
        EXPECT_EQ(logo.Left(), c.outer_width - 2435) << "the logo keeps its place";
        EXPECT_EQ(logo.ClipLeft(), c.cut);
        EXPECT_EQ(logo.Visible(), c.visible);
        // And back to a wide window: whole again.
        main.ResizeTo(28800, 15300, 28800, 15300, ui::WindowState::Maximized);
        // Both the clip and the visibility have to be undone: at this width the logo starts at
        // 26365, far from the buttons, and a leftover cut from the narrow size would still show.
        EXPECT_EQ(logo.ClipLeft(), 0);
        EXPECT_TRUE(logo.Visible());
    }
}

// At 10980 the logo starts at 8545, clear of the buttons at 7215, and the maximized window is
// wider still. Neither resize may set the clip or the visibility, not even to the value it already
// has, so the log holds no such call.
TEST_F(ReaderTest, WhereNothingMeetsTheLogoIsLaidOutAsBefore) {
    auto form = Start();
    form->Show();
    ws.log().Clear();
    Main().ResizeTo(10980, 4365, 10860, 3975);
    Main().ResizeTo(28800, 15300, 28800, 15300, ui::WindowState::Maximized);
    EXPECT_EQ(ws.log().CountPrefix("imglogo.SetClipLeft"), 0u) << ws.log().Dump();
    EXPECT_EQ(ws.log().CountPrefix("imglogo.SetVisible"), 0u) << ws.log().Dump();
}

} // namespace
} // namespace vellumo::testing

/*
 * Checks the reader's main form on a fake window system, from building its window through loading
 * a book's package to resizing and quitting. Build creates the controls with their design values;
 * Load then takes the logo, record and home page from the package, and Show makes the window
 * visible. Tests that need a fault or a listener place it between Build and Load. The resize tests
 * feed outer and inner sizes to the window and compare the controls with sums based on the design
 * layout. Order is checked by searching the call log forward from the last match.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/error.h"
#include "reader/frmmain.h"
#include "tests/reader/reader_fixture.h"

namespace vellumo::testing {
namespace {

using fake::CallLog;
using fake::FakeBrowser;
using fake::FakeImage;
using fake::FakeLine;
using fake::FakePictureBox;
using fake::FakeStatusBar;

// Only a backslash counts as a trailing separator: "/" still gains one, and so does an empty
// string. A path that already ends in two is left as it is, so nothing is ever removed.
TEST(AddTrailingBackslash, AppendsOnlyWhenMissing) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"C:\\Books", "C:\\Books\\"},
        {"C:\\", "C:\\"},
        {"", "\\"},
        {"\\", "\\"},
        {"/opt/books", "/opt/books\\"},
        {"/", "/\\"},
        {"C:\\Books\\\\", "C:\\Books\\\\"},
        {"dir ", "dir \\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frmmain::AddTrailingBackslash(c.in), c.out) << "input '" << c.in << "'";
}

// The form is built but not loaded, so these are the values the controls have before the record or
// a resize touches them. The resize tests rely on them to tell a skipped step from one that ran.
TEST_F(ReaderTest, StaticLayoutAsDesigned) {
    SetBook({});
    auto form = Build();
    const auto& main = Main();
    EXPECT_EQ(main.spec().width, 10980);
    EXPECT_EQ(main.spec().height, 4365);
    EXPECT_TRUE(main.spec().sizable);
    EXPECT_TRUE(main.spec().control_box);
    EXPECT_EQ(main.spec().initial_state, ui::WindowState::Maximized);
    EXPECT_EQ(main.spec().start_position, ui::StartPosition::CenterScreen);
    EXPECT_FALSE(main.IsVisible());

    auto& strip = main.Get<FakePictureBox>("Picture3");
    EXPECT_TRUE(strip.dock_top());
    EXPECT_EQ(strip.parent(), nullptr);
    EXPECT_EQ(strip.Height(), 795);
    auto& logo = main.Get<FakeImage>("imglogo");
    EXPECT_EQ(logo.parent(), &strip);
    EXPECT_EQ((std::array{logo.Left(), logo.Top(), logo.Width(), logo.Height()}),
              (std::array<float, 4>{8280, 0, 2310, 795}));

    // The two lines start right under the strip, at its height of 795 and 15 below it. Their right
    // end, also 795, is only a starting value that the first layout replaces.
    struct LineCase {
        const char* name;
        float y;
        std::uint32_t color;
    } lines[] = {{"Line1(1)", 795, 0x00808080}, {"Line1(0)", 810, 0x00FFFFFF}};
    for (const auto& c : lines) {
        auto& line = main.Get<FakeLine>(c.name);
        EXPECT_EQ((std::array{line.X1(), line.Y1(), line.X2(), line.Y2()}),
                  (std::array<float, 4>{0, c.y, 795, c.y}))
            << c.name;
        EXPECT_EQ(line.color(), c.color) << c.name;
        EXPECT_EQ(line.parent(), nullptr) << c.name;
    }
    auto& web = main.Get<FakeBrowser>("WebView");
    EXPECT_EQ((std::array{web.Left(), web.Top(), web.Width(), web.Height()}),
              (std::array<float, 4>{15, 870, 1530, 690}));
    EXPECT_EQ(main.Get<FakeStatusBar>("Stb").Height(), 375);
}

// The package holds only the image of an icon, while the decoder expects a whole icon file. The 22
// bytes in front are the format's 6-byte header and one 16-byte directory entry.
TEST_F(ReaderTest, IconComesFromThePackageAsAnIconFile) {
    SetBook({});
    auto form = Build();
    ASSERT_NE(Main().icon(), nullptr);
    // The bare image went to the decoder wrapped in a 22-byte icon directory.
    const auto expected =
        "LoadPicture(file, " + std::to_string(22 + IconImageBytes().size()) + " bytes)";
    EXPECT_TRUE(ws.log().Contains(expected)) << ws.log().Dump();
}

// The icon setter must not be called at all, not even with an empty picture, or the window would
// lose its default icon.
TEST_F(ReaderTest, NoIconInThePackageLeavesTheDefault) {
    SetBook({}, {.icon = false});
    auto form = Build();
    EXPECT_EQ(Main().icon(), nullptr);
    EXPECT_EQ(ws.log().FindPrefix("frmmain.SetIcon"), CallLog::npos);
}

TEST_F(ReaderTest, StartUpRunsInItsOrder) {
    SetBook({});
    auto form = Build();
    // The buttons report their property changes to their container: put them in the log.
    for (int i = 0; i < 8; ++i)
        Main().Host("ButtonEx1(" + std::to_string(i) + ")").ContainerImpl().on_property_changed =
            [this, i](std::string_view key) {
                ws.log().Add("ButtonEx1(" + std::to_string(i) + ") " + std::string(key));
            };
    form->Load();
    const CallLog& log = ws.log();
    // Not a full list of the calls, only points whose order matters. Button 7 gets its caption
    // before button 0 gets its picture offset, so the captions are set in a pass of their own
    // ahead of the looks. Navigation comes last, once the window is fully dressed.
    const std::vector<std::string> order = {
        "LoadPicture(dib, " + std::to_string(LogoBytes().size()) + " bytes)",
        "imglogo.SetPicture(picture)",
        "frmmain.SetCaption(My Book)",
        "CreateWindow(frmAbout)",
        "lbltitle.SetText(My Book)",
        "lblauhor.SetText(Ann Author)",
        "compdate.SetText(01/02/2026)",
        "lblEmail.SetText(ann@example.org)",
        "lblWeb.SetText(https://example.org)",
        "lblCopy(0).SetText((c) 2026 Ann)",
        "lblCopy(1).SetText(All rights reserved)",
        "lblCopy(2).SetText(Line three)",
        "ButtonEx1(0) Caption",
        "ButtonEx1(7) Caption",
        "ButtonEx1(0) PictureOffsetY",
        "ButtonEx1(7) ForeColor",
        "Picture3.SetBackColor(0xe0e0e0)",
        "WebView.Navigate(RES://C:\\Books\\Book.exe/chapter1.htm)",
    };
    std::size_t at = 0;
    for (const auto& line : order) {
        const std::size_t found = log.Find(line, at);
        ASSERT_NE(found, CallLog::npos) << "missing or out of order: " << line << "\n"
                                        << log.Dump();
        // Moving past the match keeps one log entry from satisfying two expected lines.
        at = found + 1;
    }
    EXPECT_TRUE(ws.message_boxes().empty());
    EXPECT_FALSE(Main().IsVisible()) << "Load must not show the window";
    // Looks at the first pixel to show that the image holds the package's logo and not just some
    // picture.
    EXPECT_EQ(Main().Get<FakeImage>("imglogo").Picture()->argb()[0], 0xFF00005Au);
}

// The logo is set before the record is read, so it is already in place when Load throws. The
// caption and the navigation depend on the record and are never reached.
TEST_F(ReaderTest, MissingRecordStopsStartUpAfterTheLogo) {
    SetBook({}, {.record = false});
    auto form = Build();
    EXPECT_THROW(form->Load(), Error);
    EXPECT_TRUE(ws.log().Contains("imglogo.SetPicture(picture)"));
    EXPECT_EQ(ws.log().FindPrefix("frmmain.SetCaption"), CallLog::npos);
    EXPECT_EQ(ws.log().FindPrefix("WebView.Navigate"), CallLog::npos);
}

// A book without a usable logo must still open. Both causes end the same way: an empty image, with
// the caption and home page set as usual.
TEST_F(ReaderTest, MissingOrUndecodableLogoLeavesTheLogoEmpty) {
    struct Case {
        const char* what;
        bool logo_entry;
        bool decodes;
    } cases[] = {{"no BITMAP 102", false, true}, {"BITMAP 102 does not decode", true, false}};
    for (const auto& c : cases) {
        fake::FakeWindowSystem local;
        local.SetPackage(MakePackage({}, {.logo = c.logo_entry}));
        // The decoder fails only for bitmaps from the package. Other pictures, such as the icon,
        // still decode, so the logo is the only thing missing.
        if (!c.decodes)
            local.SetPictureDecoder(
                [](Bytes, bool dib) { return dib ? nullptr : std::make_shared<const Picture>(); });
        frmmain form(local, local.Package());
        form.Load();
        auto& main = *local.window("frmmain");
        EXPECT_EQ(main.Get<FakeImage>("imglogo").Picture(), nullptr) << c.what;
        EXPECT_EQ(main.Caption(), "My Book") << c.what;
        EXPECT_EQ(form.HomeUrl(), "RES://C:\\Books\\Book.exe/chapter1.htm") << c.what;
    }
}

// The folder gets a backslash only if it lacks one, so "C:\" does not end up with two. In the
// folder and file names "#", "?" and "%" are escaped, as is each byte of a non-ASCII character: é
// becomes %C3%A9. Spaces, colons and slashes stay. The page is appended untouched, so a name made
// of blanks counts as a page and raises no warning.
TEST_F(ReaderTest, HomeUrlIsComposedFromTheRunningExecutable) {
    struct Case {
        std::string directory, base_name, home_page, url;
    } cases[] = {
        {"C:\\Books", "Book", "chapter1.htm", "RES://C:\\Books\\Book.exe/chapter1.htm"},
        {"C:\\", "Book", "chapter1.htm", "RES://C:\\Book.exe/chapter1.htm"},
        {"C:\\Books", "BOOK", "chapter1.htm", "RES://C:\\Books\\BOOK.exe/chapter1.htm"},
        {"C:\\Books", "Renamed Copy", "chapter1.htm",
         "RES://C:\\Books\\Renamed Copy.exe/chapter1.htm"},
        {"C:\\Books", "Book", "   ", "RES://C:\\Books\\Book.exe/   "},
        {"C:\\Books", "Book", "Index.HTM", "RES://C:\\Books\\Book.exe/Index.HTM"},
        {"/opt/books", "Book", "chapter1.htm", "RES:///opt/books\\Book.exe/chapter1.htm"},
        // Folder and file names with characters that mean something in a URL; the page
        // itself keeps its own fragment.
        {"/opt/d#x", "Book", "chapter1.htm", "RES:///opt/d%23x\\Book.exe/chapter1.htm"},
        {"/opt/a?b", "Book", "chapter1.htm", "RES:///opt/a%3Fb\\Book.exe/chapter1.htm"},
        {"/opt/100%", "Book", "chapter1.htm", "RES:///opt/100%25\\Book.exe/chapter1.htm"},
        {"/opt/\xC3\xA9 \xC3\xBC", "Book", "chapter1.htm",
         "RES:///opt/%C3%A9 %C3%BC\\Book.exe/chapter1.htm"},
        {"/opt/books", "Book#1", "chapter1.htm", "RES:///opt/books\\Book%231.exe/chapter1.htm"},
        {"/opt/books", "Book?1", "index.htm#part2",
         "RES:///opt/books\\Book%3F1.exe/index.htm#part2"},
    };
    for (const auto& c : cases) {
        fake::FakeWindowSystem local;
        // Must be set before the form loads, because the address is composed from the executable's
        // place at that time.
        local.SetExecutable(c.directory, c.base_name);
        RecordFields fields;
        fields.home_page = c.home_page;
        local.SetPackage(MakePackage(fields));
        frmmain form(local, local.Package());
        form.Load();
        EXPECT_EQ(form.HomeUrl(), c.url);
        EXPECT_TRUE(local.log().Contains("WebView.Navigate(" + c.url + ")")) << c.url;
        EXPECT_TRUE(local.message_boxes().empty()) << c.url;
        // The static function must give the same address as the whole start-up path, so neither
        // can change without the other.
        EXPECT_EQ(frmmain::ComposeHomeUrl(c.directory, c.base_name, c.home_page), c.url);
    }
}

// The fault is planted after Build, when the browser exists, and before Load, which navigates. The
// home address is kept although the browser refused it, and the user sees no message.
TEST_F(ReaderTest, FailedNavigationIsIgnored) {
    SetBook({});
    auto form = Build();
    Main().Get<FakeBrowser>("WebView").FailSetter("Navigate");
    form->Load();
    EXPECT_EQ(form->HomeUrl(), "RES://C:\\Books\\Book.exe/chapter1.htm");
    EXPECT_TRUE(ws.message_boxes().empty());
}

// An empty home page is not fatal: the user is warned once, and the form can still be shown and
// resized.
TEST_F(ReaderTest, EmptyHomePageWarnsAndNavigatesNowhere) {
    RecordFields fields;
    fields.home_page = "";
    auto form = Start(fields);
    // Ends the test if there is no message, since the lines below index into the list.
    ASSERT_EQ(ws.message_boxes().size(), 1u);
    EXPECT_EQ(ws.message_boxes()[0].text, "Unable to locate the main main index page.");
    EXPECT_EQ(ws.message_boxes()[0].title, "Error Loading Home Page");
    EXPECT_EQ(ws.message_boxes()[0].icon, ui::MessageIcon::Critical);
    EXPECT_EQ(form->HomeUrl(), "");
    EXPECT_EQ(ws.log().FindPrefix("WebView.Navigate"), CallLog::npos);
    // Everything before the check still happened, and before the message.
    const auto box = ws.log().FindPrefix("MessageBox(");
    EXPECT_LT(ws.log().Find("frmmain.SetCaption(My Book)"), box);
    EXPECT_LT(ws.log().Find("lblCopy(2).SetText(Line three)"), box);
    EXPECT_LT(ws.log().Find("Picture3.SetBackColor(0xe0e0e0)"), box);
    EXPECT_FALSE(Main().IsVisible()) << "the message comes before the window is shown";

    form->Show();
    EXPECT_TRUE(Main().IsVisible());
    Main().ResizeTo(12000, 6000, 11880, 5610, ui::WindowState::Maximized);
    auto& web = Main().Get<FakeBrowser>("WebView");
    // The inner width of 11880 less the browser's left edge of 15.
    EXPECT_EQ(web.Width(), 11865);
    EXPECT_EQ(web.Height(), 5610 - 870 - 795);
    EXPECT_EQ(ws.message_boxes().size(), 1u);
}

// The search for the layout call starts at the Show entry, so a layout that ran while loading
// would not count.
TEST_F(ReaderTest, ShowMaximisesAndLaysOut) {
    auto form = Start();
    form->Show();
    EXPECT_TRUE(Main().IsVisible());
    EXPECT_EQ(Main().State(), ui::WindowState::Maximized);
    // The platform's first Resize after Show ran the layout.
    EXPECT_NE(ws.log().Find("Line1(0).SetX2(10980)", ws.log().Find("frmmain.Show")), CallLog::npos)
        << ws.log().Dump();
}

constexpr float kInf = std::numeric_limits<float>::infinity();

// The lines end at the inner width. The browser is the inner width less 15 wide and the inner
// height less 870 + 795 = 1665 high. The logo's left edge is the outer width less its own 2310 and
// a margin of 125, so 10980 gives 8545. A step that fails must not keep the others from running,
// and none of them may show a message.
TEST_F(ReaderTest, ResizeLaysOutEachStepOnItsOwn) {
    // Controls start at their design values; "-" means the step was skipped and the
    // control kept its design value.
    struct Case {
        const char* what;
        // The outer width moves only the logo; the inner sizes drive the lines and the browser.
        float outer_width, inner_width, inner_height;
        std::string failing_control, failing_setter;
        float line0_x2, line1_x2, web_width, web_height, logo_left;
    } cases[] = {
        {"restored at design size", 10980, 10860, 3975, "", "", 10860, 10860, 10845, 2310, 8545},
        {"maximised 1920 x 1080", 28800, 28800, 15300, "", "", 28800, 28800, 28785, 13635, 26365},
        {"minimised: negative sizes refused", 0, 0, 0, "", "", 0, 0, 1530, 690, -2435},
        {"inner height one below 1665", 10980, 10860, 1664, "", "", 10860, 10860, 10845, 690, 8545},
        {"inner height exactly 1665", 10980, 10860, 1665, "", "", 10860, 10860, 10845, 0, 8545},
        {"inner width 14: browser width refused", 5000, 14, 3000, "", "", 14, 14, 1530, 1335, 2565},
        {"first line refuses", 10980, 10860, 3975, "Line1(0)", "SetX2", 795, 10860, 10845, 2310,
         8545},
        {"browser width refused", 10980, 10860, 3975, "WebView", "SetWidth", 10860, 10860, 1530,
         2310, 8545},
        {"browser height refused", 10980, 10860, 3975, "WebView", "SetHeight", 10860, 10860, 10845,
         690, 8545},
        {"logo refuses", 10980, 10860, 3975, "imglogo", "SetLeft", 10860, 10860, 10845, 2310, 8280},
        {"infinite inner size: all but the logo skipped", 10980, kInf, kInf, "", "", 795, 795, 1530,
         690, 8545},
        {"not-a-number outer width", std::nanf(""), 10860, 3975, "", "", 10860, 10860, 10845, 2310,
         8280},
    };
    for (const auto& c : cases) {
        // A fresh window for each case, so that a refused step leaves the design value and not one
        // from the case before.
        fake::FakeWindowSystem local;
        local.SetPackage(MakePackage({}));
        frmmain form(local, local.Package());
        form.Load();
        auto& main = *local.window("frmmain");
        // Planted after Load, so only the layout meets the fault. The branches are needed because
        // a control is looked up by its exact type.
        if (!c.failing_control.empty()) {
            if (c.failing_control == "Line1(0)")
                main.Get<FakeLine>(c.failing_control).FailSetter(c.failing_setter);
            else if (c.failing_control == "WebView")
                main.Get<FakeBrowser>(c.failing_control).FailSetter(c.failing_setter);
            else
                main.Get<FakeImage>(c.failing_control).FailSetter(c.failing_setter);
        }
        // At inner height 1664 the browser would be 1664 - 1665 = -1 high, which is refused, so it
        // keeps 690; at 1665 the result is 0 and is accepted. Positions may be negative: with an
        // outer width of 0 the logo goes to -2435. Infinite or not-a-number sizes are skipped like
        // refused ones.
        main.ResizeTo(c.outer_width, 4365, c.inner_width, c.inner_height);
        EXPECT_EQ(main.Get<FakeLine>("Line1(0)").X2(), c.line0_x2) << c.what;
        EXPECT_EQ(main.Get<FakeLine>("Line1(1)").X2(), c.line1_x2) << c.what;
        EXPECT_EQ(main.Get<FakeBrowser>("WebView").Width(), c.web_width) << c.what;
        EXPECT_EQ(main.Get<FakeBrowser>("WebView").Height(), c.web_height) << c.what;
        // Layout changes only the browser's size, never its corner.
        EXPECT_EQ(main.Get<FakeBrowser>("WebView").Left(), 15) << c.what;
        EXPECT_EQ(main.Get<FakeBrowser>("WebView").Top(), 870) << c.what;
        EXPECT_EQ(main.Get<FakeImage>("imglogo").Left(), c.logo_left) << c.what;
        EXPECT_TRUE(local.message_boxes().empty()) << c.what;
    }
}

// Minimising reports zero sizes, which would make the browser -15 wide and -1665 high. Both are
// refused, so it keeps what the last good layout gave it, not its design size, and the next real
// size is laid out normally.
TEST_F(ReaderTest, RestoreAfterMinimiseLaysOutAgain) {
    auto form = Start();
    form->Show();
    Main().ResizeTo(10980, 4365, 10860, 3975);
    Main().ResizeTo(0, 0, 0, 0, ui::WindowState::Minimized);
    auto& web = Main().Get<FakeBrowser>("WebView");
    EXPECT_EQ(web.Width(), 10845) << "a refused size keeps the previous one";
    EXPECT_EQ(web.Height(), 2310);
    Main().ResizeTo(9000, 4000, 8880, 3610);
    EXPECT_EQ(web.Width(), 8865);
    EXPECT_EQ(web.Height(), 3610 - 1665);
    EXPECT_EQ(Main().Get<FakeImage>("imglogo").Left(), 9000 - 2435);
    EXPECT_EQ(Main().Get<FakeLine>("Line1(1)").X2(), 8880);
}

// Moves the controls away from their design places first. The results then show that layout works
// from the controls' current values: width 9850, height 2500 and logo at 8875. Only the logo's
// margin of 125 is fixed.
TEST_F(ReaderTest, LayoutReadsTheBrowserPlaceAndTheStripHeight) {
    auto form = Start();
    auto& web = Main().Get<FakeBrowser>("WebView");
    web.Place({30, 900, 100, 100});
    Main().Get<FakePictureBox>("Picture3").Place({0, 0, 10000, 600});
    Main().Get<FakeImage>("imglogo").Place({0, 0, 1000, 600});
    Main().ResizeTo(10000, 4365, 9880, 4000);
    // The fake keeps the docked strip's height while spanning it across the window.
    EXPECT_EQ(web.Width(), 9880 - 30);
    EXPECT_EQ(web.Height(), 4000 - 900 - 600);
    EXPECT_EQ(Main().Get<FakeImage>("imglogo").Left(), 10000 - 1000 - 125);
}

TEST_F(ReaderTest, UnloadClearsTheHomeUrlAndQuits) {
    auto form = Start();
    form->Show();
    // Without an address to begin with, the check after closing would prove nothing.
    ASSERT_FALSE(form->HomeUrl().empty());
    Main().Close();
    EXPECT_EQ(form->HomeUrl(), "");
    EXPECT_TRUE(ws.quit());
    EXPECT_TRUE(ws.log().Contains("Quit"));
}

// A window that is merely hidden must not keep the program running, so closing the main form has
// to ask for the end itself, and only once.
TEST_F(ReaderTest, UnloadQuitsAfterTheAboutWindowWasShown) {
    auto form = Start();
    form->Show();
    // The handler closes the About window from inside its modal showing, so Show returns and the
    // main window can be closed next.
    About().OnModal(
        [](fake::FakeWindow& about) { about.Get<fake::FakePushButton>("cmdclose").Click(); });
    form->about()->Show(Main());
    ASSERT_FALSE(About().IsVisible());
    Main().Close();
    EXPECT_TRUE(ws.quit());
    EXPECT_EQ(form->HomeUrl(), "");
    // The program ends although the About window still exists, hidden.
    EXPECT_NE(ws.window("frmAbout"), nullptr);
    EXPECT_EQ(ws.log().CountPrefix("Quit"), 1u);
}

} // namespace
} // namespace vellumo::testing

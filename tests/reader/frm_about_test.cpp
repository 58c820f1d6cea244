/*
 * Checks the reader's About window on a fake window system that keeps controls in memory and logs
 * calls to them. The first tests construct frmAbout alone and compare its controls with their
 * design values. The later ones start the main form from a package, whose record fills the About
 * labels during loading, before any window is shown. Modal showings are driven by a handler that
 * plays the user and presses Close. Most checks read a control's final state; where order or
 * repetition matters, they read the log instead.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "reader/frm_about.h"
#include "tests/reader/reader_fixture.h"

namespace vellumo::testing {
namespace {

using fake::FakeImage;
using fake::FakeLabel;
using fake::FakeLine;
using fake::FakePictureBox;
using fake::FakePushButton;

// Constructing the form is enough to create its window, which stays hidden until it is shown. No
// package is set here, so the design values cannot depend on a book's record.
TEST_F(ReaderTest, AboutWindowIsAFixedOwnedDialog) {
    frmAbout about(ws);
    const auto& spec = About().spec();
    EXPECT_EQ(About().Caption(), "Vellumo Info...");
    EXPECT_EQ(spec.width, 5685);
    EXPECT_EQ(spec.height, 5085);
    EXPECT_FALSE(spec.sizable);
    EXPECT_FALSE(spec.control_box);
    EXPECT_FALSE(spec.show_in_taskbar);
    EXPECT_EQ(spec.start_position, ui::StartPosition::CenterOwner);
    EXPECT_FALSE(About().IsVisible());
}

TEST_F(ReaderTest, AboutPanelsAndPictures) {
    frmAbout about(ws);
    struct Box {
        const char* name;
        ui::Rect rect;
        bool dock_top;
    } boxes[] = {{"picbase", {0, 0, 5685, 3570}, true},
                 {"Picture1", {60, 3720, 4335, 1215}, false}};
    // Both boxes sit directly on the window, which the fake reports as a null parent. The upper
    // one docks to the top, while Picture1 keeps its own place.
    for (const auto& b : boxes) {
        auto& box = About().Get<FakePictureBox>(b.name);
        EXPECT_EQ(box.BackColor(), 0x00FFFFFFu) << b.name;
        EXPECT_EQ(box.dock_top(), b.dock_top) << b.name;
        EXPECT_EQ(box.parent(), nullptr) << b.name;
        // The extra parentheses are needed because the macro would otherwise split its arguments
        // at the commas inside the braces.
        EXPECT_EQ((std::array{box.Left(), box.Top(), box.Width(), box.Height()}),
                  (std::array{b.rect.left, b.rect.top, b.rect.width, b.rect.height}))
            << b.name;
    }
    struct Img {
        const char* name;
        const char* parent;
        ui::Rect rect;
        const char* artwork;
    } images[] = {{"Image2", "picbase", {1680, 60, 2310, 795}, "about-logo"},
                  {"Image1", "Picture1", {60, 60, 645, 1020}, "about-side"}};
    for (const auto& i : images) {
        auto& image = About().Get<FakeImage>(i.name);
        // Comparing addresses proves that the image sits in that very box and not just in one that
        // looks the same.
        EXPECT_EQ(image.parent(), &About().Get<FakePictureBox>(i.parent)) << i.name;
        EXPECT_EQ((std::array{image.Left(), image.Top(), image.Width(), image.Height()}),
                  (std::array{i.rect.left, i.rect.top, i.rect.width, i.rect.height}))
            << i.name;
        // This must come first: if the artwork were unknown, both sides of the next comparison
        // could be null and it would pass.
        ASSERT_NE(image.Picture(), nullptr) << i.name;
        EXPECT_EQ(image.Picture(), ws.reader_picture(i.artwork)) << i.name;
    }
    // Both ends share y 930, so the line is level, running from x 1320 to x 4530 inside picbase.
    auto& line = About().Get<FakeLine>("Line1");
    EXPECT_EQ((std::array{line.X1(), line.Y1(), line.X2(), line.Y2()}),
              (std::array<float, 4>{1320, 930, 4530, 930}));
    EXPECT_EQ(line.style(), ui::LineStyle::Dotted);
    EXPECT_EQ(line.parent(), &About().Get<FakePictureBox>("picbase"));

    auto& close = About().Get<FakePushButton>("cmdclose");
    EXPECT_EQ(close.caption(), "&Close");
    EXPECT_EQ(close.parent(), nullptr);
    // The button lies inside the window's 5685 by 5085: its right edge is at 4620 + 885 = 5505 and
    // its bottom at 4620 + 350 = 4970.
    EXPECT_EQ((std::array{close.Left(), close.Top(), close.Width(), close.Height()}),
              (std::array<float, 4>{4620, 4620, 885, 350}));
}

// The list of known names holds neither about-logo nor about-side. It has to be set before the
// form is built, because the constructor fetches the pictures. Missing artwork must leave the
// images empty and not stop the window from being created.
TEST_F(ReaderTest, AboutPicturesMayBeMissing) {
    ws.SetReaderPictureNames({"back"});
    frmAbout about(ws);
    EXPECT_EQ(About().Get<FakeImage>("Image1").Picture(), nullptr);
    EXPECT_EQ(About().Get<FakeImage>("Image2").Picture(), nullptr);
}

// Also the colour a contact falls back to when its value turns out not to be a link.
constexpr std::uint32_t kButtonText = 0x80000012;

// How a label's text looks. Unless a look says otherwise: 8.25 points, normal weight,
// no underline, the button-text colour, left-aligned, sized to its text, no wrapping.
struct Look {
    const char* face;
    double points = 8.25;
    int weight = 400;
    bool underline = false;
    std::uint32_t color = kButtonText;
    ui::Alignment alignment = ui::Alignment::Left;
    bool auto_size = true;
    bool word_wrap = false;
};

// Colours keep blue in the high byte and red in the low one: kLink's 0x00FF0000 is blue, so
// 0x000000C0 here is a dark red. Designated initialisers must follow the order of the fields in
// Look, and the ones left out keep their defaults.
const Look kTitle{.face = "Verdana",
                  .points = 9,
                  .weight = 700,
                  .color = 0x000000C0,
                  .alignment = ui::Alignment::Center};
const Look kAuthor{.face = "Verdana", .color = 0x000000FF, .alignment = ui::Alignment::Center};
// The one look with a fixed size, so the empty compdate label keeps its designed width of 1920
// until a date is written into it.
const Look kField{.face = "Verdana", .auto_size = false};
const Look kSans{.face = "MS Sans Serif"};
const Look kCopyright{.face = "Verdana", .color = 0};
const Look kLink{.face = "MS Sans Serif", .underline = true, .color = 0x00FF0000};
const Look kMaker{.face = "Verdana", .weight = 700, .color = 0x00800000};

// One expected label: its place, text and look. The parent defaults to the upper panel, so only a
// label elsewhere has to name one.
struct LabelCase {
    const char* name;
    ui::Rect at;
    std::string text;
    Look as;
    const char* parent = "picbase";
};

// The labels of the upper panel; "#" is the text the record replaces.
const LabelCase kPanelLabels[] = {
    {.name = "lbltitle", .at = {2715, 1020, 150, 210}, .text = "#", .as = kTitle},
    {.name = "lblauhor", .at = {2715, 1320, 150, 195}, .text = "#", .as = kAuthor},
    {.name = "Label2", .at = {465, 1545, 1215, 240}, .text = "Compiled on:", .as = kField},
    {.name = "compdate", .at = {1755, 1545, 1920, 240}, .text = "", .as = kField},
    {.name = "Label5", .at = {420, 1800, 1530, 195}, .text = "Copyright Information:", .as = kSans},
    {.name = "lblCopy(0)", .at = {1920, 1980, 150, 195}, .text = "#", .as = kCopyright},
    {.name = "lblCopy(1)", .at = {1920, 2220, 150, 195}, .text = "#", .as = kCopyright},
    {.name = "lblCopy(2)", .at = {1920, 2460, 150, 195}, .text = "#", .as = kCopyright},
    {.name = "Label6", .at = {600, 2940, 420, 195}, .text = "Email:", .as = kSans},
    {.name = "lblEmail", .at = {1200, 2940, 105, 195}, .text = "#", .as = kLink},
    {.name = "lblwebcaption", .at = {420, 3180, 630, 195}, .text = "Website:", .as = kSans},
    {.name = "lblWeb", .at = {1200, 3180, 105, 195}, .text = "#", .as = kLink},
};

// The maker's line, in the lower panel.
const LabelCase kMakerLabel{.name = "Label1",
                            .at = {780, 240, 3345, 195},
                            .text = "Created with Vellumo Compiler",
                            .as = kMaker,
                            .parent = "Picture1"};

// Runs on a form that no record has filled, so the "#" placeholders and the empty compdate are
// still in place.
TEST_F(ReaderTest, AboutLabelsAsDesigned) {
    frmAbout about(ws);
    // Copied into a vector so that the maker's label from the lower panel goes through the same
    // checks as the upper ones.
    std::vector<LabelCase> cases(std::begin(kPanelLabels), std::end(kPanelLabels));
    cases.push_back(kMakerLabel);
    for (const LabelCase& c : cases) {
        auto& label = About().Get<FakeLabel>(c.name);
        const auto& style = label.style();
        EXPECT_EQ(label.Text(), c.text) << c.name;
        EXPECT_EQ(label.parent(), &About().Get<FakePictureBox>(c.parent)) << c.name;
        EXPECT_EQ((std::array{label.Left(), label.Top(), label.Width(), label.Height()}),
                  (std::array{c.at.left, c.at.top, c.at.width, c.at.height}))
            << c.name;
        EXPECT_EQ(style.font.face, c.as.face) << c.name;
        EXPECT_EQ(style.font.size_points, c.as.points) << c.name;
        EXPECT_EQ(style.font.weight, c.as.weight) << c.name;
        EXPECT_EQ(style.font.underline, c.as.underline) << c.name;
        // Look has no field for italics because none of these labels uses them.
        EXPECT_FALSE(style.font.italic) << c.name;
        EXPECT_EQ(style.fore_color, c.as.color) << c.name;
        EXPECT_EQ(style.alignment, c.as.alignment) << c.name;
        EXPECT_EQ(style.auto_size, c.as.auto_size) << c.name;
        EXPECT_EQ(style.word_wrap, c.as.word_wrap) << c.name;
        EXPECT_TRUE(style.transparent) << c.name;
    }
    // The maker's notice: two self-sizing labels, the first wrapping in its narrow box.
    auto& first = About().Get<FakeLabel>("Label3");
    auto& second = About().Get<FakeLabel>("Label4");
    EXPECT_FALSE(first.Text().empty());
    EXPECT_FALSE(second.Text().empty());
    EXPECT_TRUE(first.style().word_wrap);
    EXPECT_TRUE(first.style().auto_size);
    EXPECT_FALSE(second.style().word_wrap);
    // Only the corners are compared here, since the sizes follow from the text.
    EXPECT_EQ((std::array{first.Left(), first.Top(), second.Left(), second.Top()}),
              (std::array<float, 4>{840, 600, 780, 840}));
}

// Filling happens while the main form loads, so the calls are in the log although neither window
// has been shown.
TEST_F(ReaderTest, AboutIsFilledOnceInOrder) {
    RecordFields fields;
    fields.email = "";
    // Windows-1252 byte E9 must reach the label as the two UTF-8 bytes C3 A9. The space after the
    // escape also ends it; a hex digit there would be read as part of the number.
    fields.title = "Caf\xE9 Stories"; // the record is Windows-1252
    auto form = Start(fields);
    const fake::CallLog& log = ws.log();
    const std::string order[] = {
        "lbltitle.SetText(Caf\xC3\xA9 Stories)",
        "lblauhor.SetText(Ann Author)",
        "compdate.SetText(01/02/2026)",
        "lblEmail.SetText()",
        "lblWeb.SetText(https://example.org)",
        "lblCopy(0).SetText((c) 2026 Ann)",
        "lblCopy(1).SetText(All rights reserved)",
        "lblCopy(2).SetText(Line three)",
    };
    // Each search starts just past the previous match, so the lines must appear in this order,
    // though other calls may lie between them. A miss ends the test at once, since there is no
    // position to go on from.
    std::size_t at = 0;
    for (const auto& line : order) {
        at = log.Find(line, at);
        ASSERT_NE(at, fake::CallLog::npos) << line << "\n" << log.Dump();
        ++at;
    }
    EXPECT_EQ(log.CountPrefix("CreateWindow(frmAbout)"), 1u);
    // An empty address leaves its caption alone beside an empty label.
    EXPECT_EQ(About().Get<FakeLabel>("lblEmail").Text(), "");
    EXPECT_EQ(About().Get<FakeLabel>("Label6").Text(), "Email:");
    EXPECT_FALSE(About().IsVisible());
}

// One handler serves both showings. It reads the labels before it clicks Close, and the two sets
// of texts must match because the window is reused and not filled a second time.
TEST_F(ReaderTest, AboutShowsModallyAndCloseHidesIt) {
    auto form = Start();
    form->Show();
    std::vector<std::string> seen;
    int shows = 0;
    About().OnModal([&](fake::FakeWindow& about) {
        ++shows;
        EXPECT_TRUE(about.IsVisible());
        // The owner is the form's window that was passed to Show, not one fixed when the About
        // window was created.
        EXPECT_EQ(about.owner(), &form->window());
        for (const char* name : {"lbltitle", "lblauhor", "compdate", "lblEmail", "lblWeb",
                                 "lblCopy(0)", "lblCopy(1)", "lblCopy(2)"})
            seen.push_back(about.Get<FakeLabel>(name).Text());
        about.Get<FakePushButton>("cmdclose").Click();
    });
    // Taken after loading, so it already includes the one filling. The prefix matches the labels
    // whose names start with lbl; compdate is covered by comparing the texts seen.
    const std::size_t texts_written = ws.log().CountPrefix("lbl");
    form->about()->Show(form->window());
    EXPECT_FALSE(About().IsVisible());
    // Keeps a copy before the list is cleared, so the second showing is compared with the first
    // and not with itself.
    const std::vector<std::string> first = seen;
    seen.clear();
    form->about()->Show(form->window());
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(seen, first);
    EXPECT_EQ(first,
              (std::vector<std::string>{"My Book", "Ann Author", "01/02/2026", "ann@example.org",
                                        "https://example.org", "(c) 2026 Ann",
                                        "All rights reserved", "Line three"}));
    EXPECT_EQ(ws.log().CountPrefix("lbl"), texts_written) << "nothing is filled again";
    EXPECT_TRUE(ws.log().Contains("frmAbout.ShowModal returned"));
}

TEST_F(ReaderTest, AboutContactsAreLinksWhereTheRecordHoldsAnAddress) {
    struct Case {
        const char* email;
        const char* web_site;
        const char* mail_link; // "" where the value stays text
        const char* web_link;
    } cases[] = {
        {"ann@example.org", "https://example.org/books", "mailto:ann@example.org",
         "https://example.org/books"},
        {"mailto:ann@example.org", "HTTP://Example.org", "mailto:ann@example.org",
         "http://Example.org"},
        // The author's text, not addresses the desktop may be asked to open.
        {"ann@example.org?attach=/etc/passwd", "javascript:alert(1)", "", ""},
        {"write to Ann", "www.example.org", "", ""},
        {"ann", "file:///etc/passwd", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        // Every case needs its own package, and so its own window system. It is declared before
        // the form, so it outlives the form at the end of the pass.
        fake::FakeWindowSystem local;
        RecordFields fields;
        fields.email = c.email;
        fields.web_site = c.web_site;
        local.SetPackage(MakePackage(fields));
        frmmain form(local, local.Package());
        form.Load();
        auto& about = *local.window("frmAbout");
        for (auto [name, value, link] : {std::tuple{"lblEmail", c.email, c.mail_link},
                                         std::tuple{"lblWeb", c.web_site, c.web_link}}) {
            SCOPED_TRACE(name);
            auto& label = about.Get<FakeLabel>(name);
            EXPECT_EQ(label.Text(), value) << "the value shows as the record has it";
            EXPECT_EQ(label.Link(), link);
            // A link keeps the blue underlined look; text that is no link looks like text.
            const bool is_link = *link != 0;
            EXPECT_EQ(label.style().font.underline, is_link);
            EXPECT_EQ(label.style().fore_color, is_link ? 0x00FF0000u : kButtonText);
            EXPECT_EQ(label.style().font.face, "MS Sans Serif");
            EXPECT_TRUE(label.style().auto_size);
            EXPECT_TRUE(label.style().transparent);
        }
    }
}

// An empty value is neither linked nor restyled, so the label keeps its designed link look with
// nothing to show. This differs from text that is no address, which does get the plain look.
TEST_F(ReaderTest, AnEmptyContactStaysAsDesigned) {
    RecordFields fields;
    fields.email = "";
    auto form = Start(fields);
    EXPECT_EQ(ws.log().CountPrefix("lblEmail.SetLink"), 0u);
    EXPECT_EQ(ws.log().CountPrefix("lblEmail.SetStyle"), 0u);
    EXPECT_EQ(About().Get<FakeLabel>("lblEmail").Link(), "");
}

// Focus has to be set anew for each showing, so the test opens the window twice.
TEST_F(ReaderTest, AboutOpensWithTheKeyboardOnClose) {
    auto form = Start();
    form->Show();
    for (int showing = 1; showing <= 2; ++showing) {
        // Without this the searches below would find the first showing's entries during the second
        // pass.
        ws.log().Clear();
        About().OnModal([](fake::FakeWindow& about) {
            EXPECT_TRUE(about.Get<FakePushButton>("cmdclose").focused());
            about.Get<FakePushButton>("cmdclose").Click();
        });
        form->about()->Show(form->window());
        // Focus must be set before the modal call, because that call comes back only after the
        // window has been closed.
        EXPECT_LT(ws.log().Find("cmdclose.SetFocus"), ws.log().FindPrefix("frmAbout.ShowModal"))
            << ws.log().Dump();
    }
}

// The main window's logo belongs to the book, so it takes the title as its accessible name and can
// be announced by it.
TEST_F(ReaderTest, TheLogoIsNamedWithTheBooksTitle) {
    RecordFields fields;
    fields.title = "A Little Guide to Lighthouses";
    auto form = Start(fields);
    EXPECT_EQ(Main().Get<FakeImage>("imglogo").accessible_name(), "A Little Guide to Lighthouses");
    // The About window's pictures are the reader's decoration: no names.
    EXPECT_EQ(About().Get<FakeImage>("Image1").accessible_name(), "");
    EXPECT_EQ(About().Get<FakeImage>("Image2").accessible_name(), "");
}

} // namespace
} // namespace vellumo::testing

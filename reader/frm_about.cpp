/*
 * Builds the book's details window in two stages: the constructor lays out the controls with
 * placeholder texts, and Fill later writes the record's values over them. The control pointers
 * kept in members are the link between the stages; the window owns the captions and panels that
 * never change. Show then runs the window modally, and both the Close button and Escape end that
 * by hiding it. Since it is hidden and not destroyed, the same filled window serves each later
 * showing.
 */
#include "reader/frm_about.h"

#include "book/contact_links.h"

namespace vellumo {

namespace {

// Colours hold blue, green and red from the high byte down, so 0x000000FF is red and 0x00FF0000 is
// blue. A value with the top bit set, such as kWindowText, names a system colour and follows the
// desktop's theme.
constexpr std::uint32_t kWhite = 0x00FFFFFF;
constexpr std::uint32_t kDarkRed = 0x000000C0;
constexpr std::uint32_t kRed = 0x000000FF;
constexpr std::uint32_t kBlack = 0x00000000;
constexpr std::uint32_t kBlue = 0x00FF0000;
constexpr std::uint32_t kDarkBlue = 0x00800000;
constexpr std::uint32_t kWindowText = 0x80000008;

// The maker's notice under the book's details, the same in every book. The first half
// wraps inside a label only 795 twips wide, so it is one short word.
constexpr const char* kNoticeFirst = "Freeware";
constexpr const char* kNoticeSecond = "by The Vellumo Project (c) 2026";

FontSpec Verdana(double points, int weight = 400) {
    FontSpec font;
    font.face = "Verdana";
    font.size_points = points;
    font.weight = weight;
    return font;
}

// The labels sit on white panels, so all of them let the panel show through.
ui::LabelStyle Style(FontSpec font, bool auto_size, std::uint32_t color = 0x80000012,
                     ui::Alignment alignment = ui::Alignment::Left, bool word_wrap = false) {
    ui::LabelStyle style;
    style.font = std::move(font);
    style.fore_color = color;
    style.alignment = alignment;
    style.auto_size = auto_size;
    style.transparent = true;
    style.word_wrap = word_wrap;
    return style;
}

} // namespace

frmAbout::frmAbout(ui::WindowSystem& ws) {
    ui::WindowSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.sizable = false;
    // Unload does nothing in this class, so the ways out of the window coded here are the Close
    // button and Escape.
    spec.control_box = false;
    spec.show_in_taskbar = false;
    spec.start_position = ui::StartPosition::CenterOwner;
    spec.initial_state = ui::WindowState::Normal;
    // The window gets this object as its event receiver while the label pointers are still null,
    // so event handlers must not count on them before construction ends.
    window_ = ws.CreateWindow("frmAbout", spec, *this);
    window_->SetCaption("Vellumo Info...");
    ui::Window& w = *window_;

    const FontSpec sans; // MS Sans Serif 8.25
    FontSpec sans_underlined;
    sans_underlined.underline = true;

    ui::PictureBox* picbase =
        &w.AddPictureBox("picbase", nullptr, {0, 0, 5685, 3570}, true, kWhite);
    static_cast<void>(w.AddImage("Image2", picbase, {1680, 60, 2310, 795})
                          .SetPicture(ws.ReaderPicture("about-logo")));
    w.AddLine("Line1", picbase, 1320, 930, 4530, 930, kWindowText, ui::LineStyle::Dotted);
    lbltitle_ = &w.AddLabel("lbltitle", picbase, {2715, 1020, 150, 210},
                            Style(Verdana(9, 700), true, kDarkRed, ui::Alignment::Center), "#");
    lblauhor_ = &w.AddLabel("lblauhor", picbase, {2715, 1320, 150, 195},
                            Style(Verdana(8.25), true, kRed, ui::Alignment::Center), "#");
    ui::Label& Label2 = w.AddLabel("Label2", picbase, {465, 1545, 1215, 240},
                                   Style(Verdana(8.25), false), "Compiled on:");
    compdate_ =
        &w.AddLabel("compdate", picbase, {1755, 1545, 1920, 240}, Style(Verdana(8.25), false), "");
    ui::Label& Label5 = w.AddLabel("Label5", picbase, {420, 1800, 1530, 195}, Style(sans, true),
                                   "Copyright Information:");
    // The lines stand 240 twips apart, at 1980, 2220 and 2460; the last ends at 2655, clear of the
    // Email row at 2940.
    for (int i = 0; i < 3; ++i)
        lblCopy_[i] = &w.AddLabel("lblCopy(" + std::to_string(i) + ")", picbase,
                                  {1920, 1980.0f + 240.0f * static_cast<float>(i), 150, 195},
                                  Style(Verdana(8.25), true, kBlack), "#");
    ui::Label& Label6 =
        w.AddLabel("Label6", picbase, {600, 2940, 420, 195}, Style(sans, true), "Email:");
    lblEmail_ = &w.AddLabel("lblEmail", picbase, {1200, 2940, 105, 195},
                            Style(sans_underlined, true, kBlue), "#");
    ui::Label& lblwebcaption =
        w.AddLabel("lblwebcaption", picbase, {420, 3180, 630, 195}, Style(sans, true), "Website:");
    lblWeb_ = &w.AddLabel("lblWeb", picbase, {1200, 3180, 105, 195},
                          Style(sans_underlined, true, kBlue), "#");

    // Screen readers read each value with the caption beside it.
    static_cast<void>(compdate_->SetLabelledBy(Label2));
    for (ui::Label* line : lblCopy_)
        static_cast<void>(line->SetLabelledBy(Label5));
    static_cast<void>(lblEmail_->SetLabelledBy(Label6));
    static_cast<void>(lblWeb_->SetLabelledBy(lblwebcaption));

    // Positions inside a panel count from the panel's own corner: Label1 at 240 lies 3720 + 240 =
    // 3960 twips down the window.
    ui::PictureBox* picture1 =
        &w.AddPictureBox("Picture1", nullptr, {60, 3720, 4335, 1215}, false, kWhite);
    static_cast<void>(w.AddImage("Image1", picture1, {60, 60, 645, 1020})
                          .SetPicture(ws.ReaderPicture("about-side")));
    w.AddLabel("Label1", picture1, {780, 240, 3345, 195},
               Style(Verdana(8.25, 700), true, kDarkBlue), "Created with Vellumo Compiler");
    w.AddLabel("Label3", picture1, {840, 600, 795, 195},
               Style(sans, true, 0x80000012, ui::Alignment::Left, true), kNoticeFirst);
    w.AddLabel("Label4", picture1, {780, 840, 3420, 195}, Style(sans, true), kNoticeSecond);

    cmdclose_ = &w.AddPushButton("cmdclose", nullptr, {4620, 4620, 885, 350}, "&Close");
    // The handler keeps a bare this, which stays valid because the class cannot be copied and owns
    // the window.
    cmdclose_->OnClick([this] { window_->Hide(); });
}

void frmAbout::Fill(const BookRecord& record) {
    // Failures of a label leave its design text; nothing here can be retried.
    static_cast<void>(lbltitle_->SetText(record.Title));
    static_cast<void>(lblauhor_->SetText(record.Author));
    static_cast<void>(compdate_->SetText(record.CompileDate));
    static_cast<void>(lblEmail_->SetText(record.Email));
    // ShowContact looks at the label's text, so the text has to be set first.
    ShowContact(*lblEmail_, MailLinkFor(record.Email));
    static_cast<void>(lblWeb_->SetText(record.WebSite));
    ShowContact(*lblWeb_, WebLinkFor(record.WebSite));
    for (std::size_t i = 0; i < lblCopy_.size(); ++i)
        static_cast<void>(lblCopy_[i]->SetText(record.CopyrightLines[i]));
}

// An empty link skips SetLink and goes straight to the plain style, as a refused one does. That
// replaces the blue underlined look given at construction, and nothing here brings it back, so
// filling again with a good address would not restore it.
void frmAbout::ShowContact(ui::Label& label, const std::string& link) {
    if (label.Text().empty())
        return;
    // A value that is no address the desktop may open is plain text, and looks it.
    if (link.empty() || !label.SetLink(link))
        static_cast<void>(label.SetStyle(Style(FontSpec{}, true)));
}

void frmAbout::Show(ui::Window& owner) {
    // Close has the keyboard at every showing, as the window's one button; Tab goes on to
    // the links.
    static_cast<void>(cmdclose_->SetFocus());
    // This blocks until the window is hidden, so the focus has to be set before it.
    window_->ShowModal(owner);
}

bool frmAbout::KeyDown(const ui::KeyChord& key) {
    if (key != ui::KeyChord{ui::Key::Escape})
        return false;
    // Hiding ends the modal call in Show, just as the Close button does.
    window_->Hide();
    return true;
}

} // namespace vellumo

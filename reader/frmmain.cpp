#include "reader/frmmain.h"

#include <cmath>

#include "reader/package_icon.h"

namespace vellumo {

namespace {

constexpr std::uint32_t kGrey = 0x00808080;
constexpr std::uint32_t kWhite = 0x00FFFFFF;
constexpr std::uint32_t kButtonFace = 0x8000000F;

// One layout step: a value that is not finite (an overflow of the single-precision
// arithmetic) is skipped like a value the control refuses.
template <class Setter> void LayoutStep(float value, Setter&& set) {
    if (std::isfinite(value))
        static_cast<void>(set(value));
}

} // namespace

frmmain::frmmain(ui::WindowSystem& ws, const ResourcePackage& package)
    : ws_(ws), package_(package) {
    ui::WindowSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.sizable = true;
    spec.start_position = ui::StartPosition::CenterScreen;
    spec.initial_state = ui::WindowState::Maximized;
    window_ = ws_.CreateWindow("frmmain", spec, *this);

    Picture3_ = &window_->AddPictureBox("Picture3", nullptr, {0, 0, kWidth, kStripHeight}, true,
                                        kButtonFace);
    imglogo_ = &window_->AddImage("imglogo", Picture3_, {8280, 0, kLogoWidth, kStripHeight});
    Line1_[1] =
        &window_->AddLine("Line1(1)", nullptr, 0, 795, 795, 795, kGrey, ui::LineStyle::Solid);
    Line1_[0] =
        &window_->AddLine("Line1(0)", nullptr, 0, 810, 795, 810, kWhite, ui::LineStyle::Solid);
    WebView_ = &window_->AddBrowser("WebView", {15, 870, 1530, 690});
    // The status bar only sits there: nothing ever writes to it.
    window_->AddStatusBar("Stb", 375);
    LoadIcon();
}

frmmain::~frmmain() = default;

void frmmain::LoadIcon() {
    const ResEntry* entry = package_.find(ResId::number(kResTypeIcon), ResId::number(kResIconName));
    if (!entry)
        return;
    const std::vector<std::uint8_t> file = IconFileFromImage(entry->data);
    if (file.empty())
        return;
    if (PictureRef icon = ws_.LoadPicture(Bytes(file.data(), file.size()), false))
        window_->SetIcon(std::move(icon));
}

void frmmain::LoadLogo() {
    // Without BITMAP 102 (or with one that does not decode) the logo stays empty.
    const ResEntry* entry =
        package_.find(ResId::number(kResTypeBitmap), ResId::number(kResLogoName));
    if (!entry)
        return;
    if (PictureRef logo = ws_.LoadPicture(entry->data, true))
        static_cast<void>(imglogo_->SetPicture(std::move(logo)));
}

void frmmain::Load() {
    LoadLogo();
    const BookRecord record = LoadBookRecord(package_);
    window_->SetCaption(record.Title);
    about_ = std::make_unique<frmAbout>(ws_);
    about_->Fill(record);
    SetupToolbar(record);
    if (record.HomePage.empty()) {
        ws_.MessageBox("Unable to locate the main main index page.", "Error Loading Home Page",
                       ui::MessageIcon::Critical);
        return;
    }
    HomeUrl_ = ComposeHomeUrl(ws_.ExecutableDirectory(), ws_.ExecutableBaseName(), record.HomePage);
    static_cast<void>(WebView_->Navigate(HomeUrl_));
}

void frmmain::SetupToolbar(const BookRecord&) {}

void frmmain::Show() {
    window_->Show();
}

void frmmain::Resize() {
    const ui::Twips inner_width = window_->ScaleWidth();
    const ui::Twips inner_height = window_->ScaleHeight();
    const ui::Twips outer_width = window_->Width();
    LayoutStep(inner_width, [&](ui::Twips v) { return Line1_[0]->SetX2(v); });
    LayoutStep(inner_width, [&](ui::Twips v) { return Line1_[1]->SetX2(v); });
    LayoutStep(inner_width - WebView_->Left(), [&](ui::Twips v) { return WebView_->SetWidth(v); });
    // The strip's height, not the status bar's: the browser ends 795 above the bottom.
    LayoutStep(inner_height - WebView_->Top() - Picture3_->Height(),
               [&](ui::Twips v) { return WebView_->SetHeight(v); });
    LayoutStep(outer_width - imglogo_->Width() - kLogoRightGap,
               [&](ui::Twips v) { return imglogo_->SetLeft(v); });
}

void frmmain::Unload() {
    HomeUrl_.clear();
    // Ends the program at once, the hidden About window included.
    ws_.Quit();
}

std::string frmmain::AddTrailingBackslash(const std::string& text) {
    if (!text.empty() && text.back() == '\\')
        return text;
    return text + "\\";
}

std::string frmmain::ComposeHomeUrl(const std::string& directory, const std::string& base_name,
                                    const std::string& home_page) {
    return "RES://" + AddTrailingBackslash(directory) + base_name + ".exe/" + home_page;
}

} // namespace vellumo

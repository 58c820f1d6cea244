#include "reader/frmmain.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "book/package_icon.h"
#include "reader/home_url.h"
#include "reader/zoom.h"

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

frmmain::frmmain(ui::WindowSystem& ws, const ResourcePackage& package, bool remember)
    : ws_(ws), package_(package) {
    if (remember)
        store_ = ws_.OpenReadingState();
    if (store_) {
        const StateLoad load = store_->Load();
        // A damaged state never keeps the book from opening: it starts afresh.
        if (!load.problem.empty())
            std::cerr << "vellumo-reader: " << load.problem << "; it is ignored\n";
        state_ = ReadingStateFromValues(load.values);
    }
    ui::WindowSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.sizable = true;
    spec.start_position = ui::StartPosition::CenterScreen;
    spec.initial_state = state_.maximized ? ui::WindowState::Maximized : ui::WindowState::Normal;
    if (state_.width && state_.height) {
        spec.inner_width = *state_.width;
        spec.inner_height = *state_.height;
    }
    window_ = ws_.CreateWindow("frmmain", spec, *this);

    Picture3_ = &window_->AddPictureBox("Picture3", nullptr, {0, 0, kWidth, kStripHeight}, true,
                                        kButtonFace);
    RestoreToolbarButtons();
    imglogo_ = &window_->AddImage("imglogo", Picture3_, {8280, 0, kLogoWidth, kStripHeight});
    Line1_[1] =
        &window_->AddLine("Line1(1)", nullptr, 0, 795, 795, 795, kGrey, ui::LineStyle::Solid);
    Line1_[0] =
        &window_->AddLine("Line1(0)", nullptr, 0, 810, 795, 810, kWhite, ui::LineStyle::Solid);
    WebView_ = &window_->AddBrowser("WebView", {15, 870, 1530, 690});
    // The status bar only sits there: nothing ever writes to it.
    window_->AddStatusBar("Stb", 375);
    LoadIcon();
    if (store_) {
        WebView_->OnViewChanged([this](ui::ViewChange change) { ViewChanged(change); });
        save_timer_ = ws_.CreateTimer();
        save_timer_->SetInterval(kSaveIntervalMs);
        save_timer_->OnTick([this] { SaveState(); });
        save_timer_->SetEnabled(true);
    }
}

frmmain::~frmmain() = default;

void frmmain::RestoreToolbarButtons() {
    auto events = std::make_shared<ButtonExArrayEvents>();
    events->Click = [this](int Index) { ButtonEx1_Click(Index); };
    // The buttons raise their keys and nothing more: Space and Enter click them here.
    events->KeyDown = [this](int Index, std::int16_t& KeyCode, std::int16_t& Shift) {
        if (toolbar_keys_.KeyDown(Index, KeyCode, Shift))
            ButtonEx1_Click(Index);
    };
    events->KeyUp = [this](int Index, std::int16_t& KeyCode, std::int16_t& Shift) {
        if (toolbar_keys_.KeyUp(Index, KeyCode, Shift))
            ButtonEx1_Click(Index);
    };
    for (int i = 0; i < kToolbarButtonCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const ui::Rect rect = ToolbarButtonRect(i);
        hosts_[at] =
            &window_->AddControlHost("ButtonEx1(" + std::to_string(i) + ")", Picture3_, rect);
        ButtonEx1_[at] = std::make_unique<ButtonEx>(*hosts_[at]);
        ButtonEx& button = *ButtonEx1_[at];
        button.Initialize();
        // Initialize gives every new control its own default size; the stored instance
        // then takes its design size back (the extents of its set) before its properties.
        button.UserControl().SetWidthTwips(rect.width);
        button.UserControl().SetHeightTwips(rect.height);
        PropertySet stored = StoredToolbarButton(i, ws_);
        button.ReadProperties(stored);
        BindToArray(button, i, events);
        // The design's flat buttons draw no focus of their own: the host shows it when
        // the keyboard (Tab) reaches one.
        hosts_[at]->SetKeyboardFocusRing(true);
    }
}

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
    // Screen readers read the book's logo as its title; without a logo there is nothing.
    if (imglogo_->Picture())
        static_cast<void>(imglogo_->SetAccessibleName(record.Title));
    about_ = std::make_unique<frmAbout>(ws_);
    about_->Fill(record);
    SetupToolbar(record);
    if (record.HomePage.empty()) {
        ws_.MessageBox("Unable to locate the main main index page.", "Error Loading Home Page",
                       ui::MessageIcon::Critical);
        return;
    }
    HomeUrl_ = ComposeHomeUrl(ws_.ExecutableDirectory(), ws_.ExecutableBaseName(), record.HomePage);
    if (state_.zoom != 1.0)
        static_cast<void>(WebView_->SetZoom(state_.zoom));
    awaiting_home_ = true;
    static_cast<void>(WebView_->Navigate(HomeUrl_));
    // The keyboard starts in the page, so that its keys scroll at once.
    static_cast<void>(WebView_->SetFocus());
    home_page_ = record.HomePage;
    if (store_)
        OfferContinue(record.HomePage);
}

namespace {

// Entry names match without regard to case, as the package finds them.
bool SamePage(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
               return up(x) == up(y);
           });
}

} // namespace

void frmmain::OfferContinue(const std::string& home_page) {
    if (state_.page.empty() || (SamePage(state_.page, home_page) && state_.scroll_y <= 0))
        return;
    const std::string url =
        ComposeHomeUrl(ws_.ExecutableDirectory(), ws_.ExecutableBaseName(), state_.page);
    const double scroll_y = state_.scroll_y;
    const std::string title = state_.title.empty() ? state_.page : state_.title;
    static_cast<void>(WebView_->ShowOffer(
        "Continue where you left off: " + title, "Continue", [this, url, scroll_y] {
            static_cast<void>(WebView_->NavigateAt(url, scroll_y));
            static_cast<void>(WebView_->SetFocus());
        }));
}

void frmmain::ViewChanged(ui::ViewChange change) {
    const ui::PageInfo page = WebView_->CurrentPage();
    if (change == ui::ViewChange::Navigated) {
        // The start-up's own home page keeps the offer; any other navigation ends it.
        const bool home_at_start = awaiting_home_ && SamePage(page.book_page, home_page_);
        awaiting_home_ = false;
        if (!home_at_start && WebView_->OfferShown())
            static_cast<void>(WebView_->HideOffer());
    }
    // While the offer stands, the remembered page is still where the reader left off.
    if (WebView_->OfferShown() || page.book_page.empty())
        return;
    state_.page = page.book_page;
    state_.title = page.title;
    state_.scroll_y = page.scroll_y;
    state_changed_ = true;
}

void frmmain::SaveState(bool even_unchanged) {
    if (!store_ || (!state_changed_ && !even_unchanged))
        return;
    state_.zoom = WebView_->Zoom();
    const std::string problem = store_->Save(ValuesFromReadingState(state_));
    state_changed_ = false;
    if (!problem.empty() && !save_failed_) {
        save_failed_ = true;
        std::cerr << "vellumo-reader: " << problem << "; the reading state is not kept\n";
    }
}

void frmmain::SetupToolbar(const BookRecord& record) {
    for (std::size_t i = 0; i < ButtonEx1_.size(); ++i) {
        ButtonEx1_[i]->SetCaption(record.ButtonCaptions[i]);
        hosts_[i]->SetAccessibleName(
            ToolbarAccessibleName(record.ButtonCaptions[i], static_cast<int>(i)));
    }
    for (auto& button : ButtonEx1_) {
        button->SetPictureOffsetY(0);
        button->SetBackColor(record.ToolbarBackColor);
        button->SetForeColor(record.ToolbarForeColor);
    }
    RepackToolbar(record);
    static_cast<void>(Picture3_->SetBackColor(record.ToolbarBackColor));
}

void frmmain::RepackToolbar(const BookRecord& record) {
    for (int i = 0; i < kToolbarButtonCount; ++i) {
        if (!record.IsButtonHidden(i))
            continue;
        hosts_[static_cast<std::size_t>(i)]->SetVisible(false);
        // Hidden buttons move too: a later hide counts every button from its own on.
        for (std::size_t j = static_cast<std::size_t>(i); j < hosts_.size(); ++j)
            hosts_[j]->SetLeftTwips(hosts_[j]->LeftTwips() -
                                    ButtonEx1_[j]->UserControl().WidthTwips());
    }
}

void frmmain::ButtonEx1_Click(int Index) {
    // Every command ignores the browser's answer: nothing to go back to, nothing loading,
    // an empty home URL after a failed home-page check.
    switch (Index) {
    case 0:
        static_cast<void>(WebView_->GoBack());
        break;
    case 1:
        static_cast<void>(WebView_->GoForward());
        break;
    case 2:
        static_cast<void>(WebView_->Refresh());
        break;
    case 3:
        static_cast<void>(WebView_->Navigate(HomeUrl_));
        break;
    case 4:
        static_cast<void>(WebView_->Stop());
        break;
    case 5:
        static_cast<void>(WebView_->SetFocus());
        static_cast<void>(WebView_->ShowFind());
        break;
    case 6:
        static_cast<void>(WebView_->SetFocus());
        static_cast<void>(WebView_->ShowPrint());
        break;
    case 7:
        if (about_)
            about_->Show(*window_);
        break;
    default:
        return;
    }
    // A click leaves the keyboard in the page, so that the page's keys work on at once;
    // after the About window it comes back there too. Find leaves it in its bar, and the
    // print dialog gives it back to the page it was opened from.
    if (Index != 5 && Index != 6)
        static_cast<void>(WebView_->SetFocus());
}

void frmmain::RunCommand(Command command) {
    if (const int index = ToolbarIndex(command); index >= 0) {
        if (hosts_[static_cast<std::size_t>(index)]->Visible())
            ButtonEx1_Click(index);
        return;
    }
    const bool find_shown =
        hosts_[static_cast<std::size_t>(ToolbarIndex(Command::Find))]->Visible();
    switch (command) {
    case Command::FindInBook:
        if (find_shown) {
            static_cast<void>(WebView_->SetFocus());
            static_cast<void>(WebView_->ShowBookSearch());
        }
        break;
    case Command::FindNext:
    case Command::FindPrevious:
        if (find_shown)
            static_cast<void>(WebView_->FindNext(command == Command::FindNext));
        break;
    case Command::Escape:
        if (WebView_->FindOpen())
            static_cast<void>(WebView_->CloseFind());
        else
            RunCommand(Command::Stop);
        break;
    case Command::PageTop:
    case Command::PageBottom:
        static_cast<void>(WebView_->ScrollTo(command == Command::PageTop ? ui::PageEnd::Top
                                                                         : ui::PageEnd::Bottom));
        break;
    case Command::ZoomIn:
        SetZoom(ZoomIn(WebView_->Zoom()));
        break;
    case Command::ZoomOut:
        SetZoom(ZoomOut(WebView_->Zoom()));
        break;
    case Command::ZoomReset:
        SetZoom(1.0);
        break;
    case Command::FullScreen:
        static_cast<void>(window_->SetFullScreen(!window_->FullScreen()));
        state_.full_screen = window_->FullScreen();
        state_changed_ = true;
        break;
    case Command::CaretBrowsing:
        if (WebView_->SetCaretBrowsing(!caret_browsing_))
            caret_browsing_ = !caret_browsing_;
        break;
    case Command::Close:
        Unload();
        break;
    default:
        break;
    }
}

void frmmain::SetZoom(double zoom) {
    if (!WebView_->SetZoom(zoom))
        return;
    static_cast<void>(WebView_->ShowNotice(ZoomLabel(zoom)));
    state_.zoom = zoom;
    state_changed_ = true;
}

bool frmmain::KeyDown(const ui::KeyChord& key) {
    const std::optional<Command> command = CommandForKey(key);
    if (!command)
        return false;
    RunCommand(*command);
    return true;
}

void frmmain::Show() {
    window_->Show();
    if (state_.full_screen)
        static_cast<void>(window_->SetFullScreen(true));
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
    YieldLogoToButtons();
    RememberWindow();
}

void frmmain::YieldLogoToButtons() {
    // The buttons never move after start-up, but the logo follows the window's width.
    ui::Twips buttons_right = -std::numeric_limits<ui::Twips>::infinity();
    for (std::size_t i = 0; i < hosts_.size(); ++i) {
        if (hosts_[i]->Visible())
            buttons_right = std::max(buttons_right, hosts_[i]->LeftTwips() +
                                                        ButtonEx1_[i]->UserControl().WidthTwips());
    }
    const LogoYield yield = YieldLogo(imglogo_->Left(), imglogo_->Width(), buttons_right);
    // Only changes are asked for: where nothing meets, the logo is left as it was laid out.
    if (yield.cut != imglogo_->ClipLeft())
        static_cast<void>(imglogo_->SetClipLeft(yield.cut));
    if (yield.visible != imglogo_->Visible())
        static_cast<void>(imglogo_->SetVisible(yield.visible));
}

void frmmain::RememberWindow() {
    // Full screen and minimised say nothing of the window the reader wants back.
    if (!store_ || window_->FullScreen())
        return;
    switch (window_->State()) {
    case ui::WindowState::Normal:
        state_.width = window_->ScaleWidth();
        state_.height = window_->ScaleHeight();
        state_.maximized = false;
        break;
    case ui::WindowState::Maximized:
        state_.maximized = true;
        break;
    case ui::WindowState::Minimized:
        return;
    }
    state_.full_screen = false;
    state_changed_ = true;
}

void frmmain::Unload() {
    SaveState(true);
    save_timer_.reset();
    HomeUrl_.clear();
    // Ends the program at once, the hidden About window included.
    ws_.Quit();
}

std::string frmmain::ToolbarAccessibleName(const std::string& caption, int index) {
    static constexpr const char* kCommandNames[] = {"Back", "Forward", "Reload", "Home",
                                                    "Stop", "Find",    "Print",  "About"};
    // The caption as it reads: "&&" is an ampersand, a lone "&" marks the access key.
    std::string name;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        else if (caption[i] == '&')
            continue;
        name += caption[i];
    }
    const bool blank = name.find_first_not_of(" \t") == std::string::npos;
    if (blank && index >= 0 && index < kToolbarButtonCount)
        return kCommandNames[index];
    return name;
}

std::string frmmain::AddTrailingBackslash(const std::string& text) {
    if (!text.empty() && text.back() == '\\')
        return text;
    return text + "\\";
}

std::string frmmain::ComposeHomeUrl(const std::string& directory, const std::string& base_name,
                                    const std::string& home_page) {
    // The folder and file names are escaped, the page is not: the record may give it a
    // fragment or a query of its own.
    return "RES://" + AddTrailingBackslash(EscapeUrlPathPart(directory, true)) +
           EscapeUrlPathPart(base_name, false) + ".exe/" + home_page;
}

} // namespace vellumo

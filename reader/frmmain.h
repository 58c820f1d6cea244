#pragma once
// The reader's main window: the toolbar strip with its logo, the etched separator, the
// embedded browser and the status bar; start-up, layout on resize, and shutdown.

#include <array>
#include <memory>
#include <string>

#include "book/record.h"
#include "buttonex/button_ex.h"
#include "platform/resource/package.h"
#include "platform/ui.h"
#include "reader/frm_about.h"
#include "reader/reading_state.h"
#include "reader/shortcuts.h"
#include "reader/toolbar_design.h"
#include "reader/toolbar_keys.h"

namespace vellumo {

class frmmain : public ui::WindowEvents {
public:
    // Builds the window (hidden) and its controls over the book's package, which must
    // outlive the window. With remember, the window, zoom and last page of the book's
    // reading state come back, and they are kept again while the book is read.
    frmmain(ui::WindowSystem& ws, const ResourcePackage& package, bool remember = false);
    frmmain(const frmmain&) = delete;
    frmmain& operator=(const frmmain&) = delete;
    ~frmmain() override;

    // The start-up sequence; runs before the window is first shown.
    void Load() override;
    void Resize() override;
    void Unload() override;
    // A shortcut runs its command; other keys are left to the platform.
    bool KeyDown(const ui::KeyChord& key) override;

    // Shows the window (maximised as designed); the platform then raises Resize.
    void Show();

    // The toolbar's captions, colours and visibility from the record.
    void SetupToolbar(const BookRecord& record);
    // Hides the buttons the record hides; each hide pulls that button and every later
    // one left by its own width.
    void RepackToolbar(const BookRecord& record);
    // The command of toolbar button Index; indexes outside 0 to 7 do nothing.
    void ButtonEx1_Click(int Index);
    // A command as its shortcut runs it: a toolbar command exactly as its button does,
    // and nothing for the command of a button the book hides.
    void RunCommand(Command command);

    const std::string& HomeUrl() const { return HomeUrl_; }
    ui::Window& window() { return *window_; }
    // Null until start-up has filled it.
    frmAbout* about() { return about_.get(); }
    ButtonEx& ButtonEx1(int index) { return *ButtonEx1_.at(static_cast<std::size_t>(index)); }
    ControlHost& ButtonEx1Host(int index) { return *hosts_.at(static_cast<std::size_t>(index)); }

    // What screen readers call toolbar button index: its caption without the access-key
    // marks, or the command's name when the caption shows nothing.
    static std::string ToolbarAccessibleName(const std::string& caption, int index);
    // text unchanged when it ends in "\", else with "\" appended ("" gives "\").
    static std::string AddTrailingBackslash(const std::string& text);
    // "RES://" + directory (with a trailing backslash) + base name + ".exe/" + page, the
    // directory and base name escaped for the URL (EscapeUrlPathPart).
    static std::string ComposeHomeUrl(const std::string& directory, const std::string& base_name,
                                      const std::string& home_page);

    static constexpr ui::Twips kWidth = 10980;
    static constexpr ui::Twips kHeight = 4365;
    static constexpr ui::Twips kStripHeight = 795;
    static constexpr ui::Twips kLogoWidth = 2310;
    static constexpr ui::Twips kLogoRightGap = 125;

private:
    void LoadLogo();
    void LoadIcon();
    void RestoreToolbarButtons();
    // Zooms the page and shows the new zoom for a moment.
    void SetZoom(double zoom);
    void ViewChanged(ui::ViewChange change);
    // Offers the remembered page when the reader left off elsewhere than at home.
    void OfferContinue(const std::string& home_page);
    // Writes the reading state when it changed since it was last written.
    void SaveState(bool even_unchanged = false);
    void RememberWindow();
    // The last layout step: the logo gives way where it would cover a button.
    void YieldLogoToButtons();

    ui::WindowSystem& ws_;
    const ResourcePackage& package_;
    std::unique_ptr<ui::Window> window_;
    ui::PictureBox* Picture3_ = nullptr;
    ui::Image* imglogo_ = nullptr;
    ui::Line* Line1_[2] = {nullptr, nullptr};
    ui::Browser* WebView_ = nullptr;
    // The buttons live inside hosts the window owns: declared after it, gone before it.
    std::array<ControlHost*, kToolbarButtonCount> hosts_{};
    std::array<std::unique_ptr<ButtonEx>, kToolbarButtonCount> ButtonEx1_;
    std::unique_ptr<frmAbout> about_;
    ToolbarKeys toolbar_keys_;
    std::string HomeUrl_;
    bool caret_browsing_ = false;

    // Reading state; without a store nothing is read or written.
    std::unique_ptr<StateStore> store_;
    std::unique_ptr<Timer> save_timer_;
    ReadingState state_;
    bool state_changed_ = false;
    bool save_failed_ = false;   // told once on stderr
    bool awaiting_home_ = false; // the first page of the start-up is on its way
    std::string home_page_;

public:
    // How often a changed reading state is written while the book is read.
    static constexpr int kSaveIntervalMs = 3000;
};

} // namespace vellumo

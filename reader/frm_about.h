#pragma once
// The About window: the book's details from its record above the reader's own panel.
// Created hidden and filled once at start-up; shown modally on demand, hidden by Close.

#include <array>
#include <memory>
#include <string>

#include "book/record.h"
#include "platform/ui.h"

namespace vellumo {

class frmAbout : public ui::WindowEvents {
public:
    explicit frmAbout(ui::WindowSystem& ws);
    frmAbout(const frmAbout&) = delete;
    frmAbout& operator=(const frmAbout&) = delete;

    // Puts the record's fields into their labels; start-up calls it once.
    void Fill(const BookRecord& record);
    // Shows the window modally over owner; returns when Close has hidden it.
    void Show(ui::Window& owner);

    void Unload() override {}
    // Escape closes the window as Close does.
    bool KeyDown(const ui::KeyChord& key) override;

    ui::Window& window() { return *window_; }

    static constexpr ui::Twips kWidth = 5685;
    static constexpr ui::Twips kHeight = 5085;

private:
    // The e-mail or web-site label: a link where the record's value is one.
    static void ShowContact(ui::Label& label, const std::string& link);

    std::unique_ptr<ui::Window> window_;
    ui::Label* lbltitle_ = nullptr;
    ui::Label* lblauhor_ = nullptr;
    ui::Label* compdate_ = nullptr;
    ui::Label* lblEmail_ = nullptr;
    ui::Label* lblWeb_ = nullptr;
    std::array<ui::Label*, 3> lblCopy_{};
    ui::PushButton* cmdclose_ = nullptr;
};

} // namespace vellumo

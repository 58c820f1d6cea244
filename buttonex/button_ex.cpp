// Construction, the property getters and setters, and the access key of the caption.
#include "buttonex/button_ex.h"

#include "buttonex/arith.h"
#include "platform/base/utf8.h"

namespace vellumo {

namespace {
// Design size of the two scratch boxes of the highlight drawing.
constexpr float kScratchWidthTwips = 1215;
constexpr float kScratchHeightTwips = 495;
// imgPicture takes its picture's size; this is only its size before the first picture.
constexpr float kPictureBoxTwips = 480;
} // namespace

ButtonEx::ButtonEx(ControlHost& host) : host_(host) {
    imgPicture_ = &host_.AddPictureBox("imgPicture", kPictureBoxTwips, kPictureBoxTwips, true);
    pictTempHighlight_ =
        &host_.AddPictureBox("pictTempHighlight", kScratchWidthTwips, kScratchHeightTwips, false);
    pictTempDestination_ =
        &host_.AddPictureBox("pictTempDestination", kScratchWidthTwips, kScratchHeightTwips, false);
    Timer1_ = &host_.AddTimer("Timer1");
    Timer1_->SetInterval(1);
    Timer1_->SetEnabled(false);
    Timer1_->OnTick([this] { Timer1_Timer(); });
    host_.SetNotifications(this);
}

ButtonEx::~ButtonEx() {
    // The host may outlive the control: nothing may call back into a dead object.
    host_.SetNotifications(nullptr);
    Timer1_->SetEnabled(false);
    Timer1_->OnTick({});
}

void ButtonEx::Initialize() {
    UserControl().SetWidthTwips(1200.0f);
    UserControl().SetHeightTwips(360.0f);
}

const ButtonEx::StateArt* ButtonEx::ArtOf(std::int32_t state) {
    static constexpr StateArt kArt[] = {
        {ButtonState::Down, &ButtonEx::m_PictureDown, &ButtonEx::m_SkinDown},
        {ButtonState::Up, &ButtonEx::m_Picture, nullptr},
        {ButtonState::Over, &ButtonEx::m_PictureOver, &ButtonEx::m_SkinOver},
        {ButtonState::Disabled, &ButtonEx::m_PictureDisabled, &ButtonEx::m_SkinDisabled},
        {ButtonState::Focus, &ButtonEx::m_PictureFocus, &ButtonEx::m_SkinFocus},
    };
    for (const StateArt& art : kArt) {
        if (art.state == state) {
            return &art;
        }
    }
    return nullptr;
}

gdi::HDC ButtonEx::hDC() {
    return UserControl().hDC();
}
std::intptr_t ButtonEx::hWnd() {
    return UserControl().hWnd();
}

// ---- Setters with no pass-on: store, redraw with CurrentState, notify ----

void ButtonEx::SetAllowDefault(Boolean NewValue) {
    m_AllowDefault = NewValue;
    RedrawButton(CurrentState);
    Container().PropertyChanged("AllowDefault");
}

void ButtonEx::SetAllowFocus(Boolean NewValue) {
    m_AllowFocus = NewValue;
    RedrawButton(CurrentState);
    Container().PropertyChanged("AllowFocus");
}

void ButtonEx::SetAppearance(std::int32_t NewValue) {
    m_Appearance = NewValue;
    RedrawButton(CurrentState);
    Container().PropertyChanged("Appearance");
}

void ButtonEx::SetBorderStyle(std::int32_t NewValue) {
    m_BorderStyle = NewValue;
    RedrawButton(CurrentState);
    Container().PropertyChanged("BorderStyle");
}

void ButtonEx::SetCaptionOffsetX(std::int32_t NewValue) {
    m_CaptionOffsetX = NewValue;
    RedrawButton(CurrentState);
    Container().PropertyChanged("CaptionOffsetX");
}

void ButtonEx::SetCaptionOffsetY(std::int32_t NewValue) {
    m_CaptionOffsetY = NewValue;
    RedrawButton(CurrentState);
    Container().PropertyChanged("CaptionOffsetY");
}

void ButtonEx::SetHighlightColor(std::uint32_t NewValue) {
    m_HighlightColor = NewValue;
    RedrawButton(CurrentState);
    Container().PropertyChanged("HighlightColor");
}

void ButtonEx::SetPictureOffsetX(std::int32_t NewValue) {
    m_PictureOffsetX = NewValue;
    RedrawButton(CurrentState);
    Container().PropertyChanged("PictureOffsetX");
}

void ButtonEx::SetPictureOffsetY(std::int32_t NewValue) {
    m_PictureOffsetY = NewValue;
    RedrawButton(CurrentState);
    Container().PropertyChanged("PictureOffsetY");
}

void ButtonEx::SetStyle(std::int32_t NewValue) {
    m_Style = NewValue;
    RedrawButton(CurrentState);
    Container().PropertyChanged("Style");
}

void ButtonEx::SetSkinDisabled(PictureRef NewValue) {
    m_SkinDisabled = std::move(NewValue);
    RedrawButton(CurrentState);
    Container().PropertyChanged("SkinDisabled");
}

void ButtonEx::SetSkinDown(PictureRef NewValue) {
    m_SkinDown = std::move(NewValue);
    RedrawButton(CurrentState);
    Container().PropertyChanged("SkinDown");
}

void ButtonEx::SetSkinFocus(PictureRef NewValue) {
    m_SkinFocus = std::move(NewValue);
    RedrawButton(CurrentState);
    Container().PropertyChanged("SkinFocus");
}

void ButtonEx::SetSkinOver(PictureRef NewValue) {
    m_SkinOver = std::move(NewValue);
    RedrawButton(CurrentState);
    Container().PropertyChanged("SkinOver");
}

void ButtonEx::SetSkinUp(PictureRef NewValue) {
    m_SkinUp = std::move(NewValue);
    RedrawButton(CurrentState);
    Container().PropertyChanged("SkinUp");
}

// ---- Setters that pass the value on to the host surface and imgPicture ----

void ButtonEx::SetBackColor(std::uint32_t NewValue) {
    m_BackColor = NewValue;
    UserControl().SetBackColor(NewValue);
    imgPicture().SetBackColor(NewValue);
    RedrawButton(CurrentState);
    Container().PropertyChanged("BackColor");
}

void ButtonEx::SetForeColor(std::uint32_t NewValue) {
    m_ForeColor = NewValue;
    UserControl().SetForeColor(NewValue);
    imgPicture().SetForeColor(NewValue);
    RedrawButton(CurrentState);
    Container().PropertyChanged("ForeColor");
}

void ButtonEx::SetFont(FontRef NewValue) {
    m_Font = std::move(NewValue);
    UserControl().SetFont(m_Font);
    imgPicture().SetFont(m_Font);
    RedrawButton(CurrentState);
    Container().PropertyChanged("Font");
}

void ButtonEx::SetRightToLeft(Boolean NewValue) {
    m_RightToLeft = NewValue;
    UserControl().SetRightToLeft(static_cast<bool>(NewValue));
    imgPicture().SetRightToLeft(static_cast<bool>(NewValue));
    RedrawButton(CurrentState);
    Container().PropertyChanged("RightToLeft");
}

void ButtonEx::SetEnabled(Boolean NewValue) {
    m_Enabled = NewValue;
    UserControl().SetEnabled(static_cast<bool>(NewValue));
    imgPicture().SetEnabled(static_cast<bool>(NewValue));
    if (m_Enabled) {
        CurrentState = ButtonState::Up;
    }
    RedrawButton(CurrentState);
    Container().PropertyChanged("Enabled");
}

void ButtonEx::SetMouseIcon(PictureRef NewValue) {
    m_MouseIcon = std::move(NewValue);
    UserControl().SetMouseIcon(m_MouseIcon);
    imgPicture().SetMouseIcon(m_MouseIcon);
    Container().PropertyChanged("MouseIcon");
}

void ButtonEx::SetMousePointer(std::int32_t NewValue) {
    m_MousePointer = NewValue;
    // Out of 16-bit range: the value stays stored and the conversion's overflow reaches
    // the caller.
    const std::int16_t pointer = ToInt16(NewValue);
    UserControl().SetMousePointer(pointer);
    imgPicture().SetMousePointer(pointer);
    Container().PropertyChanged("MousePointer");
}

void ButtonEx::SetPicture(PictureRef NewValue) {
    m_Picture = std::move(NewValue);
    imgPicture().SetPicture(m_Picture);
    RedrawButton(CurrentState);
    Container().PropertyChanged("Picture");
}

void ButtonEx::SetTransparentColor(std::uint32_t NewValue) {
    m_TransparentColor = NewValue;
    UserControl().SetMaskColor(NewValue);
    RedrawButton(CurrentState);
    Container().PropertyChanged("TransparentColor");
}

void ButtonEx::SetToolTipText(const std::string& NewValue) {
    m_ToolTipText = NewValue;
    imgPicture().SetToolTipText(m_ToolTipText);
    Container().PropertyChanged("ToolTipText");
}

void ButtonEx::SetWhatsThisHelpID(std::int32_t NewValue) {
    m_WhatsThisHelpID = NewValue;
    imgPicture().SetWhatsThisHelpID(NewValue);
    Container().PropertyChanged("WhatsThisHelpID");
}

// ---- Stored only: shown from the next redraw that uses them ----

void ButtonEx::SetOLEDropMode(std::int32_t NewValue) {
    m_OLEDropMode = NewValue;
    Container().PropertyChanged("OLEDropMode");
}

void ButtonEx::SetPictureDisabled(PictureRef NewValue) {
    m_PictureDisabled = std::move(NewValue);
    Container().PropertyChanged("PictureDisabled");
}

void ButtonEx::SetPictureDown(PictureRef NewValue) {
    m_PictureDown = std::move(NewValue);
    Container().PropertyChanged("PictureDown");
}

void ButtonEx::SetPictureFocus(PictureRef New_PictureFocus) {
    m_PictureFocus = std::move(New_PictureFocus);
    Container().PropertyChanged("PictureFocus");
}

void ButtonEx::SetPictureOver(PictureRef New_PictureOver) {
    m_PictureOver = std::move(New_PictureOver);
    Container().PropertyChanged("PictureOver");
}

// ---- Setters with their own redraw code ----

void ButtonEx::SetHighlightPicture(Boolean NewValue) {
    m_HighlightPicture = NewValue;
    // Redraws with Disabled, not CurrentState: the look of code 3 stays until another
    // state request.
    RedrawButton(ButtonState::Disabled);
    Container().PropertyChanged("HighlightPicture");
}

void ButtonEx::SetValue(std::int32_t NewValue) {
    m_Value = NewValue;
    RedrawButton(NewValue);
    Container().PropertyChanged("Value");
}

void ButtonEx::SetCaption(const std::string& NewValue) {
    m_Caption = NewValue;
    UpdateAccessKey(m_Caption);
    RedrawButton(CurrentState);
    Container().PropertyChanged("Caption");
}

void ButtonEx::UpdateAccessKey(const std::string& caption) {
    // The first "&" not doubled marks the key; "&&" is a literal ampersand. No marker
    // leaves the previous key in force; a trailing "&" sets the empty key.
    std::size_t pos = caption.find('&');
    while (pos != std::string::npos) {
        const std::size_t next = pos + 1;
        if (next >= caption.size()) {
            UserControl().SetAccessKeys("");
            return;
        }
        if (caption[next] != '&') {
            // The bytes of the character drawn underlined (one byte when it is invalid, so
            // a damaged caption never reads past its end).
            UserControl().SetAccessKeys(caption.substr(next, DecodeUtf8Char(caption, next).length));
            return;
        }
        pos = caption.find('&', next + 1);
    }
}

} // namespace vellumo

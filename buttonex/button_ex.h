#pragma once
// ButtonEx: the skinned push/toggle button. It draws only on its host surface (the
// UserControl of its ControlHost) and the host's three hidden picture boxes, and raises
// its events as plain callbacks (ButtonExEvents).
//
// Source files: button_ex.cpp (construction, properties, access key), persistence.cpp
// (InitProperties / ReadProperties / WriteProperties), events.cpp (RaiseNamedEvent,
// drag and drop, control arrays), redraw.cpp (RedrawButton and the two looks),
// picture.cpp, caption.cpp, input.cpp (picture, caption and input handling).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/control_host.h"

namespace vellumo {

// Drawing-state codes. Codes travel as int32 because any value can arrive (a Value of 7
// is stored and drawn as "no case").
namespace ButtonState {
inline constexpr std::int32_t Down = 0;
inline constexpr std::int32_t Up = 1;
inline constexpr std::int32_t Over = 2;
inline constexpr std::int32_t Disabled = 3;
inline constexpr std::int32_t Focus = 4;
} // namespace ButtonState

// The hover notification the event dispatcher handled last; None before the first.
enum class HoverEvent { None, MouseEnter, MouseExit };

// The control's sixteen events. Unset members are simply not called. Every parameter is
// a reference: the container may write it (whether the write has any effect depends on
// the event: only the drag-and-drop events carry writes back to the host).
struct ButtonExEvents {
    std::function<void()> Click;
    std::function<void(std::int16_t& KeyCode, std::int16_t& Shift)> KeyDown;
    std::function<void(std::int16_t& KeyAscii)> KeyPress;
    std::function<void(std::int16_t& KeyCode, std::int16_t& Shift)> KeyUp;
    std::function<void(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y)> MouseDown;
    std::function<void()> MouseEnter;
    std::function<void()> MouseExit;
    std::function<void(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y)> MouseMove;
    std::function<void(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y)> MouseUp;
    std::function<void(std::int32_t& Effect)> OLECompleteDrag;
    std::function<void(DataObject& Data, std::int32_t& Effect, std::int16_t& Button,
                       std::int16_t& Shift, float& X, float& Y)>
        OLEDragDrop;
    std::function<void(DataObject& Data, std::int32_t& Effect, std::int16_t& Button,
                       std::int16_t& Shift, float& X, float& Y, std::int16_t& State)>
        OLEDragOver;
    std::function<void(std::int32_t& Effect, Boolean& DefaultCursors)> OLEGiveFeedback;
    std::function<void(DataObject& Data, std::int16_t& DataFormat)> OLESetData;
    std::function<void(DataObject& Data, std::int32_t& AllowedEffects)> OLEStartDrag;
    std::function<void()> Resize;
};

class ButtonEx : public ControlNotifications {
public:
    // Adds imgPicture, pictTempHighlight, pictTempDestination and Timer1 to the host and
    // becomes the host's notification sink. All properties are still zero / empty: the
    // container calls Initialize and then InitProperties or ReadProperties.
    explicit ButtonEx(ControlHost& host);
    ~ButtonEx() override;
    ButtonEx(const ButtonEx&) = delete;
    ButtonEx& operator=(const ButtonEx&) = delete;

    ButtonExEvents& Events() { return events_; }

    // Life cycle, driven by the container.
    void Initialize();
    void InitProperties();
    void ReadProperties(PropertyBag& PropBag);
    void WriteProperties(PropertyBag& PropBag);

    // Methods.
    void Refresh();
    void ClearHighlight();
    void DrawHighlight();
    void OLEDrag();

    // Properties. Getters return the backing member; setters store, pass on, redraw and
    // notify the container, in that order. A setter whose pass-on the host rejects leaves
    // the new value stored and throws the host's Error, without redraw or notification.
    Boolean AllowDefault() const { return m_AllowDefault; }
    void SetAllowDefault(Boolean NewValue);
    Boolean AllowFocus() const { return m_AllowFocus; }
    void SetAllowFocus(Boolean NewValue);
    std::int32_t Appearance() const { return m_Appearance; }
    void SetAppearance(std::int32_t NewValue);
    std::uint32_t BackColor() const { return m_BackColor; }
    void SetBackColor(std::uint32_t NewValue);
    std::int32_t BorderStyle() const { return m_BorderStyle; }
    void SetBorderStyle(std::int32_t NewValue);
    std::string Caption() const { return m_Caption; }
    void SetCaption(const std::string& NewValue);
    std::int32_t CaptionOffsetX() const { return m_CaptionOffsetX; }
    void SetCaptionOffsetX(std::int32_t NewValue);
    std::int32_t CaptionOffsetY() const { return m_CaptionOffsetY; }
    void SetCaptionOffsetY(std::int32_t NewValue);
    Boolean Enabled() const { return m_Enabled; }
    void SetEnabled(Boolean NewValue);
    std::uint32_t ForeColor() const { return m_ForeColor; }
    void SetForeColor(std::uint32_t NewValue);
    FontRef Font() const { return m_Font; }
    void SetFont(FontRef NewValue);
    std::uint32_t HighlightColor() const { return m_HighlightColor; }
    void SetHighlightColor(std::uint32_t NewValue);
    Boolean HighlightPicture() const { return m_HighlightPicture; }
    void SetHighlightPicture(Boolean NewValue);
    PictureRef MouseIcon() const { return m_MouseIcon; }
    void SetMouseIcon(PictureRef NewValue);
    std::int32_t MousePointer() const { return m_MousePointer; }
    void SetMousePointer(std::int32_t NewValue);
    std::int32_t OLEDropMode() const { return m_OLEDropMode; }
    void SetOLEDropMode(std::int32_t NewValue);
    PictureRef Picture() const { return m_Picture; }
    void SetPicture(PictureRef NewValue);
    PictureRef PictureDisabled() const { return m_PictureDisabled; }
    void SetPictureDisabled(PictureRef NewValue);
    PictureRef PictureDown() const { return m_PictureDown; }
    void SetPictureDown(PictureRef NewValue);
    PictureRef PictureFocus() const { return m_PictureFocus; }
    void SetPictureFocus(PictureRef New_PictureFocus);
    std::int32_t PictureOffsetX() const { return m_PictureOffsetX; }
    void SetPictureOffsetX(std::int32_t NewValue);
    std::int32_t PictureOffsetY() const { return m_PictureOffsetY; }
    void SetPictureOffsetY(std::int32_t NewValue);
    PictureRef PictureOver() const { return m_PictureOver; }
    void SetPictureOver(PictureRef New_PictureOver);
    Boolean RightToLeft() const { return m_RightToLeft; }
    void SetRightToLeft(Boolean NewValue);
    PictureRef SkinDisabled() const { return m_SkinDisabled; }
    void SetSkinDisabled(PictureRef NewValue);
    PictureRef SkinDown() const { return m_SkinDown; }
    void SetSkinDown(PictureRef NewValue);
    PictureRef SkinFocus() const { return m_SkinFocus; }
    void SetSkinFocus(PictureRef NewValue);
    PictureRef SkinOver() const { return m_SkinOver; }
    void SetSkinOver(PictureRef NewValue);
    PictureRef SkinUp() const { return m_SkinUp; }
    void SetSkinUp(PictureRef NewValue);
    std::int32_t Style() const { return m_Style; }
    void SetStyle(std::int32_t NewValue);
    std::string ToolTipText() const { return m_ToolTipText; }
    void SetToolTipText(const std::string& NewValue);
    std::uint32_t TransparentColor() const { return m_TransparentColor; }
    void SetTransparentColor(std::uint32_t NewValue);
    std::int32_t Value() const { return m_Value; }
    void SetValue(std::int32_t NewValue);
    std::int32_t WhatsThisHelpID() const { return m_WhatsThisHelpID; }
    void SetWhatsThisHelpID(std::int32_t NewValue);

    // Read-only, fetched from the host surface at each call.
    gdi::HDC hDC();
    std::intptr_t hWnd();

    // The host and the constituents (for the drawing and input code and for tests).
    UserControlSurface& UserControl() { return host_.UserControl(); }
    ContainerServices& Container() { return host_.Container(); }
    PictureBoxSurface& imgPicture() { return *imgPicture_; }
    PictureBoxSurface& pictTempHighlight() { return *pictTempHighlight_; }
    PictureBoxSurface& pictTempDestination() { return *pictTempDestination_; }
    Timer& Timer1() { return *Timer1_; }

    // Host notifications: resize and drag and drop (redraw.cpp, events.cpp).
    void OnResize() override;
    void OnOLECompleteDrag(std::int32_t& effect) override;
    void OnOLEDragDrop(DataObject& data, std::int32_t& effect, std::int16_t& button,
                       std::int16_t& shift, float& x, float& y) override;
    void OnOLEDragOver(DataObject& data, std::int32_t& effect, std::int16_t& button,
                       std::int16_t& shift, float& x, float& y, std::int16_t& state) override;
    void OnOLEGiveFeedback(std::int32_t& effect, Boolean& default_cursors) override;
    void OnOLESetData(DataObject& data, std::int16_t& data_format) override;
    void OnOLEStartDrag(DataObject& data, std::int32_t& allowed_effects) override;

    // ---- Picture, caption and input handling (picture.cpp, caption.cpp, input.cpp) ----
    void OnMouseDown(std::int16_t& button, std::int16_t& shift, float& x, float& y) override;
    void OnMouseUp(std::int16_t& button, std::int16_t& shift, float& x, float& y) override;
    void OnMouseMove(std::int16_t& button, std::int16_t& shift, float& x, float& y) override;
    void OnClick() override;
    void OnAccessKeyPress(std::int16_t key_ascii) override;
    void OnKeyDown(std::int16_t& key_code, std::int16_t& shift) override;
    void OnKeyUp(std::int16_t& key_code, std::int16_t& shift) override;
    void OnKeyPress(std::int16_t& key_ascii) override;
    void OnGotFocus() override;
    void OnLostFocus() override;
    void OnAmbientChanged(std::string_view property_name) override;

private:
    void DrawButtonPicture(std::int32_t state);
    void DrawButtonCaption(std::int32_t state);
    void Timer1_Timer();
    // ---- end of picture, caption and input handling ----

    // The one redraw entry and its two looks (redraw.cpp).
    void RedrawButton(std::int32_t state);
    void DrawFramedLook(std::int32_t state, Boolean cue);
    void DrawSkinnedLook(std::int32_t state, Boolean cue);

    // The picture and the skin that belong to a drawing state (button_ex.cpp). skin is
    // null for Up, whose skin SkinUp is the base every skinned drawing starts from. Null
    // for a code without its own art.
    struct StateArt {
        std::int32_t state;
        PictureRef ButtonEx::*picture;
        PictureRef ButtonEx::*skin;
    };
    static const StateArt* ArtOf(std::int32_t state);
    // Raises the event of that exact (case-sensitive) name; always returns an empty
    // Variant. Writes of the container into the arguments are discarded (events.cpp).
    Variant RaiseNamedEvent(const std::string& name, std::vector<Variant>& args);

    // Registers the caption's access key with the host surface (button_ex.cpp).
    void UpdateAccessKey(const std::string& caption);

    ControlHost& host_;
    PictureBoxSurface* imgPicture_ = nullptr;
    PictureBoxSurface* pictTempHighlight_ = nullptr;
    PictureBoxSurface* pictTempDestination_ = nullptr;
    Timer* Timer1_ = nullptr;
    ButtonExEvents events_;

    // Internal state shared by drawing and input.
    HoverEvent LastHoverEvent{}; // written only by RaiseNamedEvent
    std::int32_t CurrentState{}; // the ButtonState code last drawn
    Boolean FocusCue{};          // focus held or container shows the default button

    // Backing members, one per read-write property, in alphabetical order.
    Boolean m_AllowDefault{};
    Boolean m_AllowFocus{};
    std::int32_t m_Appearance{};
    std::uint32_t m_BackColor{};
    std::int32_t m_BorderStyle{};
    std::string m_Caption;
    std::int32_t m_CaptionOffsetX{};
    std::int32_t m_CaptionOffsetY{};
    Boolean m_Enabled{};
    std::uint32_t m_ForeColor{};
    FontRef m_Font;
    std::uint32_t m_HighlightColor{};
    Boolean m_HighlightPicture{};
    PictureRef m_MouseIcon;
    std::int32_t m_MousePointer{};
    std::int32_t m_OLEDropMode{};
    PictureRef m_Picture;
    PictureRef m_PictureDisabled;
    PictureRef m_PictureDown;
    PictureRef m_PictureFocus;
    std::int32_t m_PictureOffsetX{};
    std::int32_t m_PictureOffsetY{};
    PictureRef m_PictureOver;
    Boolean m_RightToLeft{};
    PictureRef m_SkinDisabled;
    PictureRef m_SkinDown;
    PictureRef m_SkinFocus;
    PictureRef m_SkinOver;
    PictureRef m_SkinUp;
    std::int32_t m_Style{};
    std::string m_ToolTipText;
    std::uint32_t m_TransparentColor{};
    std::int32_t m_Value{};
    std::int32_t m_WhatsThisHelpID{};

    friend struct ButtonExPeer; // buttonex/button_ex_peer.h: tests reach the internals
};

// Events of a control array element: the element's index comes first.
struct ButtonExArrayEvents {
    std::function<void(int Index)> Click;
    std::function<void(int Index, std::int16_t& KeyCode, std::int16_t& Shift)> KeyDown;
    std::function<void(int Index, std::int16_t& KeyAscii)> KeyPress;
    std::function<void(int Index, std::int16_t& KeyCode, std::int16_t& Shift)> KeyUp;
    std::function<void(int Index, std::int16_t& Button, std::int16_t& Shift, float& X, float& Y)>
        MouseDown;
    std::function<void(int Index)> MouseEnter;
    std::function<void(int Index)> MouseExit;
    std::function<void(int Index, std::int16_t& Button, std::int16_t& Shift, float& X, float& Y)>
        MouseMove;
    std::function<void(int Index, std::int16_t& Button, std::int16_t& Shift, float& X, float& Y)>
        MouseUp;
    std::function<void(int Index, std::int32_t& Effect)> OLECompleteDrag;
    std::function<void(int Index, DataObject& Data, std::int32_t& Effect, std::int16_t& Button,
                       std::int16_t& Shift, float& X, float& Y)>
        OLEDragDrop;
    std::function<void(int Index, DataObject& Data, std::int32_t& Effect, std::int16_t& Button,
                       std::int16_t& Shift, float& X, float& Y, std::int16_t& State)>
        OLEDragOver;
    std::function<void(int Index, std::int32_t& Effect, Boolean& DefaultCursors)> OLEGiveFeedback;
    std::function<void(int Index, DataObject& Data, std::int16_t& DataFormat)> OLESetData;
    std::function<void(int Index, DataObject& Data, std::int32_t& AllowedEffects)> OLEStartDrag;
    std::function<void(int Index)> Resize;
};

// Routes every event of button to the shared array handlers with index first. The
// handlers are shared, so one table serves all elements; members left unset (or set
// later in the shared table) are looked up at each event.
void BindToArray(ButtonEx& button, int index, std::shared_ptr<const ButtonExArrayEvents> events);

} // namespace vellumo

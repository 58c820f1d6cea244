#pragma once
// The control host of one ButtonEx: the host surface (UserControl) with its retained
// image, the constituent picture boxes and timer, and the container's services. The GTK
// widget (platform/gtk) and the in-memory test host implement the same interfaces.
//
// Everything here is in the button's pixels unless a name says otherwise: sizes and
// positions carry their unit in the name (LeftPixels, WidthTwips). Colours are OLE colours. Any
// setter may throw Error when the host rejects the value.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/font.h"
#include "platform/gdi/gdi.h"
#include "platform/picture.h"

namespace vellumo {

// A 16-bit Boolean of the control: True = -1, False = 0; any non-zero value tests True.
struct Boolean {
    std::int16_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(Boolean, Boolean) = default;
};
inline constexpr Boolean kTrue{-1};
inline constexpr Boolean kFalse{0};

// A stored property value or an event argument. monostate is the empty variant.
using Variant = std::variant<std::monostate, Boolean, std::int16_t, std::int32_t, float,
                             std::string, FontRef, PictureRef>;

// The whole number a Boolean (True is -1), 16-bit or 32-bit value holds; nullopt for every
// other kind, reals included.
inline std::optional<std::int32_t> IntegerOf(const Variant& v) {
    if (const auto* b = std::get_if<Boolean>(&v)) {
        return b->value;
    }
    if (const auto* i = std::get_if<std::int16_t>(&v)) {
        return *i;
    }
    if (const auto* i = std::get_if<std::int32_t>(&v)) {
        return *i;
    }
    return std::nullopt;
}

// A stored property set as the control sees it during ReadProperties / WriteProperties.
class PropertyBag {
public:
    virtual ~PropertyBag() = default;
    // The stored value of key (compared without regard to case), or default_value.
    virtual Variant ReadProperty(std::string_view key, const Variant& default_value) = 0;
    // Stores value under key; a value equal to default_value stores nothing.
    virtual void WriteProperty(std::string_view key, const Variant& value,
                               const Variant& default_value) = 0;
};

// What the host surface and the picture boxes share.
class Surface {
public:
    virtual ~Surface() = default;

    // Device context of the retained image; valid while the surface lives.
    virtual gdi::HDC hDC() = 0;

    virtual void SetBackColor(std::uint32_t ole) = 0; // a picture box fills its image with it
    virtual std::uint32_t BackColor() const = 0;
    virtual void SetForeColor(std::uint32_t ole) = 0; // Line colour and hDC text colour
    virtual std::uint32_t ForeColor() const = 0;
    virtual void SetFont(FontRef font) = 0;
    virtual FontRef Font() const = 0;
    virtual void SetRightToLeft(bool right_to_left) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetMouseIcon(PictureRef icon) = 0;
    virtual void SetMousePointer(std::int16_t pointer) = 0;
    // Drawn at (0, 0), natural size, under all drawing; null for no picture.
    virtual void SetPicture(PictureRef picture) = 0;
    virtual PictureRef Picture() const = 0;

    // Fills the retained image with BackColor (and redraws Picture under it).
    virtual void Cls() = 0;
    // One-pixel line in ForeColor.
    virtual void Line(float x1, float y1, float x2, float y2) = 0;

    virtual float ScaleWidth() const = 0;
    virtual float ScaleHeight() const = 0;
    virtual float TextWidth(std::string_view utf8) = 0;
    virtual float TextHeight(std::string_view utf8) = 0;
};

// A hidden picture box with a retained image.
class PictureBoxSurface : public Surface {
public:
    virtual float LeftPixels() const = 0;
    virtual float TopPixels() const = 0;
    virtual float WidthPixels() const = 0;
    virtual float HeightPixels() const = 0;
    virtual void SetLeftPixels(float left) = 0;
    virtual void SetTopPixels(float top) = 0;
    virtual void SetToolTipText(const std::string& text) = 0;
    virtual void SetWhatsThisHelpID(std::int32_t id) = 0;
};

// The host surface of the control.
class UserControlSurface : public Surface {
public:
    virtual float ScaleLeft() const = 0;
    virtual float ScaleTop() const = 0;

    // 1 opaque; 0 shows only the pixels of MaskPicture that differ from MaskColor.
    virtual void SetBackStyle(std::int32_t style) = 0;
    virtual std::int32_t BackStyle() const = 0;
    virtual void SetMaskPicture(PictureRef picture) = 0;
    virtual PictureRef MaskPicture() const = 0;
    virtual void SetMaskColor(std::uint32_t ole) = 0;
    virtual std::uint32_t MaskColor() const = 0;
    // The access-key characters; pressing one sends the access-key notification.
    virtual void SetAccessKeys(const std::string& keys) = 0;
    virtual std::string AccessKeys() const = 0;

    // Outer size; a change raises the resize notification before returning.
    virtual float WidthTwips() const = 0;
    virtual float HeightTwips() const = 0;
    virtual void SetWidthTwips(float twips) = 0;
    virtual void SetHeightTwips(float twips) = 0;

    // Shows the retained image at once.
    virtual void Refresh() = 0;
    virtual std::intptr_t hWnd() const = 0;
};

class Timer {
public:
    virtual ~Timer() = default;
    virtual void SetInterval(int milliseconds) = 0;
    virtual int Interval() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    // The handler of each tick (on the user-interface thread).
    virtual void OnTick(std::function<void()> handler) = 0;
};

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The host's drag-and-drop data object; its content belongs to the host.
class DataObject {
public:
    virtual ~DataObject() = default;
};

// Notifications the host delivers to the control. Parameters passed by reference are
// the host's own variables.
class ControlNotifications {
public:
    virtual ~ControlNotifications() = default;
    virtual void OnResize() = 0;
    virtual void OnMouseDown(std::int16_t& button, std::int16_t& shift, float& x, float& y) = 0;
    virtual void OnMouseUp(std::int16_t& button, std::int16_t& shift, float& x, float& y) = 0;
    virtual void OnMouseMove(std::int16_t& button, std::int16_t& shift, float& x, float& y) = 0;
    virtual void OnClick() = 0;
    virtual void OnAccessKeyPress(std::int16_t key_ascii) = 0;
    virtual void OnKeyDown(std::int16_t& key_code, std::int16_t& shift) = 0;
    virtual void OnKeyUp(std::int16_t& key_code, std::int16_t& shift) = 0;
    virtual void OnKeyPress(std::int16_t& key_ascii) = 0;
    virtual void OnGotFocus() = 0;
    virtual void OnLostFocus() = 0;
    virtual void OnAmbientChanged(std::string_view property_name) = 0;
    virtual void OnOLECompleteDrag(std::int32_t& effect) = 0;
    virtual void OnOLEDragDrop(DataObject& data, std::int32_t& effect, std::int16_t& button,
                               std::int16_t& shift, float& x, float& y) = 0;
    virtual void OnOLEDragOver(DataObject& data, std::int32_t& effect, std::int16_t& button,
                               std::int16_t& shift, float& x, float& y, std::int16_t& state) = 0;
    virtual void OnOLEGiveFeedback(std::int32_t& effect, Boolean& default_cursors) = 0;
    virtual void OnOLESetData(DataObject& data, std::int16_t& data_format) = 0;
    virtual void OnOLEStartDrag(DataObject& data, std::int32_t& allowed_effects) = 0;
};

// The container's services.
class ContainerServices {
public:
    virtual ~ContainerServices() = default;
    virtual FontRef AmbientFont() = 0;
    virtual bool AmbientUserMode() = 0; // may throw Error when it cannot be read
    virtual bool AmbientDisplayAsDefault() = 0;
    // Tells the container that the property of this key changed.
    virtual void PropertyChanged(std::string_view key) = 0;
    virtual float TwipsPerPixelX() const = 0;
    virtual float TwipsPerPixelY() const = 0;
    // Cursor in screen pixels, and a screen point in the client pixels of window hwnd.
    virtual Point GetCursorPos() = 0;
    virtual Point ScreenToClient(std::intptr_t hwnd, Point screen) = 0;
    // Starts a drag-and-drop operation with the control as its source.
    virtual void OLEDrag() = 0;
};

// One control's place in its container: the surface, constituents and services, and the
// container's own properties of the instance (position and visibility, in twips).
class ControlHost {
public:
    virtual ~ControlHost() = default;

    virtual UserControlSurface& UserControl() = 0;
    virtual ContainerServices& Container() = 0;
    // A hidden picture box of the given design size in twips; auto_size makes it take
    // its picture's size.
    virtual PictureBoxSurface& AddPictureBox(const std::string& name, float width_twips,
                                             float height_twips, bool auto_size) = 0;
    virtual Timer& AddTimer(const std::string& name) = 0;
    // Where notifications go; null stops them.
    virtual void SetNotifications(ControlNotifications* sink) = 0;

    // The container's properties of the instance.
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual float LeftTwips() const = 0;
    virtual void SetLeftTwips(float twips) = 0;
    virtual float TopTwips() const = 0;
    virtual void SetTopTwips(float twips) = 0;

    // What screen readers call the control (it draws its caption itself).
    virtual void SetAccessibleName(const std::string& name) = 0;
    virtual std::string AccessibleName() const = 0;
    // A ring of the host's own around the control while the keyboard has brought the
    // focus to it, for controls whose look shows no focus by itself.
    virtual void SetKeyboardFocusRing(bool on) = 0;
    virtual bool KeyboardFocusRing() const = 0;
};

} // namespace vellumo

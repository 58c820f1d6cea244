// Pointer, keyboard and focus handling. The host reports no pointer exit, so while the
// pointer is over the control at run time Timer1 polls the cursor and the control raises
// MouseExit itself. Events report pointer positions in twips; the control works in
// pixels.
#include "buttonex/button_ex.h"
#include "platform/base/units.h"
#include "platform/error.h"

namespace vellumo {

void ButtonEx::OnMouseDown(std::int16_t& button, std::int16_t& shift, float& x, float& y) {
    if (button == 1) {
        // Toggles in every Style; only Style 1 draws from Value.
        m_Value = CurrentState == ButtonState::Down ? ButtonState::Up : ButtonState::Down;
        RedrawButton(ButtonState::Down);
    }
    std::vector<Variant> args{button, shift, PixelsToTwips(x, Container().TwipsPerPixelX()),
                              PixelsToTwips(y, Container().TwipsPerPixelY())};
    RaiseNamedEvent("MouseDown", args);
}

void ButtonEx::OnMouseUp(std::int16_t& button, std::int16_t& shift, float& x, float& y) {
    if (button == 1) {
        RedrawButton(ButtonState::Up);
    }
    std::vector<Variant> args{button, shift, PixelsToTwips(x, Container().TwipsPerPixelX()),
                              PixelsToTwips(y, Container().TwipsPerPixelY())};
    RaiseNamedEvent("MouseUp", args);
}

void ButtonEx::OnMouseMove(std::int16_t& button, std::int16_t& shift, float& x, float& y) {
    bool user_mode = false;
    try {
        user_mode = Container().AmbientUserMode();
    } catch (const Error&) {
        // An unreadable run mode counts as design time, as in the redraw.
    }
    if (user_mode && !Timer1().Enabled()) {
        // The first move of a visit only starts the exit poll; the look follows on the next.
        Timer1().SetEnabled(true);
    } else if (button == 0) {
        if (CurrentState != ButtonState::Over) {
            RedrawButton(ButtonState::Over);
        }
    } else if (button == 1) {
        if (CurrentState != ButtonState::Down) {
            RedrawButton(ButtonState::Down);
        }
    }

    // Both ends count as inside, measured from 0 rather than ScaleLeft / ScaleTop.
    UserControlSurface& surface = UserControl();
    if (x >= 0 && x <= surface.ScaleWidth() && y >= 0 && y <= surface.ScaleHeight()) {
        std::vector<Variant> none;
        RaiseNamedEvent("MouseEnter", none);
        std::vector<Variant> args{button, shift, PixelsToTwips(x, Container().TwipsPerPixelX()),
                                  PixelsToTwips(y, Container().TwipsPerPixelY())};
        RaiseNamedEvent("MouseMove", args);
    }
}

void ButtonEx::Timer1_Timer() {
    ContainerServices& container = Container();
    UserControlSurface& surface = UserControl();
    const Point client = container.ScreenToClient(surface.hWnd(), container.GetCursorPos());
    const double x = client.x;
    const double y = client.y;
    const double left = surface.ScaleLeft();
    const double top = surface.ScaleTop();
    // The right and bottom edges themselves still count as inside.
    const bool outside =
        left > x || top > y || left + surface.ScaleWidth() < x || top + surface.ScaleHeight() < y;
    if (!outside) {
        return;
    }
    // Disarmed first, so that a handler pumping messages does not poll again, and the
    // look changes only once the container's handler has returned.
    Timer1().SetEnabled(false);
    std::vector<Variant> none;
    RaiseNamedEvent("MouseExit", none);
    if (CurrentState != ButtonState::Up) {
        RedrawButton(ButtonState::Up);
    }
}

void ButtonEx::OnClick() {
    std::vector<Variant> none;
    RaiseNamedEvent("Click", none);
}

void ButtonEx::OnAccessKeyPress(std::int16_t /*key_ascii*/) {
    std::vector<Variant> none;
    RaiseNamedEvent("Click", none);
}

// Keys are only re-raised: neither Space nor Enter presses the button here.
void ButtonEx::OnKeyDown(std::int16_t& key_code, std::int16_t& shift) {
    std::vector<Variant> args{key_code, shift};
    RaiseNamedEvent("KeyDown", args);
}

void ButtonEx::OnKeyUp(std::int16_t& key_code, std::int16_t& shift) {
    std::vector<Variant> args{key_code, shift};
    RaiseNamedEvent("KeyUp", args);
}

void ButtonEx::OnKeyPress(std::int16_t& key_ascii) {
    std::vector<Variant> args{key_ascii};
    RaiseNamedEvent("KeyPress", args);
}

void ButtonEx::OnGotFocus() {
    FocusCue = kTrue;
    RedrawButton(CurrentState);
}

void ButtonEx::OnLostFocus() {
    FocusCue = kFalse;
    RedrawButton(CurrentState);
}

void ButtonEx::OnAmbientChanged(std::string_view property_name) {
    if (property_name != "DisplayAsDefault") {
        return;
    }
    FocusCue = Container().AmbientDisplayAsDefault() ? kTrue : kFalse;
    RedrawButton(CurrentState);
}

} // namespace vellumo

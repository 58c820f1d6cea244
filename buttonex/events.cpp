// The by-name event dispatcher, the drag-and-drop pass-through, OLEDrag and control
// array binding.
#include <string>
#include <type_traits>

#include "buttonex/arith.h"
#include "buttonex/button_ex.h"

namespace vellumo {

namespace {

// A numeric argument as a real; strings and objects are a type mismatch.
double NumberOf(const Variant& v) {
    return std::visit(
        [](const auto& x) -> double {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Boolean>) {
                return x.value;
            } else if constexpr (std::is_same_v<T, std::int16_t> ||
                                 std::is_same_v<T, std::int32_t> || std::is_same_v<T, float>) {
                return static_cast<double>(x);
            } else if constexpr (std::is_same_v<T, std::monostate>) {
                return 0.0; // an empty argument converts as zero
            } else {
                throw Error(ErrorCode::TypeMismatch, "event argument is not a number");
            }
        },
        v);
}

std::int16_t IntegerArg(const std::vector<Variant>& args, std::size_t i) {
    return ToInt16(ToInt32(NumberOf(args.at(i))));
}

float SingleArg(const std::vector<Variant>& args, std::size_t i) {
    return static_cast<float>(NumberOf(args.at(i)));
}

// Calls a copy: a handler may replace itself (or the whole table) while it runs.
template <class F, class... A> void Raise(const F& handler, A&... args) {
    if (handler) {
        F call = handler;
        call(args...);
    }
}

} // namespace

Variant ButtonEx::RaiseNamedEvent(const std::string& name, std::vector<Variant>& args) {
    // A private copy: a handler that re-enters may change whatever name referred to.
    const std::string event = name;
    if (event == "Click") {
        Raise(events_.Click);
    } else if (event == "KeyDown" || event == "KeyUp") {
        // Fresh locals: what the handler writes is not handed back to anyone.
        std::int16_t key_code = IntegerArg(args, 0);
        std::int16_t shift = IntegerArg(args, 1);
        Raise(event == "KeyDown" ? events_.KeyDown : events_.KeyUp, key_code, shift);
    } else if (event == "KeyPress") {
        std::int16_t key_ascii = IntegerArg(args, 0);
        Raise(events_.KeyPress, key_ascii);
    } else if (event == "MouseDown" || event == "MouseMove" || event == "MouseUp") {
        std::int16_t button = IntegerArg(args, 0);
        std::int16_t shift = IntegerArg(args, 1);
        float x = SingleArg(args, 2);
        float y = SingleArg(args, 3);
        const auto& handler = event == "MouseDown"   ? events_.MouseDown
                              : event == "MouseMove" ? events_.MouseMove
                                                     : events_.MouseUp;
        Raise(handler, button, shift, x, y);
    } else if (event == "MouseExit" || event == "MouseEnter") {
        const HoverEvent hover =
            event == "MouseExit" ? HoverEvent::MouseExit : HoverEvent::MouseEnter;
        if (LastHoverEvent != hover) {
            Raise(hover == HoverEvent::MouseExit ? events_.MouseExit : events_.MouseEnter);
        }
        // Stored after the handler: with nested calls the outer name is the one kept.
        LastHoverEvent = hover;
    } else if (event == "Resize") {
        Raise(events_.Resize);
    }
    return Variant{};
}

// ---- Drag and drop: the host's own variables go to the container's handler ----

void ButtonEx::OnOLECompleteDrag(std::int32_t& effect) {
    Raise(events_.OLECompleteDrag, effect);
}

void ButtonEx::OnOLEDragDrop(DataObject& data, std::int32_t& effect, std::int16_t& button,
                             std::int16_t& shift, float& x, float& y) {
    Raise(events_.OLEDragDrop, data, effect, button, shift, x, y);
}

void ButtonEx::OnOLEDragOver(DataObject& data, std::int32_t& effect, std::int16_t& button,
                             std::int16_t& shift, float& x, float& y, std::int16_t& state) {
    Raise(events_.OLEDragOver, data, effect, button, shift, x, y, state);
    // The handler may have changed State; the look follows what it left.
    if (state == 0) {
        RedrawButton(ButtonState::Over);
    } else if (state == 1) {
        RedrawButton(ButtonState::Up);
    }
}

void ButtonEx::OnOLEGiveFeedback(std::int32_t& effect, Boolean& default_cursors) {
    Raise(events_.OLEGiveFeedback, effect, default_cursors);
}

void ButtonEx::OnOLESetData(DataObject& data, std::int16_t& data_format) {
    Raise(events_.OLESetData, data, data_format);
}

void ButtonEx::OnOLEStartDrag(DataObject& data, std::int32_t& allowed_effects) {
    Raise(events_.OLEStartDrag, data, allowed_effects);
}

void ButtonEx::OLEDrag() {
    Container().OLEDrag();
}

// ---- Control arrays ----

void BindToArray(ButtonEx& button, int index, std::shared_ptr<const ButtonExArrayEvents> events) {
    ButtonExEvents& e = button.Events();
    // Each forwarder looks the shared handler up at call time, so handlers assigned after
    // binding are seen too.
    e.Click = [events, index] { Raise(events->Click, index); };
    e.KeyDown = [events, index](std::int16_t& k, std::int16_t& s) {
        Raise(events->KeyDown, index, k, s);
    };
    e.KeyPress = [events, index](std::int16_t& k) { Raise(events->KeyPress, index, k); };
    e.KeyUp = [events, index](std::int16_t& k, std::int16_t& s) {
        Raise(events->KeyUp, index, k, s);
    };
    e.MouseDown = [events, index](std::int16_t& b, std::int16_t& s, float& x, float& y) {
        Raise(events->MouseDown, index, b, s, x, y);
    };
    e.MouseEnter = [events, index] { Raise(events->MouseEnter, index); };
    e.MouseExit = [events, index] { Raise(events->MouseExit, index); };
    e.MouseMove = [events, index](std::int16_t& b, std::int16_t& s, float& x, float& y) {
        Raise(events->MouseMove, index, b, s, x, y);
    };
    e.MouseUp = [events, index](std::int16_t& b, std::int16_t& s, float& x, float& y) {
        Raise(events->MouseUp, index, b, s, x, y);
    };
    e.OLECompleteDrag = [events, index](std::int32_t& effect) {
        Raise(events->OLECompleteDrag, index, effect);
    };
    e.OLEDragDrop = [events, index](DataObject& d, std::int32_t& effect, std::int16_t& b,
                                    std::int16_t& s, float& x, float& y) {
        Raise(events->OLEDragDrop, index, d, effect, b, s, x, y);
    };
    e.OLEDragOver = [events, index](DataObject& d, std::int32_t& effect, std::int16_t& b,
                                    std::int16_t& s, float& x, float& y, std::int16_t& st) {
        Raise(events->OLEDragOver, index, d, effect, b, s, x, y, st);
    };
    e.OLEGiveFeedback = [events, index](std::int32_t& effect, Boolean& cursors) {
        Raise(events->OLEGiveFeedback, index, effect, cursors);
    };
    e.OLESetData = [events, index](DataObject& d, std::int16_t& format) {
        Raise(events->OLESetData, index, d, format);
    };
    e.OLEStartDrag = [events, index](DataObject& d, std::int32_t& allowed) {
        Raise(events->OLEStartDrag, index, d, allowed);
    };
    e.Resize = [events, index] { Raise(events->Resize, index); };
}

} // namespace vellumo

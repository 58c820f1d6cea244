#pragma once
// A control's notifications recorded as text, one line each, for tests of a control
// host (the in-memory one and the GTK one): "Resize", "Down 1 1 5 6" (button, shift, x,
// y), "Up ...", "Move ...", "Click", "Access 116", "KeyDown 65 0", "KeyUp 65 0",
// "KeyPress 97", "GotFocus", "LostFocus", "Ambient DisplayAsDefault", and the drag
// notifications by name ("DragOver 0", "DragDrop", "StartDrag", "SetData 1",
// "GiveFeedback 1", "CompleteDrag 1").

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/control_host.h"

namespace vellumo::fakes {

class RecordingSink : public ControlNotifications {
public:
    std::vector<std::string> log;
    // Runs inside OnResize, after it is logged: what the control sees at that moment.
    std::function<void()> on_resize;

    // The lines that are not focus changes (which a window may send at any time).
    std::vector<std::string> WithoutFocus() const {
        std::vector<std::string> out;
        for (const std::string& line : log) {
            if (line != "GotFocus" && line != "LostFocus") {
                out.push_back(line);
            }
        }
        return out;
    }

    void OnResize() override {
        log.push_back("Resize");
        if (on_resize) {
            on_resize();
        }
    }
    void OnMouseDown(std::int16_t& b, std::int16_t& s, float& x, float& y) override {
        log.push_back("Down " + Args(b, s, x, y));
    }
    void OnMouseUp(std::int16_t& b, std::int16_t& s, float& x, float& y) override {
        log.push_back("Up " + Args(b, s, x, y));
    }
    void OnMouseMove(std::int16_t& b, std::int16_t& s, float& x, float& y) override {
        log.push_back("Move " + Args(b, s, x, y));
    }
    void OnClick() override { log.push_back("Click"); }
    void OnAccessKeyPress(std::int16_t k) override { log.push_back("Access " + std::to_string(k)); }
    void OnKeyDown(std::int16_t& k, std::int16_t& s) override {
        log.push_back("KeyDown " + std::to_string(k) + " " + std::to_string(s));
    }
    void OnKeyUp(std::int16_t& k, std::int16_t& s) override {
        log.push_back("KeyUp " + std::to_string(k) + " " + std::to_string(s));
    }
    void OnKeyPress(std::int16_t& k) override { log.push_back("KeyPress " + std::to_string(k)); }
    void OnGotFocus() override { log.push_back("GotFocus"); }
    void OnLostFocus() override { log.push_back("LostFocus"); }
    void OnAmbientChanged(std::string_view name) override {
        log.push_back("Ambient " + std::string(name));
    }
    void OnOLECompleteDrag(std::int32_t& effect) override {
        log.push_back("CompleteDrag " + std::to_string(effect));
    }
    void OnOLEDragDrop(DataObject&, std::int32_t&, std::int16_t&, std::int16_t&, float&,
                       float&) override {
        log.push_back("DragDrop");
    }
    void OnOLEDragOver(DataObject&, std::int32_t&, std::int16_t&, std::int16_t&, float&, float&,
                       std::int16_t& state) override {
        log.push_back("DragOver " + std::to_string(state));
    }
    void OnOLEGiveFeedback(std::int32_t& effect, Boolean&) override {
        log.push_back("GiveFeedback " + std::to_string(effect));
    }
    void OnOLESetData(DataObject&, std::int16_t& format) override {
        log.push_back("SetData " + std::to_string(format));
    }
    void OnOLEStartDrag(DataObject&, std::int32_t&) override { log.push_back("StartDrag"); }

private:
    static std::string Args(std::int16_t b, std::int16_t s, float x, float y) {
        return std::to_string(b) + " " + std::to_string(s) + " " +
               std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y));
    }
};

} // namespace vellumo::fakes

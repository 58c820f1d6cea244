#pragma once
// Space and Enter on a focused toolbar button run its command, as on a push button: Enter
// as it goes down, Space as it comes up on the button it went down on. The buttons only
// report their keys; the toolbar decides what they do.

#include <cstdint>

namespace vellumo {

class ToolbarKeys {
public:
    // Key codes and the Shift mask (1 Shift, 2 Ctrl, 4 Alt) as the buttons' KeyDown and
    // KeyUp events give them. True when the key clicks button index.
    bool KeyDown(int index, std::int16_t key_code, std::int16_t shift);
    bool KeyUp(int index, std::int16_t key_code, std::int16_t shift);

    static constexpr std::int16_t kReturn = 13;
    static constexpr std::int16_t kSpace = 32;

private:
    int space_down_ = -1; // the button Space went down on, while it is held
};

} // namespace vellumo

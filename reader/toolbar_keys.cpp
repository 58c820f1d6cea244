#include "reader/toolbar_keys.h"

namespace vellumo {

bool ToolbarKeys::KeyDown(int index, std::int16_t key_code, std::int16_t shift) {
    if (key_code == kSpace) {
        // A held Space repeats its down; with a modifier it is no click at all.
        space_down_ = shift == 0 ? index : -1;
        return false;
    }
    // Any other key between Space's down and up cancels the click, as on a push button.
    space_down_ = -1;
    return key_code == kReturn && shift == 0;
}

bool ToolbarKeys::KeyUp(int index, std::int16_t key_code, std::int16_t shift) {
    if (key_code != kSpace)
        return false;
    const bool click = space_down_ == index && index >= 0 && shift == 0;
    space_down_ = -1;
    return click;
}

} // namespace vellumo

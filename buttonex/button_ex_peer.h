#pragma once
// Test access to the button's internal state and private routines. Only tests include
// this; the control's own code never does.

#include <string>
#include <vector>

#include "buttonex/button_ex.h"

namespace vellumo {

struct ButtonExPeer {
    static HoverEvent& LastHoverEvent(ButtonEx& b) { return b.LastHoverEvent; }
    static std::int32_t& CurrentState(ButtonEx& b) { return b.CurrentState; }
    static Boolean& FocusCue(ButtonEx& b) { return b.FocusCue; }

    static void RedrawButton(ButtonEx& b, std::int32_t state) { b.RedrawButton(state); }
    static void DrawFramedLook(ButtonEx& b, std::int32_t state, Boolean cue) {
        b.DrawFramedLook(state, cue);
    }
    static void DrawSkinnedLook(ButtonEx& b, std::int32_t state, Boolean cue) {
        b.DrawSkinnedLook(state, cue);
    }
    static void DrawButtonPicture(ButtonEx& b, std::int32_t state) { b.DrawButtonPicture(state); }
    static void DrawButtonCaption(ButtonEx& b, std::int32_t state) { b.DrawButtonCaption(state); }
    static void Timer1_Timer(ButtonEx& b) { b.Timer1_Timer(); }
    static Variant RaiseNamedEvent(ButtonEx& b, const std::string& name,
                                   std::vector<Variant>& args) {
        return b.RaiseNamedEvent(name, args);
    }
};

} // namespace vellumo

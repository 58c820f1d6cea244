#pragma once
// The eight toolbar buttons as the main window's design stores them: their places in
// the strip and their stored property sets, restored into ButtonEx at start-up.

#include <array>
#include <string_view>

#include "platform/property_set.h"
#include "platform/ui.h"

namespace vellumo {

inline constexpr int kToolbarButtonCount = 8;
inline constexpr ui::Twips kToolbarButtonPitch = 900;
inline constexpr ui::Twips kToolbarButtonWidth = 915; // one pitch plus a 15-twip overlap
inline constexpr ui::Twips kToolbarButtonHeight = 795;

struct ToolbarButtonDesign {
    std::string_view caption; // the design caption, replaced from the record at start-up
    std::string_view artwork; // the name of the reader picture on the button
};

inline constexpr std::array<ToolbarButtonDesign, kToolbarButtonCount> kToolbarButtons = {{
    {"Back", "back"},
    {"Forward", "forward"},
    {"Reload", "reload"},
    {"Home", "home"},
    {"Stop", "stop"},
    {"Find", "find"},
    {"Print", "print"},
    {"About", "about"},
}};

// The place of button index inside the strip, as designed.
ui::Rect ToolbarButtonRect(int index);

// The logo in a window too narrow for it and the buttons: it yields to the buttons, cut
// from its left edge up to their right edge, and hidden once they would cover all of it.
// Where the two do not meet it stays whole.
struct LogoYield {
    ui::Twips cut = 0; // the part of the logo left out, from its left edge
    bool visible = true;
    friend bool operator==(const LogoYield&, const LogoYield&) = default;
};
LogoYield YieldLogo(ui::Twips logo_left, ui::Twips logo_width, ui::Twips buttons_right);

// The stored property set of button index (0 to 7): the container's extents, then the
// control's entries in the order they were written. The picture comes from the reader's
// artwork; without that picture the set has no "picture" entry.
PropertySet StoredToolbarButton(int index, ui::WindowSystem& ws);

} // namespace vellumo

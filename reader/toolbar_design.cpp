/*
 * Computes where the toolbar's buttons stand and how far the logo gives way to them, and builds
 * each button's stored property set. Both the places and the sets derive from the constants and
 * the design table, using the same button index.
 */
#include "reader/toolbar_design.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace vellumo {

// Button 2 spans 1800 to 2715, so it overlaps button 3, which starts at 2700, by 15 twips.
ui::Rect ToolbarButtonRect(int index) {
    return {kToolbarButtonPitch * static_cast<float>(index), 0, kToolbarButtonWidth,
            kToolbarButtonHeight};
}

LogoYield YieldLogo(ui::Twips logo_left, ui::Twips logo_width, ui::Twips buttons_right) {
    // No button, or a value that is no number: nothing to yield to.
    if (!std::isfinite(logo_left) || !std::isfinite(logo_width) || !std::isfinite(buttons_right) ||
        buttons_right <= logo_left)
        return {};
    if (buttons_right >= logo_left + logo_width)
        return {logo_width, false};
    // A logo from 6000 to 8310 with buttons reaching 7000 loses its left 1000 twips and stays
    // visible.
    return {buttons_right - logo_left, true};
}

PropertySet StoredToolbarButton(int index, ui::WindowSystem& ws) {
    if (index < 0 || index >= kToolbarButtonCount)
        throw std::out_of_range("toolbar button " + std::to_string(index));
    const ToolbarButtonDesign& design = kToolbarButtons[static_cast<std::size_t>(index)];

    FontSpec font;
    font.face = "MS Sans Serif";
    font.size_points = 8.25;
    font.weight = 400;
    font.charset = 0;

    PropertySet set;
    // HIMETRIC counts 2540 to the inch against 1440 twips: 915 * 2540 / 1440 rounds to 1614.
    set.Set("_extentx", std::int32_t{1614}); // 915 twips in HIMETRIC
    set.Set("_extenty", std::int32_t{1402}); // 795 twips
    set.Set("allowfocus", kFalse);
    set.Set("appearance", std::int32_t{0});
    set.Set("caption", std::string(design.caption));
    set.Set("captionoffsetx", std::int32_t{-25});
    set.Set("captionoffsety", std::int32_t{17});
    set.Set("font", MakeFont(font));
    if (PictureRef picture = ws.ReaderPicture(std::string(design.artwork)))
        set.Set("picture", picture);
    set.Set("pictureoffsetx", std::int32_t{9});
    set.Set("pictureoffsety", std::int32_t{-6});
    return set;
}

} // namespace vellumo

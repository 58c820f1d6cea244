// The state's picture: chosen, placed left with a margin and centred vertically, then
// copied with one colour see-through or painted as a highlight silhouette.
#include <algorithm>
#include <limits>

#include "buttonex/arith.h"
#include "buttonex/blit.h"
#include "buttonex/button_ex.h"

namespace vellumo {

namespace {

bool HoldsImage(const PictureRef& picture) {
    return picture && picture->Handle() != 0;
}

} // namespace

void ButtonEx::DrawButtonPicture(std::int32_t state) {
    PictureBoxSurface& box = imgPicture();
    box.SetPicture(m_Picture);
    if (!m_Enabled) {
        state = ButtonState::Disabled;
    }
    // A state's own picture replaces Picture only when it is an object; an empty one
    // still counts and then shows nothing.
    if (const StateArt* art = ArtOf(state); art != nullptr && this->*(art->picture)) {
        box.SetPicture(this->*(art->picture));
    }
    if (!HoldsImage(box.Picture())) {
        return;
    }

    // Left with margin m, vertically centred but never above the margin; pressed, one
    // pixel right and down.
    std::int32_t m = m_Appearance == 2 ? 0 : 6;
    std::int32_t y0 =
        IntDiv(ToInt32(UserControl().ScaleHeight()), 2) - IntDiv(ToInt32(box.HeightPixels()), 2);
    if (y0 < m) {
        y0 = m;
    }
    if (state == ButtonState::Down) {
        ++m;
        ++y0;
    }
    // In 64 bits: an offset near the 32-bit limits must not overflow the sum.
    const auto left = static_cast<float>(std::int64_t{m_PictureOffsetX} + m);
    const auto top = static_cast<float>(std::int64_t{m_PictureOffsetY} + y0);
    if (box.LeftPixels() != left) {
        box.SetLeftPixels(left);
    }
    if (box.TopPixels() != top) {
        box.SetTopPixels(top);
    }

    const std::int32_t x = PixelCoordinate(box.LeftPixels());
    const std::int32_t y = PixelCoordinate(box.TopPixels());
    const std::int32_t w = ToInt32(box.WidthPixels());
    const std::int32_t h = ToInt32(box.HeightPixels());
    // Only exactly True (-1) highlights; other non-zero values draw the plain picture.
    if ((state == ButtonState::Down || state == ButtonState::Over) && m_HighlightPicture == kTrue) {
        // pictTempDestination keeps the box defaults (button-face background, black
        // button text), so the silhouette comes out exactly in HighlightColor. It passes
        // through the scratch boxes and so covers only what they hold; the rest of a
        // larger picture is copied as it is rather than from beyond the boxes' images.
        const std::int32_t hw = std::min({w, ToInt32(pictTempDestination().WidthPixels()),
                                          ToInt32(pictTempHighlight().WidthPixels())});
        const std::int32_t hh = std::min({h, ToInt32(pictTempDestination().HeightPixels()),
                                          ToInt32(pictTempHighlight().HeightPixels())});
        HighlightBlit(box, UserControl(), pictTempDestination(), pictTempHighlight(),
                      m_HighlightColor, x, y, hw, hh);
        const gdi::HDC dc = UserControl().hDC();
        if (w > hw) {
            TransparentBlit(dc, box, x + hw, y, hw, 0, w - hw, h, m_TransparentColor);
        }
        if (h > hh) {
            TransparentBlit(dc, box, x, y + hh, 0, hh, hw, h - hh, m_TransparentColor);
        }
    } else {
        TransparentBlit(UserControl().hDC(), box, x, y, 0, 0, w, h, m_TransparentColor);
    }
}

} // namespace vellumo

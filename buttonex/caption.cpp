// The caption: coloured by state, centred in the space right of the picture (or in the
// whole button), offset, pressed one pixel right and down, embossed when disabled.
#include <algorithm>
#include <limits>

#include "buttonex/arith.h"
#include "buttonex/button_ex.h"
#include "platform/base/utf8.h"

namespace vellumo {

namespace {

constexpr std::uint32_t kGreyText = 0x80000011;

} // namespace

void ButtonEx::DrawButtonCaption(std::int32_t state) {
    UserControlSurface& surface = UserControl();

    // The colour stays on the surface afterwards: it is the caption colour.
    surface.SetForeColor(m_BorderStyle == 4 ? kGreyText : m_ForeColor);
    if (state == ButtonState::Over ||
        (state == ButtonState::Down && LastHoverEvent != HoverEvent::MouseExit)) {
        surface.SetForeColor(m_HighlightColor);
    }

    // Measured without its first "&" (the access-key marker); drawn in full.
    std::string measuring = m_Caption;
    if (const auto amp = measuring.find('&'); amp != std::string::npos) {
        measuring.erase(amp, 1);
    }
    const std::int32_t tw = ToInt32(surface.TextWidth(measuring));
    const std::int32_t th = ToInt32(surface.TextHeight(measuring));
    const std::int32_t sw = ToInt32(surface.ScaleWidth());
    const std::int32_t sh = ToInt32(surface.ScaleHeight());

    // The picture moves right while pressed, so its unpressed right edge is Left - 1 +
    // Width; d also applies without a drawn picture, as long as Picture is an object.
    const std::int32_t d = (m_Picture && state == ButtonState::Down) ? -1 : 0;
    PictureBoxSurface& box = imgPicture();
    std::int64_t x = 0;
    if (box.Picture() && box.Picture()->Handle() != 0) {
        const double c =
            static_cast<double>(box.LeftPixels()) + d + static_cast<double>(box.WidthPixels());
        // The real ScaleWidth, not its rounded value, goes into the sum.
        x = IntDiv(PixelCoordinate(static_cast<double>(surface.ScaleWidth()) + PixelCoordinate(c)),
                   2) -
            IntDiv(tw, 2);
    } else {
        x = std::int64_t{IntDiv(sw, 2)} - IntDiv(tw, 2) + d;
    }
    std::int64_t y = std::int64_t{IntDiv(sh, 2)} - IntDiv(th, 2);
    if (state == ButtonState::Down) {
        ++x;
        ++y;
    }

    gdi::UINT flags = gdi::DST_PREFIXTEXT;
    if (!m_Enabled) {
        flags |= gdi::DSS_DISABLED;
    }
    if (m_RightToLeft) {
        flags |= gdi::DSS_RIGHT;
    }
    // The length in characters as DrawStateA decodes them (each invalid byte one), so a
    // damaged caption is drawn to its end.
    gdi::DrawStateA(surface.hDC(), nullptr, nullptr, m_Caption,
                    static_cast<int>(Utf8CharCount(m_Caption)),
                    PixelCoordinate(static_cast<double>(x + m_CaptionOffsetX)),
                    PixelCoordinate(static_cast<double>(y + m_CaptionOffsetY)), 0, 0, flags);
}

} // namespace vellumo

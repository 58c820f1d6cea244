// The one redraw entry, the framed and skinned looks, the public drawing methods and the
// resize handler.
#include <exception>
#include <vector>

#include "buttonex/arith.h"
#include "buttonex/button_ex.h"

namespace vellumo {

namespace {

constexpr std::uint32_t kGreyTextOle = 0x80000011;
constexpr std::uint32_t kBlackOle = 0x00000000;
// HIMETRIC per twip as the skinned look has always used it: a skin of w HIMETRIC asks
// for w / 1.76 twips, not the exact kHimetricPerInch / kTwipsPerInch (1.7639...) that
// HimetricToTwips uses.
constexpr float kHimetricPerTwip = 1.76f;

struct EdgeKinds {
    gdi::UINT raised;
    gdi::UINT sunken;
};

EdgeKinds EdgesFor(std::int32_t border_style) {
    switch (border_style) {
    case 2:
        return {gdi::EDGE_BUMP, gdi::EDGE_ETCHED};
    case 3:
    case 4:
        return {gdi::BDR_RAISEDINNER, gdi::BDR_SUNKENOUTER};
    default:
        return {gdi::EDGE_RAISED, gdi::EDGE_SUNKEN};
    }
}

// Sets the surface's fore colour for one drawing step and puts the previous one back
// when the step ends, however it ends. A failed restore is reported unless another error
// is already on its way out.
class ForeColorScope {
public:
    ForeColorScope(Surface& surface, std::uint32_t colour)
        : surface_(surface), saved_(surface.ForeColor()) {
        surface_.SetForeColor(colour);
    }
    ForeColorScope(const ForeColorScope&) = delete;
    ForeColorScope& operator=(const ForeColorScope&) = delete;
    ~ForeColorScope() noexcept(false) {
        if (std::uncaught_exceptions() > unwinding_) {
            try {
                surface_.SetForeColor(saved_);
            } catch (const Error&) {
                // the error in flight is the one the caller needs
            }
            return;
        }
        surface_.SetForeColor(saved_);
    }

private:
    Surface& surface_;
    std::uint32_t saved_;
    int unwinding_ = std::uncaught_exceptions();
};

Boolean And(Boolean a, Boolean b) {
    return Boolean{static_cast<std::int16_t>(a.value & b.value)};
}

} // namespace

void ButtonEx::RedrawButton(std::int32_t state) {
    // A press that arrives after the pointer has left must not show as pressed.
    if (LastHoverEvent == HoverEvent::MouseExit && state == ButtonState::Down) {
        return;
    }
    const Boolean cue_copy = FocusCue;
    UserControl().SetPicture(nullptr);
    UserControl().SetMaskPicture(nullptr);
    UserControl().Cls();

    Boolean user_mode = kFalse;
    try {
        user_mode = Container().AmbientUserMode() ? kTrue : kFalse;
    } catch (const Error&) {
        user_mode = kFalse; // some containers cannot answer: treat as design time
    }

    if (m_Style == 1) {
        if (m_Value == ButtonState::Down) {
            state = ButtonState::Down;
        } else if (state != ButtonState::Over) {
            state = ButtonState::Up;
        }
    }

    const Boolean cue = And(cue_copy, user_mode);
    if (m_SkinUp && m_Appearance == 2) {
        DrawSkinnedLook(state, cue);
    } else {
        DrawFramedLook(state, cue);
    }
    DrawButtonPicture(state);
    DrawButtonCaption(state);
}

void ButtonEx::DrawFramedLook(std::int32_t state, Boolean cue) {
    UserControl().SetBackStyle(1);
    const EdgeKinds edges = EdgesFor(m_BorderStyle);
    const std::int32_t w = ToInt32(UserControl().ScaleWidth());
    const std::int32_t h = ToInt32(UserControl().ScaleHeight());
    gdi::RECT rect{0, 0, w, h};
    const gdi::HDC dc = UserControl().hDC();

    const auto default_border = [&] {
        if (cue && m_AllowDefault) {
            gdi::DrawEdge(dc, &rect, gdi::BDR_OUTER, gdi::BF_RECT | gdi::BF_ADJUST | gdi::BF_MONO);
        }
    };
    const auto grey_frame = [&] {
        const ForeColorScope grey(UserControl(), kGreyTextOle);
        const auto r = static_cast<float>(rect.right);
        const auto b = static_cast<float>(rect.bottom);
        UserControl().Line(0, 0, r - 1, 0);
        UserControl().Line(0, 0, 0, b);
        UserControl().Line(r - 1, 0, r - 1, b);
        UserControl().Line(0, b - 1, r - 1, b - 1);
    };

    switch (state) {
    case ButtonState::Down:
        if (m_BorderStyle != 0) {
            if (cue && m_AllowDefault) {
                default_border();
                gdi::DrawEdge(dc, &rect, gdi::BDR_SUNKENOUTER, gdi::BF_RECT | gdi::BF_FLAT);
            } else {
                gdi::DrawEdge(dc, &rect, edges.sunken, gdi::BF_RECT);
            }
        }
        break;
    case ButtonState::Up:
        if (m_Appearance == 1 && m_BorderStyle != 0) {
            default_border();
            gdi::DrawEdge(dc, &rect, edges.raised, gdi::BF_RECT);
        } else if (m_Appearance == 0 && m_BorderStyle == 4) {
            default_border();
            grey_frame();
        } else {
            cue = kFalse; // a frameless resting button shows no focus rectangle either
        }
        break;
    case ButtonState::Over:
        default_border();
        gdi::DrawEdge(dc, &rect, edges.raised, gdi::BF_RECT);
        break;
    default:
        break;
    }

    if (m_AllowFocus && cue) {
        const gdi::RECT focus{4, 4, ToInt32(UserControl().ScaleWidth() - 4),
                              ToInt32(UserControl().ScaleHeight() - 4)};
        const ForeColorScope black(UserControl(), kBlackOle);
        gdi::DrawFocusRect(UserControl().hDC(), &focus);
    }
    CurrentState = state;
}

void ButtonEx::DrawSkinnedLook(std::int32_t state, Boolean cue) {
    CurrentState = state;
    if (!m_Enabled) {
        state = ButtonState::Disabled;
        CurrentState = ButtonState::Disabled;
    } else if (cue && state == ButtonState::Up) {
        state = ButtonState::Focus; // drawn with SkinFocus; CurrentState stays Up
    }
    UserControl().SetBackStyle(0);
    UserControl().SetPicture(m_SkinUp);

    if (const StateArt* art = ArtOf(state);
        art != nullptr && art->skin != nullptr && this->*(art->skin)) {
        UserControl().SetPicture(this->*(art->skin));
    }

    // Read back from the surface: a nested redraw raised by the width change below may
    // have chosen another picture by the time the height is taken.
    PictureRef chosen = UserControl().Picture();
    if (!chosen || chosen->Handle() == 0) {
        return;
    }
    UserControl().SetMaskPicture(chosen);
    UserControl().SetWidthTwips(static_cast<float>(chosen->WidthHimetric()) / kHimetricPerTwip);
    chosen = UserControl().Picture();
    const std::int32_t height = chosen ? chosen->HeightHimetric() : 0;
    UserControl().SetHeightTwips(static_cast<float>(height) / kHimetricPerTwip);
}

void ButtonEx::Refresh() {
    UserControl().Refresh();
}

void ButtonEx::ClearHighlight() {
    RedrawButton(CurrentState);
}

void ButtonEx::DrawHighlight() {
    const gdi::RECT rect{0, 0, ToInt32(UserControl().ScaleWidth()),
                         ToInt32(UserControl().ScaleHeight())};
    {
        const ForeColorScope black(UserControl(), kBlackOle);
        gdi::DrawFocusRect(UserControl().hDC(), &rect);
    }
    Refresh();
}

void ButtonEx::OnResize() {
    RedrawButton(ButtonState::Up);
    std::vector<Variant> no_args;
    RaiseNamedEvent("Resize", no_args);
}

} // namespace vellumo

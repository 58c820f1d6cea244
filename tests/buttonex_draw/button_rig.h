#pragma once
// A ButtonEx on the in-memory host, set up as a new instance and sized in pixels, and a
// text service that records what DrawStateA draws while drawing with the built-in
// fixed-metric font.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "buttonex/button_ex.h"
#include "buttonex/button_ex_peer.h"
#include "platform/base/units.h"
#include "platform/gdi/gdi.h"
#include "tests/fakes/host/memory_host.h"

namespace vellumo::testing {

struct ButtonRig {
    fakes::MemoryControlHost host;
    ButtonEx button{host};

    explicit ButtonRig(int width_px = 61, int height_px = 53) {
        button.Initialize();
        button.InitProperties();
        host.UserControl().SetWidth(PixelsToTwips(width_px));
        host.UserControl().SetHeight(PixelsToTwips(height_px));
    }

    // A new instance holds empty state pictures, which show nothing; with no objects
    // instead, Picture stands in for every state.
    void ClearStatePictures() {
        button.SetPictureDown(nullptr);
        button.SetPictureOver(nullptr);
        button.SetPictureDisabled(nullptr);
        button.SetPictureFocus(nullptr);
    }
    void Redraw(std::int32_t state) { ButtonExPeer::RedrawButton(button, state); }
    gdi::COLORREF Pixel(int x, int y) { return host.UserControlImpl().Pixel(x, y); }
    fakes::MemoryPictureBox& imgPicture() { return host.PictureBox("imgPicture"); }
    std::int32_t CurrentState() { return ButtonExPeer::CurrentState(button); }
    std::string& LastHoverEvent() { return ButtonExPeer::LastHoverEvent(button); }
    Boolean& FocusCue() { return ButtonExPeer::FocusCue(button); }
};

class SpyTextService : public gdi::TextService {
public:
    struct DrawCall {
        std::string text;
        int x = 0;
        int y = 0;
        gdi::COLORREF colour = 0;
        int underline = -1;
    };

    SpyTextService() : builtin_(gdi::GetTextService()) { gdi::SetTextService(this); }
    ~SpyTextService() override { gdi::SetTextService(nullptr); }
    SpyTextService(const SpyTextService&) = delete;
    SpyTextService& operator=(const SpyTextService&) = delete;

    // Measured widths that replace the built-in ones, by text.
    std::map<std::string, int, std::less<>> widths;
    std::vector<DrawCall> draws;

    Extent Measure(const FontSpec& font, std::string_view utf8) override {
        Extent e = builtin_.Measure(font, utf8);
        if (const auto it = widths.find(utf8); it != widths.end()) {
            e.width = it->second;
        }
        return e;
    }
    void Draw(gdi::BitmapView target, const FontSpec& font, std::string_view utf8, int x, int y,
              gdi::COLORREF colour, int underline_char) override {
        draws.push_back({std::string(utf8), x, y, colour, underline_char});
        builtin_.Draw(target, font, utf8, x, y, colour, underline_char);
    }

private:
    gdi::TextService& builtin_;
};

// Where the built-in font drew a text of n non-blank characters in colour on the
// surface, found from its glyph pixels inside [2, width - 2) x [2, height - 2) (which
// keeps frame lines out). The top row of glyphs gives y; the first glyph's left column
// gives x, unless the text starts left of the surface, which the right end of the last
// glyph then shows (DrawStateA clips the text to its measured width, so a measure that
// is narrower than the drawing cuts off the right end instead). Empty when no pixel has
// that colour.
inline std::optional<Point> FindText(ButtonRig& rig, gdi::COLORREF colour, int n) {
    const int w = static_cast<int>(rig.host.UserControl().ScaleWidth());
    const int h = static_cast<int>(rig.host.UserControl().ScaleHeight());
    int top = h;
    for (int y = 2; y < h - 2 && top == h; ++y) {
        for (int x = 2; x < w - 2; ++x) {
            if (rig.Pixel(x, y) == colour) {
                top = y;
                break;
            }
        }
    }
    if (top == h) {
        return std::nullopt;
    }
    int left = w;
    int right = -1;
    const int glyph_rows = gdi::kFixedGlyphBottom - gdi::kFixedGlyphTop;
    for (int y = top; y < top + glyph_rows && y < h - 2; ++y) {
        for (int x = 2; x < w - 2; ++x) {
            if (rig.Pixel(x, y) == colour) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    const int from_right = right + 1 - gdi::kFixedGlyphRight - gdi::kFixedCharWidth * (n - 1);
    const int from_left = left - gdi::kFixedGlyphLeft;
    return Point{from_right < 0 ? from_right : from_left, top - gdi::kFixedGlyphTop};
}

// 0xAARRGGBB words of an opaque bitmap from rows of 0x00RRGGBB colours.
inline PictureRef PictureFromRows(const std::vector<std::vector<std::uint32_t>>& rows) {
    std::vector<std::uint32_t> argb;
    for (const auto& row : rows) {
        for (std::uint32_t rgb : row) {
            argb.push_back(0xFF000000 | rgb);
        }
    }
    return fakes::MakeArgbPicture(PictureKind::Bitmap, static_cast<int>(rows[0].size()),
                                  static_cast<int>(rows.size()), std::move(argb));
}

} // namespace vellumo::testing

#pragma once
// The drawing services' text service on Pango and Cairo: measures and draws text in a
// FontSpec onto the in-memory colour bitmaps. Works without a display.
//
// A button redraws its whole face on every property it is given, so the same few
// captions are measured and drawn hundreds of times while a window is built. The service
// therefore keeps one Pango context, and remembers the extents and the laid-out lines of
// the texts it saw last (a bounded number of each), so that a repeated caption is neither
// itemised nor shaped again.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/font.h"
#include "platform/gdi/gdi.h"
#include "platform/gtk/font_mapping.h"

namespace vellumo::gtk {

class PangoTextService final : public gdi::TextService {
public:
    // How many measured extents and laid-out texts are kept; 0 keeps none.
    struct CacheLimits {
        std::size_t extents = 256;
        std::size_t layouts = 32;
    };
    // Texts longer than this (in bytes) are laid out afresh every time rather than kept.
    static constexpr std::size_t kMaxCachedTextBytes = 1024;

    PangoTextService();
    explicit PangoTextService(CacheLimits limits);
    ~PangoTextService() override;
    PangoTextService(const PangoTextService&) = delete;
    PangoTextService& operator=(const PangoTextService&) = delete;

    // The logical extent of the one-line layout, in pixels.
    Extent Measure(const FontSpec& font, std::string_view utf8) override;
    // Antialiased (grey) text in colour, with its top-left at (x, y); monochrome views
    // and views whose pixel span does not match their size are left alone. Pixels keep
    // the 0x00RRGGBB form (the unused byte stays 0). A view of scale s gets the font at s
    // times its pixel size, laid out and hinted at that size, at (s x, s y).
    void Draw(gdi::BitmapView target, const FontSpec& font, std::string_view utf8, int x, int y,
              gdi::COLORREF colour, int underline_char) override;

    // What the caches hold now.
    std::size_t CachedExtents() const;
    std::size_t CachedLayouts() const;

    // The font the service lays the text of a FontSpec out in (family, pixel size,
    // weight and slant), as the font mapping chooses it.
    PangoFontDesc LayoutFont(const FontSpec& font);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vellumo::gtk

#pragma once
// The one mapping from a font object (face, points, weight, styles) to what Pango draws,
// shared by the window labels and the buttons' caption text service, so that the same
// font comes out at the same size everywhere.

#include <string>
#include <string_view>

#include "platform/font.h"
#include "platform/gtk/handles.h"

namespace vellumo::gtk {

// What decides the look of a text: the family list, whole pixel size, weight and styles.
struct PangoFontChoice {
    std::string family;
    int pixels = 11;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    friend bool operator==(const PangoFontChoice&, const PangoFontChoice&) = default;
};

// The Pango family list a face asks for: the classic faces map to installed look-alikes
// ("MS Sans Serif" -> "Liberation Sans", "Verdana" -> "DejaVu Sans", ...); any other face
// is asked for by its own name (without commas, which would make it a list) and falls
// back to a sans.
std::string FamilyForFace(std::string_view face);
// Points to whole pixels at dpi dots per inch (96 unless given), nearest with halves away
// from zero, as the classic font mapper sizes a font (8.25 pt = 11 px and 10 pt = 13 px at
// 96, 22 px and 27 px at 192); sizes that are not positive or not finite are the 8.25 pt
// default; dpi is taken as ScreenDpiFrom does; sizes are kept within 1..1000 px.
int PixelSizeForPoints(double points, double dpi = 96);
// Weight 0 ("any") is normal; others are kept within 100..1000.
int PangoWeightFor(int weight);

// At dpi: the window's labels at the screen's resolution; the button captions at 96, the
// resolution the button control lays them out at (their host draws them finer).
PangoFontChoice ChooseFont(const FontSpec& font, double dpi = 96);
// The description of family, size, weight and slant (underline and strike-out are
// attributes of the text, not of the font).
PangoFontDesc DescribeFont(const PangoFontChoice& font);
// The description plus underline and strike-out, for a whole text.
PangoAttrs AttributesForFont(const PangoFontChoice& font);

} // namespace vellumo::gtk

/*
 * Turns a font's face, size and styles into values Pango can draw with, then into Pango objects.
 * ChooseFont gathers family list, pixel size and weight into a comparable struct; DescribeFont
 * builds a description from it, and AttributesForFont wraps that description and adds the line
 * styles. Size and weight are limited while choosing, so the later steps take the numbers as they
 * come.
 */
#include "platform/gtk/font_mapping.h"

#include <algorithm>
#include <cmath>

#include "platform/base/ascii.h"
#include "platform/base/units.h"

namespace vellumo::gtk {

std::string FamilyForFace(std::string_view face) {
    struct Alias {
        std::string_view face;
        const char* family;
    };
    static constexpr const char* kSans = "Liberation Sans, DejaVu Sans, Sans";
    static constexpr const char* kSerif = "Liberation Serif, DejaVu Serif, Serif";
    static constexpr const char* kMono = "Liberation Mono, DejaVu Sans Mono, Monospace";
    static constexpr Alias kAliases[] = {
        {"MS Sans Serif", kSans},
        {"Microsoft Sans Serif", kSans},
        {"Arial", kSans},
        {"Tahoma", kSans},
        {"Segoe UI", kSans},
        {"Helvetica", kSans},
        {"Verdana", "DejaVu Sans, Sans"},
        {"MS Serif", kSerif},
        {"Times New Roman", kSerif},
        {"Times", kSerif},
        {"Courier New", kMono},
        {"Courier", kMono},
    };
    // Whole names are compared, so "ARIAL" is an alias while "Arial Black" falls through to its
    // own name.
    for (const Alias& alias : kAliases)
        if (EqualsIgnoringAsciiCase(face, alias.face))
            return alias.family;
    std::string own;
    for (char c : face)
        if (c != ',')
            own.push_back(c);
    // Reached with an empty face or one made of commas alone.
    if (own.empty())
        return kSans;
    return own + ", " + kSans;
}

int PixelSizeForPoints(double points, double dpi) {
    if (!std::isfinite(points) || points <= 0)
        points = 8.25;
    // Rounding comes before the clamp: 0.2 pt at 96 is 0.27 px, rounds to 0 and is lifted to 1.
    return static_cast<int>(
        std::clamp(std::round(points * ScreenDpiFrom(dpi) / 72.0), 1.0, 1000.0));
}

int PangoWeightFor(int weight) {
    // Negative weights count as unset too, and so give 400, not 100.
    return weight <= 0 ? 400 : std::clamp(weight, 100, 1000);
}

PangoFontChoice ChooseFont(const FontSpec& font, double dpi) {
    PangoFontChoice choice;
    choice.family = FamilyForFace(font.face);
    choice.pixels = PixelSizeForPoints(font.size_points, dpi);
    choice.weight = PangoWeightFor(font.weight);
    choice.italic = font.italic;
    choice.underline = font.underline;
    choice.strikethrough = font.strikethrough;
    return choice;
}

PangoFontDesc DescribeFont(const PangoFontChoice& font) {
    PangoFontDesc desc(pango_font_description_new());
    pango_font_description_set_family(desc.get(), font.family.c_str());
    // Absolute: the same pixel size whatever resolution the screen reports.
    pango_font_description_set_absolute_size(desc.get(), font.pixels * PANGO_SCALE);
    pango_font_description_set_weight(desc.get(), static_cast<PangoWeight>(font.weight));
    pango_font_description_set_style(desc.get(),
                                     font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return desc;
}

PangoAttrs AttributesForFont(const PangoFontChoice& font) {
    PangoAttrs attrs(pango_attr_list_new());
    // The attribute keeps its own copy of the description, so the temporary may go here; the list
    // takes over the attribute.
    pango_attr_list_insert(attrs.get(), pango_attr_font_desc_new(DescribeFont(font).get()));
    if (font.underline)
        pango_attr_list_insert(attrs.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.strikethrough)
        pango_attr_list_insert(attrs.get(), pango_attr_strikethrough_new(TRUE));
    return attrs;
}

} // namespace vellumo::gtk

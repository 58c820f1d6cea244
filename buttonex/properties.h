#pragma once
// The ButtonEx property table as data: each read-write property's name (also its stored
// key), type, default and published help string, in alphabetical order. A designer can
// list it; InitProperties, ReadProperties and WriteProperties take their defaults from it.

#include <array>
#include <cstdint>
#include <string_view>

namespace vellumo {

enum class PropertyType { Boolean, Integer, Colour, String, Font, Picture };

struct PropertyInfo {
    std::string_view name;
    PropertyType type;
    // Default of a new instance: Booleans as -1 / 0, integers and colours by their bits.
    // Strings use default_text. A Font defaults to the container's ambient font, a
    // Picture to an empty picture (new instance) or no picture (absent stored key).
    std::int64_t default_number;
    std::string_view default_text;
    std::string_view help; // empty: the property has no description
};

inline constexpr std::array<PropertyInfo, 34> kButtonExProperties{{
    {"AllowDefault", PropertyType::Boolean, -1, "", ""},
    {"AllowFocus", PropertyType::Boolean, -1, "", ""},
    {"Appearance", PropertyType::Integer, 1, "",
     "Returns/sets whether or not the control is painted with 3-D effects."},
    {"BackColor", PropertyType::Colour, 0x8000000F, "",
     "Returns/sets the background color used to display text and graphics in the control."},
    {"BorderStyle", PropertyType::Integer, 1, "", ""},
    {"Caption", PropertyType::String, 0, "ButtonEx1",
     "Returns/sets the text displayed in the control."},
    {"CaptionOffsetX", PropertyType::Integer, 0, "",
     "Returns/sets the horizontal offset for displaying the caption."},
    {"CaptionOffsetY", PropertyType::Integer, 0, "",
     "Returns/sets the vertical offset for displaying the caption."},
    {"Enabled", PropertyType::Boolean, -1, "",
     "Returns/sets a value that determines whether an object can respond to user-generated "
     "events."},
    {"ForeColor", PropertyType::Colour, 0x80000012, "",
     "Returns/sets the foreground color used to display text and graphics in the control."},
    {"Font", PropertyType::Font, 0, "",
     "Returns/sets a Font object used to display text in the control."},
    {"HighlightColor", PropertyType::Colour, 0x80000012, "",
     "Returns/sets the highlight color used to display text and graphics when the mouse is "
     "over the control."},
    {"HighlightPicture", PropertyType::Boolean, 0, "",
     "Returns/sets whether or not to highlight the object's picture with the HighlightColor."},
    {"MouseIcon", PropertyType::Picture, 0, "", "Returns/sets a custom mouse icon."},
    {"MousePointer", PropertyType::Integer, 0, "",
     "Returns/sets the type of mouse pointer displayed when over part of the control."},
    {"OLEDropMode", PropertyType::Integer, 0, "", ""},
    {"Picture", PropertyType::Picture, 0, "",
     "Returns/sets a graphic to be displayed in the control."},
    {"PictureDisabled", PropertyType::Picture, 0, "",
     "Returns/sets a graphic to be displayed in the control for the disabled state."},
    {"PictureDown", PropertyType::Picture, 0, "", ""},
    {"PictureFocus", PropertyType::Picture, 0, "", ""},
    {"PictureOffsetX", PropertyType::Integer, 0, "",
     "Returns/sets the horizontal offset for displaying the picture."},
    {"PictureOffsetY", PropertyType::Integer, 0, "",
     "Returns/sets the vertical offset for displaying the picture."},
    {"PictureOver", PropertyType::Picture, 0, "", ""},
    {"RightToLeft", PropertyType::Boolean, 0, "",
     "Determines text display direction and control visual appearance on a bidirectional "
     "system."},
    {"SkinDisabled", PropertyType::Picture, 0, "",
     "Returns/sets a graphic to be displayed for the control when it is disabled."},
    {"SkinDown", PropertyType::Picture, 0, "",
     "Returns/sets a graphic to be displayed for the control the mouse has been pressed over "
     "it."},
    {"SkinFocus", PropertyType::Picture, 0, "",
     "Returns/sets a graphic to be displayed for the control when it default."},
    {"SkinOver", PropertyType::Picture, 0, "",
     "Returns/sets a graphic to be displayed for the control when the mouse is over it."},
    {"SkinUp", PropertyType::Picture, 0, "",
     "Returns/sets a graphic to be displayed for the control."},
    {"Style", PropertyType::Integer, 0, "", "Returns/sets the style for the control."},
    {"ToolTipText", PropertyType::String, 0, "",
     "Returns/sets the text displayed when the mouse cursor is over the control."},
    {"TransparentColor", PropertyType::Colour, 0x00FF0000, "",
     "Returns/sets the color of the Picture property to make transparent."},
    {"Value", PropertyType::Integer, 1, "", "Returns/sets a default state for the control."},
    {"WhatsThisHelpID", PropertyType::Integer, 0, "",
     "Returns/sets an associated help context ID for the control."},
}};

// The table entry of name (exact case), or null.
constexpr const PropertyInfo* FindButtonExProperty(std::string_view name) {
    for (const auto& p : kButtonExProperties) {
        if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

} // namespace vellumo

// InitProperties, ReadProperties and WriteProperties.
//
// Stored values are converted strictly: a Boolean key takes a Boolean or an integer
// (non-zero becomes True); an integer or colour key takes an integer or a Boolean (a
// real is rounded, halves to even, and must fit); text keys take only strings. A string
// under a numeric key, a number under a text key, or a non-font / non-picture under an
// object key is Error(TypeMismatch); a number out of range is Error(Overflow). The
// first failure ends the read at that key and reaches the container.
#include <type_traits>

#include "buttonex/arith.h"
#include "buttonex/button_ex.h"
#include "buttonex/properties.h"

namespace vellumo {

namespace {

const PropertyInfo& Info(std::string_view name) {
    const PropertyInfo* p = FindButtonExProperty(name);
    if (p == nullptr) {
        throw Error(ErrorCode::NotFound, "no property " + std::string(name));
    }
    return *p;
}

Boolean BoolDefault(std::string_view name) {
    return Boolean{static_cast<std::int16_t>(Info(name).default_number)};
}
std::int32_t IntDefault(std::string_view name) {
    // Colours are stored with the same bits as the colour (0x8000000F as -2147483633).
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Info(name).default_number));
}
std::string TextDefault(std::string_view name) {
    return std::string(Info(name).default_text);
}

[[noreturn]] void Mismatch(std::string_view key, const char* wanted) {
    throw Error(ErrorCode::TypeMismatch,
                "stored " + std::string(key) + " is not " + std::string(wanted));
}

Boolean ToBoolean(std::string_view key, const Variant& v) {
    if (const auto* b = std::get_if<Boolean>(&v)) {
        return *b ? kTrue : kFalse;
    }
    if (const auto* i = std::get_if<std::int16_t>(&v)) {
        return *i != 0 ? kTrue : kFalse;
    }
    if (const auto* i = std::get_if<std::int32_t>(&v)) {
        return *i != 0 ? kTrue : kFalse;
    }
    if (const auto* f = std::get_if<float>(&v)) {
        return *f != 0 ? kTrue : kFalse;
    }
    Mismatch(key, "a Boolean");
}

std::int32_t ToInteger(std::string_view key, const Variant& v) {
    if (const auto* b = std::get_if<Boolean>(&v)) {
        return b->value;
    }
    if (const auto* i = std::get_if<std::int16_t>(&v)) {
        return *i;
    }
    if (const auto* i = std::get_if<std::int32_t>(&v)) {
        return *i;
    }
    if (const auto* f = std::get_if<float>(&v)) {
        return ToInt32(*f);
    }
    Mismatch(key, "an integer");
}

std::string ToText(std::string_view key, const Variant& v) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    Mismatch(key, "a string");
}

FontRef ToFontObject(std::string_view key, const Variant& v) {
    if (const auto* f = std::get_if<FontRef>(&v); f != nullptr && *f) {
        return *f;
    }
    Mismatch(key, "a font");
}

PictureRef ToPictureObject(std::string_view key, const Variant& v) {
    if (const auto* p = std::get_if<PictureRef>(&v)) {
        return *p; // no picture is allowed
    }
    Mismatch(key, "a picture");
}

} // namespace

void ButtonEx::InitProperties() {
    SetAllowDefault(kTrue);
    SetAllowFocus(kTrue);
    SetAppearance(1);
    SetBackColor(0x8000000F);
    SetBorderStyle(1);
    SetCaption("ButtonEx1");
    SetCaptionOffsetX(0);
    SetCaptionOffsetY(0);
    SetEnabled(kTrue);
    SetForeColor(0x80000012);
    SetFont(Container().AmbientFont());
    SetHighlightColor(0x80000012);
    SetHighlightPicture(kFalse);
    SetMouseIcon(MakeEmptyPicture());
    SetMousePointer(0);
    SetOLEDropMode(0);
    SetPicture(MakeEmptyPicture());
    SetPictureDisabled(MakeEmptyPicture());
    SetPictureDown(MakeEmptyPicture());
    SetPictureFocus(MakeEmptyPicture());
    SetPictureOffsetX(0);
    SetPictureOffsetY(0);
    SetPictureOver(MakeEmptyPicture());
    SetRightToLeft(kFalse);
    SetSkinDisabled(MakeEmptyPicture());
    SetSkinDown(MakeEmptyPicture());
    SetSkinFocus(MakeEmptyPicture());
    SetSkinOver(MakeEmptyPicture());
    SetSkinUp(MakeEmptyPicture());
    SetStyle(0);
    SetToolTipText("");
    SetTransparentColor(0x00FF0000);
    SetValue(1);
    SetWhatsThisHelpID(0);
}

void ButtonEx::ReadProperties(PropertyBag& PropBag) {
    const auto boolean = [&](std::string_view key) {
        return ToBoolean(key, PropBag.ReadProperty(key, BoolDefault(key)));
    };
    const auto integer = [&](std::string_view key) {
        return ToInteger(key, PropBag.ReadProperty(key, IntDefault(key)));
    };
    const auto colour = [&](std::string_view key) {
        return static_cast<std::uint32_t>(integer(key));
    };
    const auto text = [&](std::string_view key) {
        return ToText(key, PropBag.ReadProperty(key, TextDefault(key)));
    };
    const auto picture = [&](std::string_view key) {
        return ToPictureObject(key, PropBag.ReadProperty(key, PictureRef{}));
    };

    SetAllowDefault(boolean("AllowDefault"));
    SetAllowFocus(boolean("AllowFocus"));
    SetAppearance(integer("Appearance"));
    SetBackColor(colour("BackColor"));
    SetBorderStyle(integer("BorderStyle"));
    SetCaption(text("Caption"));
    SetCaptionOffsetX(integer("CaptionOffsetX"));
    SetCaptionOffsetY(integer("CaptionOffsetY"));
    SetEnabled(boolean("Enabled"));
    SetForeColor(colour("ForeColor"));
    {
        const FontRef ambient = Container().AmbientFont();
        SetFont(ToFontObject("Font", PropBag.ReadProperty("Font", ambient)));
    }
    SetHighlightColor(colour("HighlightColor"));
    SetHighlightPicture(boolean("HighlightPicture"));
    SetMouseIcon(picture("MouseIcon"));
    SetMousePointer(integer("MousePointer"));
    SetOLEDropMode(integer("OLEDropMode"));
    SetPicture(picture("Picture"));
    SetPictureDisabled(picture("PictureDisabled"));
    SetPictureDown(picture("PictureDown"));
    SetPictureFocus(picture("PictureFocus"));
    SetPictureOffsetX(integer("PictureOffsetX"));
    SetPictureOffsetY(integer("PictureOffsetY"));
    SetPictureOver(picture("PictureOver"));
    SetRightToLeft(boolean("RightToLeft"));
    SetSkinDisabled(picture("SkinDisabled"));
    SetSkinDown(picture("SkinDown"));
    SetSkinFocus(picture("SkinFocus"));
    SetSkinOver(picture("SkinOver"));
    SetSkinUp(picture("SkinUp"));
    SetStyle(integer("Style"));
    SetToolTipText(text("ToolTipText"));
    SetTransparentColor(colour("TransparentColor"));
    SetValue(integer("Value"));
    SetWhatsThisHelpID(integer("WhatsThisHelpID"));
}

void ButtonEx::WriteProperties(PropertyBag& PropBag) {
    const auto boolean = [&](std::string_view key, Boolean v) {
        PropBag.WriteProperty(key, v, BoolDefault(key));
    };
    const auto integer = [&](std::string_view key, std::int32_t v) {
        PropBag.WriteProperty(key, v, IntDefault(key));
    };
    const auto colour = [&](std::string_view key, std::uint32_t v) {
        integer(key, static_cast<std::int32_t>(v));
    };
    const auto text = [&](std::string_view key, const std::string& v) {
        PropBag.WriteProperty(key, v, TextDefault(key));
    };
    const auto picture = [&](std::string_view key, const PictureRef& v) {
        PropBag.WriteProperty(key, v, PictureRef{});
    };

    boolean("AllowDefault", m_AllowDefault);
    boolean("AllowFocus", m_AllowFocus);
    integer("Appearance", m_Appearance);
    boolean("Enabled", m_Enabled);
    colour("BackColor", m_BackColor);
    integer("BorderStyle", m_BorderStyle);
    text("Caption", m_Caption);
    integer("CaptionOffsetX", m_CaptionOffsetX);
    integer("CaptionOffsetY", m_CaptionOffsetY);
    colour("ForeColor", m_ForeColor);
    {
        const FontRef ambient = Container().AmbientFont();
        PropBag.WriteProperty("Font", m_Font, ambient);
    }
    colour("HighlightColor", m_HighlightColor);
    boolean("HighlightPicture", m_HighlightPicture);
    integer("OLEDropMode", m_OLEDropMode);
    picture("Picture", m_Picture);
    picture("PictureDisabled", m_PictureDisabled);
    picture("PictureDown", m_PictureDown);
    picture("PictureFocus", m_PictureFocus);
    integer("PictureOffsetX", m_PictureOffsetX);
    integer("PictureOffsetY", m_PictureOffsetY);
    picture("PictureOver", m_PictureOver);
    boolean("RightToLeft", m_RightToLeft);
    colour("TransparentColor", m_TransparentColor);
    picture("MouseIcon", m_MouseIcon);
    integer("MousePointer", m_MousePointer);
    picture("SkinDisabled", m_SkinDisabled);
    picture("SkinDown", m_SkinDown);
    picture("SkinFocus", m_SkinFocus);
    picture("SkinOver", m_SkinOver);
    picture("SkinUp", m_SkinUp);
    integer("Style", m_Style);
    text("ToolTipText", m_ToolTipText);
    integer("Value", m_Value);
    integer("WhatsThisHelpID", m_WhatsThisHelpID);
}

} // namespace vellumo

// InitProperties, ReadProperties and WriteProperties, all three driven by the property
// table (buttonex/properties.h): the table gives each key, type and default once, and the
// binding table below ties each key to its setter and getter.
//
// Stored values are converted as the classic variant conversions do, so that property
// sets written by other tools restore:
// - to a Boolean: a Boolean; a number (non-zero is True); the text "True" or "False" (any
//   case, blanks around) or numeric text; an empty value is False;
// - to an integer or colour: a number or a Boolean (True is -1); numeric text; a real is
//   rounded to the nearest, halves to even, and must fit 32 bits; an empty value is 0;
// - to text: text; a number as its decimal digits; a Boolean as "True" or "False"; an
//   empty value is the empty text;
// - a font key takes only a font object, a picture key a picture object or no picture.
// Numeric text is a decimal number (sign, digits, one decimal point, an exponent with E
// or D) or &H / &O hex or octal digits, blanks around allowed. Anything else is
// Error(TypeMismatch), a number out of range Error(Overflow); the first failure ends the
// read at that key and reaches the container.
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <type_traits>
#include <variant>

#include "buttonex/arith.h"
#include "buttonex/button_ex.h"
#include "buttonex/properties.h"
#include "platform/base/ascii.h"

namespace vellumo {

namespace {

// ---- Binding of each key to its setter and getter ----

// Alternatives in the order of PropertyType, so a binding's index names its type.
using Setter =
    std::variant<void (ButtonEx::*)(Boolean), void (ButtonEx::*)(std::int32_t),
                 void (ButtonEx::*)(std::uint32_t), void (ButtonEx::*)(const std::string&),
                 void (ButtonEx::*)(FontRef), void (ButtonEx::*)(PictureRef)>;
using Getter = std::variant<Boolean (ButtonEx::*)() const, std::int32_t (ButtonEx::*)() const,
                            std::uint32_t (ButtonEx::*)() const, std::string (ButtonEx::*)() const,
                            FontRef (ButtonEx::*)() const, PictureRef (ButtonEx::*)() const>;

struct Binding {
    std::string_view name;
    Setter set;
    Getter get;
};

// In the order of kButtonExProperties (checked below).
constexpr std::array<Binding, 34> kBindings{{
    {"AllowDefault", &ButtonEx::SetAllowDefault, &ButtonEx::AllowDefault},
    {"AllowFocus", &ButtonEx::SetAllowFocus, &ButtonEx::AllowFocus},
    {"Appearance", &ButtonEx::SetAppearance, &ButtonEx::Appearance},
    {"BackColor", &ButtonEx::SetBackColor, &ButtonEx::BackColor},
    {"BorderStyle", &ButtonEx::SetBorderStyle, &ButtonEx::BorderStyle},
    {"Caption", &ButtonEx::SetCaption, &ButtonEx::Caption},
    {"CaptionOffsetX", &ButtonEx::SetCaptionOffsetX, &ButtonEx::CaptionOffsetX},
    {"CaptionOffsetY", &ButtonEx::SetCaptionOffsetY, &ButtonEx::CaptionOffsetY},
    {"Enabled", &ButtonEx::SetEnabled, &ButtonEx::Enabled},
    {"ForeColor", &ButtonEx::SetForeColor, &ButtonEx::ForeColor},
    {"Font", &ButtonEx::SetFont, &ButtonEx::Font},
    {"HighlightColor", &ButtonEx::SetHighlightColor, &ButtonEx::HighlightColor},
    {"HighlightPicture", &ButtonEx::SetHighlightPicture, &ButtonEx::HighlightPicture},
    {"MouseIcon", &ButtonEx::SetMouseIcon, &ButtonEx::MouseIcon},
    {"MousePointer", &ButtonEx::SetMousePointer, &ButtonEx::MousePointer},
    {"OLEDropMode", &ButtonEx::SetOLEDropMode, &ButtonEx::OLEDropMode},
    {"Picture", &ButtonEx::SetPicture, &ButtonEx::Picture},
    {"PictureDisabled", &ButtonEx::SetPictureDisabled, &ButtonEx::PictureDisabled},
    {"PictureDown", &ButtonEx::SetPictureDown, &ButtonEx::PictureDown},
    {"PictureFocus", &ButtonEx::SetPictureFocus, &ButtonEx::PictureFocus},
    {"PictureOffsetX", &ButtonEx::SetPictureOffsetX, &ButtonEx::PictureOffsetX},
    {"PictureOffsetY", &ButtonEx::SetPictureOffsetY, &ButtonEx::PictureOffsetY},
    {"PictureOver", &ButtonEx::SetPictureOver, &ButtonEx::PictureOver},
    {"RightToLeft", &ButtonEx::SetRightToLeft, &ButtonEx::RightToLeft},
    {"SkinDisabled", &ButtonEx::SetSkinDisabled, &ButtonEx::SkinDisabled},
    {"SkinDown", &ButtonEx::SetSkinDown, &ButtonEx::SkinDown},
    {"SkinFocus", &ButtonEx::SetSkinFocus, &ButtonEx::SkinFocus},
    {"SkinOver", &ButtonEx::SetSkinOver, &ButtonEx::SkinOver},
    {"SkinUp", &ButtonEx::SetSkinUp, &ButtonEx::SkinUp},
    {"Style", &ButtonEx::SetStyle, &ButtonEx::Style},
    {"ToolTipText", &ButtonEx::SetToolTipText, &ButtonEx::ToolTipText},
    {"TransparentColor", &ButtonEx::SetTransparentColor, &ButtonEx::TransparentColor},
    {"Value", &ButtonEx::SetValue, &ButtonEx::Value},
    {"WhatsThisHelpID", &ButtonEx::SetWhatsThisHelpID, &ButtonEx::WhatsThisHelpID},
}};

consteval bool BindingsFollowTheTable() {
    for (std::size_t i = 0; i < kBindings.size(); ++i) {
        const auto type = static_cast<std::size_t>(kButtonExProperties[i].type);
        if (kBindings[i].name != kButtonExProperties[i].name || kBindings[i].set.index() != type ||
            kBindings[i].get.index() != type) {
            return false;
        }
    }
    return true;
}
static_assert(BindingsFollowTheTable(), "kBindings must follow kButtonExProperties");

// WriteProperties' order, which differs from the table's (and so from the read order).
constexpr std::array<std::string_view, 34> kWriteOrder{
    "AllowDefault",
    "AllowFocus",
    "Appearance",
    "Enabled",
    "BackColor",
    "BorderStyle",
    "Caption",
    "CaptionOffsetX",
    "CaptionOffsetY",
    "ForeColor",
    "Font",
    "HighlightColor",
    "HighlightPicture",
    "OLEDropMode",
    "Picture",
    "PictureDisabled",
    "PictureDown",
    "PictureFocus",
    "PictureOffsetX",
    "PictureOffsetY",
    "PictureOver",
    "RightToLeft",
    "TransparentColor",
    "MouseIcon",
    "MousePointer",
    "SkinDisabled",
    "SkinDown",
    "SkinFocus",
    "SkinOver",
    "SkinUp",
    "Style",
    "ToolTipText",
    "Value",
    "WhatsThisHelpID",
};

consteval bool WriteOrderNamesEveryKeyOnce() {
    for (const PropertyInfo& p : kButtonExProperties) {
        int seen = 0;
        for (std::string_view name : kWriteOrder) {
            seen += name == p.name ? 1 : 0;
        }
        if (seen != 1) {
            return false;
        }
    }
    return true;
}
static_assert(WriteOrderNamesEveryKeyOnce(), "kWriteOrder must name every key once");

const Binding& BindingOf(std::string_view name) {
    for (const Binding& b : kBindings) {
        if (b.name == name) {
            return b;
        }
    }
    throw Error(ErrorCode::NotFound, "no property " + std::string(name));
}

// Calls the setter with a value already of the property's stored type (colours as the
// 32-bit integer with the colour's bits).
void Apply(ButtonEx& button, const Setter& set, const Variant& value) {
    std::visit(
        [&](auto setter) {
            using S = decltype(setter);
            if constexpr (std::is_same_v<S, void (ButtonEx::*)(Boolean)>) {
                (button.*setter)(std::get<Boolean>(value));
            } else if constexpr (std::is_same_v<S, void (ButtonEx::*)(std::int32_t)>) {
                (button.*setter)(std::get<std::int32_t>(value));
            } else if constexpr (std::is_same_v<S, void (ButtonEx::*)(std::uint32_t)>) {
                (button.*setter)(static_cast<std::uint32_t>(std::get<std::int32_t>(value)));
            } else if constexpr (std::is_same_v<S, void (ButtonEx::*)(const std::string&)>) {
                (button.*setter)(std::get<std::string>(value));
            } else if constexpr (std::is_same_v<S, void (ButtonEx::*)(FontRef)>) {
                (button.*setter)(std::get<FontRef>(value));
            } else {
                (button.*setter)(std::get<PictureRef>(value));
            }
        },
        set);
}

// The property's value in its stored type.
Variant Fetch(const ButtonEx& button, const Getter& get) {
    return std::visit(
        [&](auto getter) -> Variant {
            using G = decltype(getter);
            if constexpr (std::is_same_v<G, std::uint32_t (ButtonEx::*)() const>) {
                return static_cast<std::int32_t>((button.*getter)());
            } else {
                return (button.*getter)();
            }
        },
        get);
}

// ---- Defaults ----

// The default of a stored key, read and write alike: pictures default to no picture.
Variant StoredDefault(const PropertyInfo& p, ContainerServices& container) {
    switch (p.type) {
    case PropertyType::Boolean:
        return Boolean{static_cast<std::int16_t>(p.default_number)};
    case PropertyType::Integer:
    case PropertyType::Colour:
        // Colours are stored with the same bits as the colour (0x8000000F as -2147483633).
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(p.default_number));
    case PropertyType::String:
        return std::string(p.default_text);
    case PropertyType::Font:
        return container.AmbientFont();
    case PropertyType::Picture:
        return PictureRef{};
    }
    return Variant{};
}

// A new instance holds a new empty picture in every picture property.
Variant NewInstanceDefault(const PropertyInfo& p, ContainerServices& container) {
    if (p.type == PropertyType::Picture) {
        return MakeEmptyPicture();
    }
    return StoredDefault(p, container);
}

// ---- Conversions of stored values ----

[[noreturn]] void Mismatch(std::string_view key, const char* wanted) {
    throw Error(ErrorCode::TypeMismatch,
                "stored " + std::string(key) + " is not " + std::string(wanted));
}

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// &H / &O digits. A value that fits 16 bits is a 16-bit pattern (&HFFFF is -1), a longer
// one a 32-bit pattern (&HFFFFFFFF is -1); a trailing & asks for 32 bits (&HFFFF& is 65535).
std::optional<double> ParseRadix(std::string_view digits, int radix) {
    bool long_suffix = false;
    if (!digits.empty() && digits.back() == '&') {
        long_suffix = true;
        digits.remove_suffix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, radix);
    if (ec != std::errc{} || end != digits.data() + digits.size() || value > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    if (!long_suffix && value <= 0xFFFF) {
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    }
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

// Numeric text as a real, or nothing when the text is not a number.
std::optional<double> ParseNumber(std::string_view text) {
    text = Trimmed(text);
    if (text.size() >= 2 && text[0] == '&') {
        const char radix = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
        if (radix == 'H') {
            return ParseRadix(text.substr(2), 16);
        }
        if (radix == 'O') {
            return ParseRadix(text.substr(2), 8);
        }
        return std::nullopt;
    }
    // Sign, digits with at most one decimal point, then an optional exponent. Checked by
    // hand: from_chars alone would also take "inf" and "nan".
    std::string normal;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        normal.push_back(c);
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        normal.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            normal.push_back(text[i]);
            ++i;
        }
        int exponent_digits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            normal.push_back(text[i]);
            ++exponent_digits;
        }
        if (exponent_digits == 0) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (ec == std::errc::result_out_of_range) {
        throw Error(ErrorCode::Overflow, "stored number does not fit");
    }
    if (ec != std::errc{} || end != normal.data() + normal.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

Boolean ToBoolean(std::string_view key, const Variant& v) {
    if (const auto n = IntegerOf(v)) {
        return *n != 0 ? kTrue : kFalse;
    }
    if (const auto* f = std::get_if<float>(&v)) {
        return *f != 0 ? kTrue : kFalse;
    }
    if (std::holds_alternative<std::monostate>(v)) {
        return kFalse;
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        const std::string_view text = Trimmed(*s);
        if (EqualsIgnoringAsciiCase(text, "True")) {
            return kTrue;
        }
        if (EqualsIgnoringAsciiCase(text, "False")) {
            return kFalse;
        }
        if (const auto number = ParseNumber(text)) {
            return *number != 0 ? kTrue : kFalse;
        }
    }
    Mismatch(key, "a Boolean");
}

std::int32_t ToInteger(std::string_view key, const Variant& v) {
    if (const auto n = IntegerOf(v)) {
        return *n;
    }
    if (const auto* f = std::get_if<float>(&v)) {
        return ToInt32(*f);
    }
    if (std::holds_alternative<std::monostate>(v)) {
        return 0;
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        if (const auto number = ParseNumber(*s)) {
            return ToInt32(*number);
        }
    }
    Mismatch(key, "an integer");
}

// A single-precision real as the classic conversion writes it: up to seven significant
// digits, no trailing zeros, an exponent (1E+20) only where the digits need one.
std::string SingleText(float f) {
    if (f == 0) {
        return "0";
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>(f));
    return buffer;
}

std::string ToText(std::string_view key, const Variant& v) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    if (const auto* b = std::get_if<Boolean>(&v)) {
        return *b ? "True" : "False";
    }
    if (const auto* i = std::get_if<std::int16_t>(&v)) {
        return std::to_string(*i);
    }
    if (const auto* i = std::get_if<std::int32_t>(&v)) {
        return std::to_string(*i);
    }
    if (const auto* f = std::get_if<float>(&v)) {
        return SingleText(*f);
    }
    if (std::holds_alternative<std::monostate>(v)) {
        return "";
    }
    Mismatch(key, "text");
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

// The stored value in the key's stored type.
Variant Convert(const PropertyInfo& p, const Variant& stored) {
    switch (p.type) {
    case PropertyType::Boolean:
        return ToBoolean(p.name, stored);
    case PropertyType::Integer:
    case PropertyType::Colour:
        return ToInteger(p.name, stored);
    case PropertyType::String:
        return ToText(p.name, stored);
    case PropertyType::Font:
        return ToFontObject(p.name, stored);
    case PropertyType::Picture:
        return ToPictureObject(p.name, stored);
    }
    return Variant{};
}

} // namespace

void ButtonEx::InitProperties() {
    for (std::size_t i = 0; i < kButtonExProperties.size(); ++i) {
        Apply(*this, kBindings[i].set, NewInstanceDefault(kButtonExProperties[i], Container()));
    }
}

void ButtonEx::ReadProperties(PropertyBag& PropBag) {
    for (std::size_t i = 0; i < kButtonExProperties.size(); ++i) {
        const PropertyInfo& p = kButtonExProperties[i];
        // The default first: for Font it is the ambient font, fetched before the read.
        const Variant default_value = StoredDefault(p, Container());
        Apply(*this, kBindings[i].set, Convert(p, PropBag.ReadProperty(p.name, default_value)));
    }
}

void ButtonEx::WriteProperties(PropertyBag& PropBag) {
    for (std::string_view name : kWriteOrder) {
        const PropertyInfo& p = *FindButtonExProperty(name);
        // For Font the ambient font is fetched just before its write.
        const Variant default_value = StoredDefault(p, Container());
        PropBag.WriteProperty(name, Fetch(*this, BindingOf(name).get), default_value);
    }
}

} // namespace vellumo

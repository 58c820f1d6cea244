/*
 * Keeps named values under lower-case keys and leaves out those equal to their default.
 * WriteProperty either erases an entry or hands the value to Set, which converts it through
 * Stored; ReadProperty fills in the caller's default for a missing key, so reads and writes must
 * name the same default. WriteExtents and ReadExtents keep a size as two ordinary entries of the
 * same set.
 */
#include "platform/property_set.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "platform/base/ascii.h"
#include "platform/base/units.h"
#include "platform/error.h"

namespace vellumo {

std::string LowerKey(std::string_view key) {
    return AsciiLower(key);
}

namespace {

bool IsNoPicture(const PictureRef& p) {
    return !p || p->Handle() == 0;
}

// What the set keeps for a written value.
Variant Stored(const Variant& value) {
    return std::visit(
        [](const auto& x) -> Variant {
            using T = std::decay_t<decltype(x)>;
            // Integers are widened to one type, so a reader such as ReadExtents has only
            // std::int32_t to test for.
            if constexpr (std::is_same_v<T, std::int16_t>) {
                return static_cast<std::int32_t>(x);
            } else if constexpr (std::is_same_v<T, FontRef>) {
                // Refused here because the spec is read through the reference next, and
                // ReadProperty later does the same without a check.
                if (!x) {
                    throw Error(ErrorCode::TypeMismatch, "a property set cannot store no font");
                }
                // The set holds a font object of its own, built from the spec, rather than the
                // caller's.
                return MakeFont(x->spec());
            } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, std::monostate>) {
                throw Error(ErrorCode::TypeMismatch,
                            "a property set stores Booleans, integers, strings, fonts and "
                            "pictures only");
            } else {
                return x;
            }
        },
        value);
}

} // namespace

bool PropertySet::EqualsDefault(const Variant& value, const Variant& default_value) {
    const auto a = IntegerOf(value);
    const auto b = IntegerOf(default_value);
    // Where both sides give an integer the numbers decide, even if the two variants hold different
    // types.
    if (a && b) {
        return *a == *b;
    }
    if (const auto* s = std::get_if<std::string>(&value)) {
        const auto* d = std::get_if<std::string>(&default_value);
        return d != nullptr && *s == *d;
    }
    if (const auto* f = std::get_if<FontRef>(&value)) {
        const auto* d = std::get_if<FontRef>(&default_value);
        return d != nullptr && *f == *d;
    }
    if (const auto* p = std::get_if<PictureRef>(&value)) {
        const auto* d = std::get_if<PictureRef>(&default_value);
        if (d == nullptr) {
            return false;
        }
        // A null reference and an empty picture count as equal, so writing either over a default
        // of the other stores nothing.
        if (IsNoPicture(*p) && IsNoPicture(*d)) {
            return true;
        }
        // Compares identity, not pixels: two separately made pictures of the same image differ.
        return *p == *d;
    }
    // Only empty against empty is equal here. WriteProperty then erases the entry and never
    // reaches Stored, which would throw for an empty value.
    return value.index() == default_value.index() && std::holds_alternative<std::monostate>(value);
}

std::vector<PropertySet::Entry>::iterator PropertySet::Find(std::string_view key) {
    // Set stores keys already lowered, so lowering the sought key once is enough for a plain
    // comparison.
    const std::string lower = LowerKey(key);
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const Entry& e) { return e.key == lower; });
}

std::vector<PropertySet::Entry>::const_iterator PropertySet::Find(std::string_view key) const {
    const std::string lower = LowerKey(key);
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const Entry& e) { return e.key == lower; });
}

Variant PropertySet::ReadProperty(std::string_view key, const Variant& default_value) {
    const auto it = Find(key);
    if (it == entries_.end()) {
        return default_value;
    }
    if (const auto* f = std::get_if<FontRef>(&it->value)) {
        return MakeFont((*f)->spec()); // a restored font is a new object
    }
    return it->value;
}

void PropertySet::WriteProperty(std::string_view key, const Variant& value,
                                const Variant& default_value) {
    if (EqualsDefault(value, default_value)) {
        // An older value has to go: with default 0 and 5 stored, writing 0 must not leave the 5
        // for the next read.
        const auto it = Find(key);
        if (it != entries_.end()) {
            entries_.erase(it);
        }
        return;
    }
    Set(key, value);
}

void PropertySet::Set(std::string_view key, const Variant& value) {
    // Converted before the list is touched, so a value that Stored refuses leaves the set as it
    // was.
    Variant stored = Stored(value);
    const auto it = Find(key);
    if (it != entries_.end()) {
        // An existing entry keeps its place and a new one goes to the end; WriteExtents relies on
        // this for its order.
        it->value = std::move(stored);
    } else {
        entries_.push_back(Entry{LowerKey(key), std::move(stored)});
    }
}

bool PropertySet::Contains(std::string_view key) const {
    return Find(key) != entries_.end();
}

namespace {
std::int32_t HimetricFromTwips(float twips) {
    // One inch, 1440 twips, is 2540 HIMETRIC units.
    const std::optional<std::int32_t> h = TwipsToHimetric(twips);
    if (!h) {
        throw Error(ErrorCode::Overflow, "extent does not fit a 32-bit integer");
    }
    return *h;
}
} // namespace

void WriteExtents(PropertySet& set, float width_twips, float height_twips) {
    // Both extents are converted first, so an overflow in either throws with the set unchanged.
    const std::int32_t x = HimetricFromTwips(width_twips);
    const std::int32_t y = HimetricFromTwips(height_twips);
    // Built anew so that the extents come first, whatever the set held; the other entries follow
    // in their old order.
    PropertySet rebuilt;
    rebuilt.Set("_extentx", x);
    rebuilt.Set("_extenty", y);
    for (const auto& e : set.Entries()) {
        // The old extents are skipped, since setting them again would overwrite the new ones.
        if (e.key != "_extentx" && e.key != "_extenty") {
            rebuilt.Set(e.key, e.value);
        }
    }
    set = std::move(rebuilt);
}

std::optional<Extents> ReadExtents(PropertySet& set) {
    // The empty default is no std::int32_t, so a missing extent is told apart from a stored 0. One
    // missing or non-integer extent voids both.
    const Variant x = set.ReadProperty("_extentx", Variant{});
    const Variant y = set.ReadProperty("_extenty", Variant{});
    const auto* xi = std::get_if<std::int32_t>(&x);
    const auto* yi = std::get_if<std::int32_t>(&y);
    if (xi == nullptr || yi == nullptr) {
        return std::nullopt;
    }
    return Extents{HimetricToTwips(*xi), HimetricToTwips(*yi)};
}

} // namespace vellumo

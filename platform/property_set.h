#pragma once
// A stored property set: the ordered, typed entries a container keeps for one control
// instance, read and written through PropertyBag.
//
// - Keys are compared without regard to (ASCII) case and stored in lower case.
// - Entries keep the order in which they were first written. Writing a key again
//   replaces its value in place; writing a value equal to its default removes the key,
//   so the set always holds only what differs from the defaults.
// - Stored types: Boolean, 32-bit integer (16-bit integers are widened), string, font
//   and picture. A real or an empty Variant cannot be stored (Error TypeMismatch).
// - Fonts are stored by value: the set keeps its own copy, and every read returns a new
//   font object, as a font restored from a saved form is. Pictures are immutable and
//   are shared.
//
// How a written value is compared with its default:
// - numbers (Boolean, 16/32-bit) by value; strings exactly;
// - fonts by identity: equal only when both are the same object (or both null). A
//   control whose font is still the ambient font object writes nothing; a restored
//   font, being a new object, is written back even when its attributes equal the
//   ambient font's;
// - pictures: "no picture" is a null reference or a picture without an image (Handle
//   0), so a new instance's empty pictures write nothing against the default of no
//   picture; otherwise by identity.
// - values of different kinds (a string against a number) are never equal.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/control_host.h"

namespace vellumo {

class PropertySet : public PropertyBag {
public:
    struct Entry {
        std::string key; // lower case
        Variant value;
    };

    Variant ReadProperty(std::string_view key, const Variant& default_value) override;
    void WriteProperty(std::string_view key, const Variant& value,
                       const Variant& default_value) override;

    // Stores value under key unconditionally (no default comparison), for building sets
    // by hand and for the container's own entries.
    void Set(std::string_view key, const Variant& value);
    bool Contains(std::string_view key) const;
    const std::vector<Entry>& Entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    void Clear() { entries_.clear(); }

    // The comparison WriteProperty uses (see the header comment).
    static bool EqualsDefault(const Variant& value, const Variant& default_value);

private:
    std::vector<Entry>::iterator Find(std::string_view key);
    std::vector<Entry>::const_iterator Find(std::string_view key) const;
    std::vector<Entry> entries_;
};

// ASCII lower case of key.
std::string LowerKey(std::string_view key);

// The container's own entries: "_extentx" and "_extenty", the instance's size in
// HIMETRIC (twips * 2540 / 1440, rounded to the nearest unit, halves to even), put
// ahead of every other entry (replacing earlier extents). Call before or after
// WriteProperties; they always come first.
void WriteExtents(PropertySet& set, float width_twips, float height_twips);

struct Extents {
    float width_twips = 0;
    float height_twips = 0;
};
// The stored extents in twips, when both are present as integers.
std::optional<Extents> ReadExtents(PropertySet& set);

} // namespace vellumo

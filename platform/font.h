/*
 * Keeps a font's description in a shared object: whoever copies a FontRef holds the same Font, so
 * an edit through the mutable spec() shows up for every holder. MakeFont starts a separate Font
 * from its own copy of the spec.
 */
#pragma once
// Font objects: shared by reference, as the button control's font property is.

#include <cstdint>
#include <memory>
#include <string>

namespace vellumo {

struct FontSpec {
    std::string face = "MS Sans Serif";
    double size_points = 8.25;
    int weight = 400;
    int charset = 0;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

class Font {
public:
    explicit Font(FontSpec spec = {}) : spec_(std::move(spec)) {}
    const FontSpec& spec() const { return spec_; }
    FontSpec& spec() { return spec_; }

private:
    FontSpec spec_;
};

using FontRef = std::shared_ptr<Font>;
inline FontRef MakeFont(FontSpec spec = {}) { return std::make_shared<Font>(std::move(spec)); }

} // namespace vellumo

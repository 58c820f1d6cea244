#include "platform/gtk/pango_text_service.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

#include "platform/base/units.h"
#include "platform/base/utf8.h"

namespace vellumo::gtk {

namespace {

// Byte offset of character index in valid UTF-8, or npos past the end.
std::size_t ByteOfChar(std::string_view utf8, int index) {
    if (index < 0)
        return std::string_view::npos;
    std::size_t pos = 0;
    for (int seen = 0; pos < utf8.size(); ++seen) {
        if (seen == index)
            return pos;
        pos += DecodeUtf8Char(utf8, pos).length;
    }
    return std::string_view::npos;
}

// The charset and unreadable sizes collapse onto what is actually drawn.
using FontKey = PangoFontChoice;

struct TextKey {
    FontKey font;
    std::string text;
    int underline_char = -1;
    friend bool operator==(const TextKey&, const TextKey&) = default;
};

struct TextKeyHash {
    std::size_t operator()(const TextKey& k) const {
        std::size_t h = std::hash<std::string>{}(k.text);
        const auto mix = [&h](std::size_t v) {
            h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        };
        mix(std::hash<std::string>{}(k.font.family));
        mix(std::hash<int>{}(k.font.pixels));
        mix(std::hash<int>{}(k.font.weight));
        mix(static_cast<std::size_t>(k.font.italic) |
            static_cast<std::size_t>(k.font.underline) << 1 |
            static_cast<std::size_t>(k.font.strikethrough) << 2);
        mix(std::hash<int>{}(k.underline_char));
        return h;
    }
};

// A map that keeps its `capacity` most recently used entries.
template <typename Value> class RecentMap {
public:
    explicit RecentMap(std::size_t capacity) : capacity_(capacity) {}

    Value* Find(const TextKey& key) {
        const auto it = index_.find(key);
        if (it == index_.end())
            return nullptr;
        items_.splice(items_.begin(), items_, it->second);
        return &it->second->second;
    }
    // Keeps nothing when the capacity is 0; the value is then only handed back.
    Value Insert(const TextKey& key, Value value) {
        if (capacity_ == 0)
            return value;
        if (Value* found = Find(key)) {
            *found = std::move(value);
            return *found;
        }
        if (items_.size() >= capacity_) {
            index_.erase(items_.back().first);
            items_.pop_back();
        }
        items_.emplace_front(key, std::move(value));
        index_.emplace(key, items_.begin());
        return items_.front().second;
    }
    void Clear() {
        index_.clear();
        items_.clear();
    }
    std::size_t size() const { return items_.size(); }

private:
    using Items = std::list<std::pair<TextKey, Value>>;
    std::size_t capacity_;
    Items items_;
    std::unordered_map<TextKey, typename Items::iterator, TextKeyHash> index_;
};

using LayoutRef = GRef<PangoLayout>;

PangoFontChoice ScaledFont(const FontSpec& spec, int scale) {
    PangoFontChoice font = ChooseFont(spec);
    font.pixels *= scale;
    return font;
}

} // namespace

struct PangoTextService::Impl {
    GRef<PangoContext> context;
    // The context's serial when the caches were filled: it moves on when the font
    // configuration changes, and then every kept layout and extent may be stale.
    guint serial = 0;
    RecentMap<Extent> extents;
    RecentMap<LayoutRef> layouts;
    // The description of the last font laid out: captions come in runs of one font.
    FontKey last_font;
    PangoFontDesc last_description;

    explicit Impl(CacheLimits limits) : extents(limits.extents), layouts(limits.layouts) {
        context.reset(pango_font_map_create_context(pango_cairo_font_map_get_default()));
        CairoFontOptions options(cairo_font_options_create());
        cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(context.get(), options.get());
        pango_cairo_context_set_resolution(context.get(), kPixelsPerInch);
        serial = pango_context_get_serial(context.get());
    }

    void DropStale() {
        const guint now = pango_context_get_serial(context.get());
        if (now == serial)
            return;
        serial = now;
        extents.Clear();
        layouts.Clear();
    }

    const PangoFontDescription* Description(const FontKey& font) {
        if (!last_description || !(font == last_font)) {
            last_description = DescribeFont(font);
            last_font = font;
        }
        return last_description.get();
    }

    // A one-line layout of the text (made valid UTF-8) in the font.
    LayoutRef NewLayout(const FontKey& font, std::string_view utf8, int underline_char) {
        LayoutRef layout(pango_layout_new(context.get()));
        pango_layout_set_font_description(layout.get(), Description(font));
        pango_layout_set_single_paragraph_mode(layout.get(), TRUE);

        // Made valid as the caption code counts characters, so that the underlined index
        // names the same character.
        const std::string valid = MakeValidUtf8(utf8);
        const std::string_view text(valid);
        pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));

        PangoAttrs attributes(pango_attr_list_new());
        if (font.underline)
            pango_attr_list_insert(attributes.get(),
                                   pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (font.strikethrough)
            pango_attr_list_insert(attributes.get(), pango_attr_strikethrough_new(TRUE));
        if (!font.underline) {
            const std::size_t start = ByteOfChar(text, underline_char);
            if (start != std::string_view::npos) {
                const std::size_t end = ByteOfChar(text, underline_char + 1);
                PangoAttribute* attribute = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
                attribute->start_index = static_cast<guint>(start);
                attribute->end_index =
                    static_cast<guint>(end == std::string_view::npos ? text.size() : end);
                pango_attr_list_insert(attributes.get(), attribute);
            }
        }
        pango_layout_set_attributes(layout.get(), attributes.get());
        return layout;
    }

    // The kept layout of the text, or a new one (kept when the text is short enough), in
    // the font at scale times its size: text for a finer image is laid out, hinted and
    // drawn at the device's own pixels, not enlarged from the logical ones.
    LayoutRef Layout(const FontSpec& spec, std::string_view utf8, int underline_char, int scale) {
        DropStale();
        TextKey key{ScaledFont(spec, scale), {}, underline_char};
        if (utf8.size() > kMaxCachedTextBytes)
            return NewLayout(key.font, utf8, underline_char);
        key.text.assign(utf8);
        if (LayoutRef* found = layouts.Find(key))
            return *found;
        return layouts.Insert(key, NewLayout(key.font, utf8, underline_char));
    }

    Extent Measure(const FontSpec& spec, std::string_view utf8) {
        DropStale();
        const auto measure = [this](const FontKey& font, std::string_view text) {
            // Extents are kept on their own; a layout is kept only if a draw wants it.
            LayoutRef layout = NewLayout(font, text, -1);
            int width = 0, height = 0;
            pango_layout_get_pixel_size(layout.get(), &width, &height);
            return Extent{width, height};
        };
        TextKey key{ChooseFont(spec), {}, -1};
        if (utf8.size() > kMaxCachedTextBytes)
            return measure(key.font, utf8);
        key.text.assign(utf8);
        if (Extent* found = extents.Find(key))
            return *found;
        if (LayoutRef* kept = layouts.Find(key)) {
            int width = 0, height = 0;
            pango_layout_get_pixel_size(kept->get(), &width, &height);
            return extents.Insert(key, Extent{width, height});
        }
        return extents.Insert(key, measure(key.font, utf8));
    }
};

PangoTextService::PangoTextService() : PangoTextService(CacheLimits{}) {}
PangoTextService::PangoTextService(CacheLimits limits) : impl_(std::make_unique<Impl>(limits)) {}
PangoTextService::~PangoTextService() = default;

std::size_t PangoTextService::CachedExtents() const {
    return impl_->extents.size();
}
std::size_t PangoTextService::CachedLayouts() const {
    return impl_->layouts.size();
}

PangoFontDesc PangoTextService::LayoutFont(const FontSpec& font) {
    const LayoutRef layout = impl_->NewLayout(ChooseFont(font), "", -1);
    return PangoFontDesc(
        pango_font_description_copy(pango_layout_get_font_description(layout.get())));
}

gdi::TextService::Extent PangoTextService::Measure(const FontSpec& font, std::string_view utf8) {
    return impl_->Measure(font, utf8);
}

void PangoTextService::Draw(gdi::BitmapView target, const FontSpec& font, std::string_view utf8,
                            int x, int y, gdi::COLORREF colour, int underline_char) {
    if (target.monochrome || target.width <= 0 || target.height <= 0 || target.scale < 1 ||
        target.scale > kMaxDeviceScale)
        return;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, target.width);
    if (stride != target.width * 4 ||
        target.pixels.size() !=
            static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height))
        return;
    CairoSurface surface(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(target.pixels.data()), CAIRO_FORMAT_RGB24, target.width,
        target.height, stride));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return;
    {
        CairoContext cr(cairo_create(surface.get()));
        cairo_set_source_rgb(cr.get(), (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                             ((colour >> 16) & 0xFF) / 255.0);
        auto layout = impl_->Layout(font, utf8, underline_char, target.scale);
        cairo_move_to(cr.get(), static_cast<double>(x) * target.scale,
                      static_cast<double>(y) * target.scale);
        pango_cairo_show_layout(cr.get(), layout.get());
    }
    cairo_surface_flush(surface.get());
    // Cairo may fill the unused byte; the drawing services compare whole words.
    for (auto& pixel : target.pixels)
        pixel &= 0x00FFFFFF;
}

} // namespace vellumo::gtk

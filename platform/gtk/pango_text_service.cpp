#include "platform/gtk/pango_text_service.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

namespace vellumo::gtk {

namespace {

struct GObjectDeleter {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct AttrListDeleter {
    void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct GFreeDeleter {
    void operator()(gchar* p) const { g_free(p); }
};

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Byte offset of character index in valid UTF-8, or npos past the end.
std::size_t ByteOfChar(std::string_view utf8, int index) {
    if (index < 0)
        return std::string_view::npos;
    int seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80)
            continue;
        if (seen == index)
            return i;
        ++seen;
    }
    return std::string_view::npos;
}

// What decides a layout's look: the family list, pixel size, clamped weight and styles
// (the charset and unreadable sizes collapse onto what is actually drawn).
struct FontKey {
    std::string family;
    double pixels = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    friend bool operator==(const FontKey&, const FontKey&) = default;
};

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
        mix(std::hash<double>{}(k.font.pixels));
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

using LayoutRef = std::shared_ptr<PangoLayout>;

} // namespace

struct PangoTextService::Impl {
    GObjectPtr<PangoContext> context;
    // The context's serial when the caches were filled: it moves on when the font
    // configuration changes, and then every kept layout and extent may be stale.
    guint serial = 0;
    RecentMap<Extent> extents;
    RecentMap<LayoutRef> layouts;
    // The description of the last font laid out: captions come in runs of one font.
    FontKey last_font;
    std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> last_description;

    explicit Impl(CacheLimits limits) : extents(limits.extents), layouts(limits.layouts) {
        context.reset(pango_font_map_create_context(pango_cairo_font_map_get_default()));
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(context.get(), options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(context.get(), 96.0);
        serial = pango_context_get_serial(context.get());
    }

    static FontKey KeyFor(const FontSpec& font) {
        FontKey key;
        key.family = FamilyFor(font.face);
        key.pixels = PixelSize(font.size_points);
        key.weight = font.weight <= 0 ? 400 : std::clamp(font.weight, 100, 1000);
        key.italic = font.italic;
        key.underline = font.underline;
        key.strikethrough = font.strikethrough;
        return key;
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
            last_description.reset(pango_font_description_new());
            pango_font_description_set_family(last_description.get(), font.family.c_str());
            pango_font_description_set_absolute_size(last_description.get(),
                                                     font.pixels * PANGO_SCALE);
            pango_font_description_set_weight(last_description.get(),
                                              static_cast<PangoWeight>(font.weight));
            pango_font_description_set_style(last_description.get(),
                                             font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
            last_font = font;
        }
        return last_description.get();
    }

    // A one-line layout of the text (made valid UTF-8) in the font.
    LayoutRef NewLayout(const FontKey& font, std::string_view utf8, int underline_char) {
        LayoutRef layout(pango_layout_new(context.get()), GObjectDeleter{});
        pango_layout_set_font_description(layout.get(), Description(font));
        pango_layout_set_single_paragraph_mode(layout.get(), TRUE);

        std::unique_ptr<gchar, GFreeDeleter> valid(
            g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size())));
        const std::string_view text(valid.get());
        pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));

        std::unique_ptr<PangoAttrList, AttrListDeleter> attributes(pango_attr_list_new());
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

    // The kept layout of the text, or a new one (kept when the text is short enough).
    LayoutRef Layout(const FontSpec& spec, std::string_view utf8, int underline_char) {
        DropStale();
        TextKey key{KeyFor(spec), {}, underline_char};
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
        TextKey key{KeyFor(spec), {}, -1};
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

std::string PangoTextService::FamilyFor(std::string_view face) {
    struct Alias {
        const char* face;
        const char* family;
    };
    static constexpr Alias kAliases[] = {
        {"ms sans serif", "Liberation Sans"},
        {"microsoft sans serif", "Liberation Sans"},
        {"arial", "Liberation Sans"},
        {"tahoma", "Liberation Sans"},
        {"segoe ui", "Liberation Sans"},
        {"helvetica", "Liberation Sans"},
        {"verdana", "DejaVu Sans"},
        {"ms serif", "Liberation Serif"},
        {"times new roman", "Liberation Serif"},
        {"courier new", "Liberation Mono"},
        {"courier", "Liberation Mono"},
    };
    const std::string key = Lower(face);
    for (const Alias& alias : kAliases)
        if (key == alias.face)
            return std::string(alias.family) + ", DejaVu Sans, Sans";
    // Commas would split the face into a family list of the caller's making.
    std::string own;
    for (char c : face)
        if (c != ',')
            own.push_back(c);
    if (own.empty())
        return "Liberation Sans, DejaVu Sans, Sans";
    return own + ", Liberation Sans, DejaVu Sans, Sans";
}

double PangoTextService::PixelSize(double points) {
    if (!std::isfinite(points) || points <= 0)
        points = 8.25;
    return std::clamp(points * 96.0 / 72.0, 1.0, 1000.0);
}

gdi::TextService::Extent PangoTextService::Measure(const FontSpec& font, std::string_view utf8) {
    return impl_->Measure(font, utf8);
}

void PangoTextService::Draw(gdi::BitmapView target, const FontSpec& font, std::string_view utf8,
                            int x, int y, gdi::COLORREF colour, int underline_char) {
    if (target.monochrome || target.width <= 0 || target.height <= 0)
        return;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, target.width);
    if (stride != target.width * 4 ||
        target.pixels.size() !=
            static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height))
        return;
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(target.pixels.data()), CAIRO_FORMAT_RGB24, target.width,
        target.height, stride));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return;
    {
        std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
        cairo_set_source_rgb(cr.get(), (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                             ((colour >> 16) & 0xFF) / 255.0);
        auto layout = impl_->Layout(font, utf8, underline_char);
        cairo_move_to(cr.get(), x, y);
        pango_cairo_show_layout(cr.get(), layout.get());
    }
    cairo_surface_flush(surface.get());
    // Cairo may fill the unused byte; the drawing services compare whole words.
    for (auto& pixel : target.pixels)
        pixel &= 0x00FFFFFF;
}

} // namespace vellumo::gtk

#include "platform/gtk/pango_text_service.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>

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

} // namespace

struct PangoTextService::Impl {
    GObjectPtr<PangoContext> context;

    Impl() {
        context.reset(pango_font_map_create_context(pango_cairo_font_map_get_default()));
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(context.get(), options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(context.get(), 96.0);
    }

    // A one-line layout of the text (made valid UTF-8) in the font.
    GObjectPtr<PangoLayout> Layout(const FontSpec& font, std::string_view utf8,
                                   int underline_char) {
        GObjectPtr<PangoLayout> layout(pango_layout_new(context.get()));
        std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> description(
            pango_font_description_new());
        const std::string family = FamilyFor(font.face);
        pango_font_description_set_family(description.get(), family.c_str());
        pango_font_description_set_absolute_size(description.get(),
                                                 PixelSize(font.size_points) * PANGO_SCALE);
        const int weight = font.weight <= 0 ? 400 : std::clamp(font.weight, 100, 1000);
        pango_font_description_set_weight(description.get(), static_cast<PangoWeight>(weight));
        pango_font_description_set_style(description.get(),
                                         font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_layout_set_font_description(layout.get(), description.get());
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
};

PangoTextService::PangoTextService() : impl_(std::make_unique<Impl>()) {}
PangoTextService::~PangoTextService() = default;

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
    auto layout = impl_->Layout(font, utf8, -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout.get(), &width, &height);
    return {width, height};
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

#pragma once
// Owners of GLib, GObject, Cairo and Pango handles, so that no code of the backend
// releases one by hand.

#include <cairo.h>
#include <glib-object.h>
#include <pango/pango.h>

#include <memory>
#include <utility>

namespace vellumo::gtk {

// One GObject reference. A copy takes a reference of its own.
template <typename T> class GRef {
public:
    GRef() = default;
    // Adopts a reference the caller owns (what a _new function returns).
    explicit GRef(T* p) : p_(p) {}
    GRef(const GRef& o) : p_(o.p_) {
        if (p_)
            g_object_ref(p_);
    }
    GRef& operator=(const GRef& o) {
        if (this != &o)
            GRef(o).swap(*this);
        return *this;
    }
    GRef(GRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    GRef& operator=(GRef&& o) noexcept {
        if (this != &o)
            GRef(std::move(o)).swap(*this);
        return *this;
    }
    ~GRef() { reset(); }

    // Takes a reference of its own on an object it is lent.
    static GRef Borrow(T* p) {
        if (p)
            g_object_ref(p);
        return GRef(p);
    }
    // Sinks a floating reference (a new widget) or takes a new one.
    static GRef Sink(T* p) {
        if (p)
            g_object_ref_sink(p);
        return GRef(p);
    }

    void reset(T* p = nullptr) {
        if (T* old = std::exchange(p_, p))
            g_object_unref(old);
    }
    // Hands the reference over to a callee that takes it.
    T* release() { return std::exchange(p_, nullptr); }
    void swap(GRef& o) noexcept { std::swap(p_, o.p_); }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Releases a plain (non-GObject) handle with its library's own function.
template <auto Release> struct ReleaseWith {
    template <typename T> void operator()(T* p) const {
        if (p)
            Release(p);
    }
};
template <typename T, auto Release> using Owned = std::unique_ptr<T, ReleaseWith<Release>>;

using CairoSurface = Owned<cairo_surface_t, cairo_surface_destroy>;
using CairoContext = Owned<cairo_t, cairo_destroy>;
using CairoPattern = Owned<cairo_pattern_t, cairo_pattern_destroy>;
using CairoFontOptions = Owned<cairo_font_options_t, cairo_font_options_destroy>;
using PangoAttrs = Owned<PangoAttrList, pango_attr_list_unref>;
using PangoFontDesc = Owned<PangoFontDescription, pango_font_description_free>;
using GBytesRef = Owned<GBytes, g_bytes_unref>;
using GErrorRef = Owned<GError, g_error_free>;
using GListRef = Owned<GList, g_list_free>;
using GMainLoopRef = Owned<GMainLoop, g_main_loop_unref>;
using GChars = Owned<gchar, g_free>;

} // namespace vellumo::gtk

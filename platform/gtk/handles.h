#pragma once
// Owners of GLib, GObject, Cairo and Pango handles, main-loop sources and signal
// connections, so that no code of the backend releases one by hand.

#include <cairo.h>
#include <glib-object.h>
#include <pango/pango.h>

#include <memory>
#include <utility>
#include <vector>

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

// One source on the default main loop (a timeout or an idle callback), destroyed when the
// owner goes or is reset, so that its callback never runs for an object that is gone.
// The owner holds the source itself, not its id: an id that GLib has given to another
// source since can never be removed by mistake. A callback that ends its own source
// (returns G_SOURCE_REMOVE) may reset the owner first, so that whatever it calls sees
// nothing scheduled; destroying a source from its own callback is safe.
class Source {
public:
    Source() = default;
    Source(Source&& o) noexcept : source_(std::exchange(o.source_, nullptr)) {}
    Source& operator=(Source&& o) noexcept {
        if (this != &o) {
            reset();
            source_ = std::exchange(o.source_, nullptr);
        }
        return *this;
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source() { reset(); }

    // Each replaces whatever the owner had scheduled. The priorities default to those of
    // g_idle_add, g_timeout_add and g_timeout_add_seconds.
    void Idle(GSourceFunc callback, gpointer data, int priority = G_PRIORITY_DEFAULT_IDLE) {
        Attach(g_idle_source_new(), callback, data, priority);
    }
    void Timeout(guint ms, GSourceFunc callback, gpointer data, int priority = G_PRIORITY_DEFAULT) {
        Attach(g_timeout_source_new(ms), callback, data, priority);
    }
    void TimeoutSeconds(guint seconds, GSourceFunc callback, gpointer data) {
        Attach(g_timeout_source_new_seconds(seconds), callback, data, G_PRIORITY_DEFAULT);
    }

    // Scheduled: attached, and not yet ended by its callback or by reset.
    bool active() const { return source_ && !g_source_is_destroyed(source_); }
    explicit operator bool() const { return active(); }
    // The source, to tell it apart from another one (g_main_current_source).
    GSource* get() const { return source_; }
    void reset() {
        if (GSource* old = std::exchange(source_, nullptr)) {
            g_source_destroy(old);
            g_source_unref(old);
        }
    }

private:
    void Attach(GSource* source, GSourceFunc callback, gpointer data, int priority) {
        reset();
        g_source_set_priority(source, priority);
        g_source_set_callback(source, callback, data, nullptr);
        g_source_attach(source, nullptr);
        source_ = source; // the owner keeps the reference the _new function gave
    }

    GSource* source_ = nullptr;
};

// The signal handlers one object connected, on any number of instances, each
// disconnected when the owner goes or on Disconnect. An instance that was finalised first
// (or disposed, which drops its handlers) is passed over: the owner may outlive what it
// listened to. Not movable: GLib holds the address of each instance's weak pointer.
class Signals {
public:
    Signals() = default;
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;
    ~Signals() { DisconnectAll(); }

    gulong Connect(gpointer instance, const char* signal, GCallback handler, gpointer data) {
        return Add(instance, signal, handler, data, GConnectFlags(0));
    }
    gulong ConnectAfter(gpointer instance, const char* signal, GCallback handler, gpointer data) {
        return Add(instance, signal, handler, data, G_CONNECT_AFTER);
    }
    // The handler takes data as its first argument, whatever the signal passes.
    gulong ConnectSwapped(gpointer instance, const char* signal, GCallback handler, gpointer data) {
        return Add(instance, signal, handler, data, G_CONNECT_SWAPPED);
    }

    // Disconnects what the owner connected to instance (and forgets instances that are
    // gone).
    void Disconnect(gpointer instance) {
        std::erase_if(watched_, [instance](const std::unique_ptr<Watched>& w) {
            return !w->instance || w->instance == instance;
        });
    }
    void DisconnectAll() { watched_.clear(); }

private:
    struct Watched {
        explicit Watched(GObject* object) : instance(object) {
            g_object_add_weak_pointer(instance, reinterpret_cast<gpointer*>(&instance));
        }
        Watched(const Watched&) = delete;
        Watched& operator=(const Watched&) = delete;
        ~Watched() { Disconnect(); }
        void Disconnect() {
            if (!instance)
                return; // finalised, and its handlers with it
            for (gulong id : handlers)
                if (g_signal_handler_is_connected(instance, id))
                    g_signal_handler_disconnect(instance, id);
            handlers.clear();
            g_object_remove_weak_pointer(instance, reinterpret_cast<gpointer*>(&instance));
            instance = nullptr;
        }
        GObject* instance; // weak: null once the instance is finalised
        std::vector<gulong> handlers;
    };

    gulong Add(gpointer instance, const char* signal, GCallback handler, gpointer data,
               GConnectFlags flags) {
        if (!instance)
            return 0;
        const gulong id = g_signal_connect_data(instance, signal, handler, data, nullptr, flags);
        if (id == 0)
            return 0; // no such signal: GLib has said so
        Watched* watched = nullptr;
        for (const auto& w : watched_)
            if (w->instance == instance)
                watched = w.get();
        if (!watched)
            watched = watched_.emplace_back(std::make_unique<Watched>(G_OBJECT(instance))).get();
        watched->handlers.push_back(id);
        return id;
    }

    std::vector<std::unique_ptr<Watched>> watched_;
};

} // namespace vellumo::gtk

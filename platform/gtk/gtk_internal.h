#pragma once
// Pieces shared by the window system, its windows and the browser; not an interface.

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/units.h"
#include "platform/gtk/gtk_window_system.h"
#include "platform/gtk/handles.h"
#include "platform/gtk/picture_pixbuf.h"
#include "platform/gtk/probe.h"
#include "platform/gtk/screen_units.h"
#include "platform/picture.h"
#include "platform/resource/package.h"
#include "platform/ui.h"

// The engine's types that the windows pass along; only the web files see the engine's
// headers (engine_functions.h).
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace vellumo::gtk {

class GtkWindowImpl;
class DesktopStyle;

// The engine's switch for its GPU buffer sharing, which pages drawn on the CPU never use.
inline constexpr char kNoDmabufSwitch[] = "WEBKIT_DISABLE_DMABUF_RENDERER";

struct GtkWindowSystem::State {
    std::string executable;
    std::string map_path; // the file whose package is read
    std::string directory;
    std::string base_name;
    mutable std::unique_ptr<BookImage> book;
    mutable std::optional<std::string> book_error;
    bool served_any = false; // the res: handler has answered from the book

    bool quitting = false;
    bool running = false;
    int exit_status = 0;                 // the program's, once the main loop has ended
    std::vector<GMainLoop*> modal_loops; // innermost last
    std::vector<GtkWindowImpl*> windows; // every live window
    GRef<WebKitWebContext> web_context;
    // The window system set the engine's switch below for the context's making.
    bool unset_no_dmabuf = false;
    bool engine_started = false; // its libraries are loading, or loaded
    Probe probe;
    GRef<GtkCssProvider> css;
    std::unique_ptr<DesktopStyle> desktop_style; // followed from the start

    const ResourcePackage& package() const;
    WebKitWebContext* context();
    GtkWindow* active_window() const;
    // Gives widget the style class of the program's own small style sheet.
    void style(GtkWidget* widget, const char* css_class);
};

GdkRGBA RgbaFromOle(std::uint32_t ole);
void SetSourceOle(cairo_t* cr, std::uint32_t ole);
// The picture's image for device_scale (Picture::ImageFor), premultiplied as cairo takes
// it.
CairoSurface SurfaceFromPicture(const Picture& picture, int device_scale = 1);
// A GtkFixed that asks nothing of its parent's size, so that children beyond its edges
// neither grow the window nor keep it from shrinking.
GtkWidget* NewFreeFixed();
// Decoration (a separator, an empty status bar, an image without a name): screen readers
// are not shown it among the children of a free-sized fixed container. Mark it before it
// goes into one.
void SetDecoration(GtkWidget* widget, bool decoration);
// A drawing area that is decoration.
GtkWidget* NewDecorationArea();

// Larger than any screen, small enough for X11's 16-bit geometry.
inline bool SaneSize(ui::Twips v) {
    return std::isfinite(v) && v >= 0 && v <= MaxScreenTwips();
}
inline bool SanePos(ui::Twips v) {
    return std::isfinite(v) && std::fabs(v) <= MaxScreenTwips();
}

// What every placed control shares: its widget in a fixed container, its box in twips as
// last set (reads return what was set, not a rounded pixel value), and the handlers it
// connects.
template <typename Interface> class Placed : public Interface {
public:
    Placed(GtkFixed* parent, GtkWidget* widget, ui::Rect rect)
        : parent_(parent), widget_(widget), rect_(rect) {
        gtk_fixed_put(parent_, widget_, ScreenPixels(rect_.left), ScreenPixels(rect_.top));
        ApplySize();
        gtk_widget_show(widget_);
    }
    Placed(const Placed&) = delete;
    Placed& operator=(const Placed&) = delete;

    bool SetVisible(bool visible) override {
        gtk_widget_set_visible(widget_, visible);
        return true;
    }
    bool Visible() const override { return gtk_widget_get_visible(widget_); }
    ui::Twips Left() const override { return rect_.left; }
    ui::Twips Top() const override { return rect_.top; }
    ui::Twips Width() const override { return rect_.width; }
    ui::Twips Height() const override { return rect_.height; }
    bool SetLeft(ui::Twips left) override {
        if (!SanePos(left))
            return false;
        rect_.left = left;
        Move();
        return true;
    }
    bool SetTop(ui::Twips top) override {
        if (!SanePos(top))
            return false;
        rect_.top = top;
        Move();
        return true;
    }
    bool SetWidth(ui::Twips width) override {
        if (!SaneSize(width))
            return false;
        rect_.width = width;
        ApplySize();
        return true;
    }
    bool SetHeight(ui::Twips height) override {
        if (!SaneSize(height))
            return false;
        rect_.height = height;
        ApplySize();
        return true;
    }

    GtkWidget* widget() const { return widget_; }

protected:
    void Move() {
        gtk_fixed_move(parent_, widget_, ScreenPixels(rect_.left), ScreenPixels(rect_.top));
    }
    virtual void ApplySize() {
        gtk_widget_set_size_request(widget_, ScreenPixels(rect_.width), ScreenPixels(rect_.height));
        gtk_widget_queue_draw(widget_);
    }

    GtkFixed* parent_;
    GtkWidget* widget_;
    ui::Rect rect_;
    Signals signals_;
};

// Starts loading the engine's libraries on a thread, once; the context waits for them.
void StartEngine(GtkWindowSystem::State& state);
// Runs script in view's page and hands its value to done as a number (0 when it is not
// one); nothing when the script fails or is cancelled, as whoever asked may be gone then.
void EvaluateNumber(WebKitWebView* view, const char* script, GCancellable* cancel,
                    void (*done)(double value, gpointer data), gpointer data);
// A web view on the program's web context, made with it on first use.
GRef<GtkWidget> MakeWebView(GtkWindowSystem::State& state);
// Whether widget is a web view that MakeWebView made; answered without the engine, which
// may not be loaded yet.
bool IsWebView(GtkWidget* widget);

// Builds the browser control into container (an overlay with the view and a find bar).
std::unique_ptr<ui::Browser> MakeBrowser(GtkWindowSystem::State& state, GtkFixed* container,
                                         ui::Rect rect);

std::unique_ptr<ui::Window> MakeWindow(GtkWindowSystem::State& state, const std::string& name,
                                       const ui::WindowSpec& spec, ui::WindowEvents& events);
// Whether the window whose widget is toplevel is laid out for its present size (true
// for a widget of no window of ours).
bool WindowLaidOut(GtkWindowSystem::State& state, GtkWidget* toplevel);
// The live window created under name, or null.
ui::Window* FindWindow(GtkWindowSystem::State& state, const std::string& name);
// Hands a chord to the shortcuts of the window whose widget is toplevel; true when used.
bool DeliverChord(GtkWindowSystem::State& state, GtkWidget* toplevel, const ui::KeyChord& chord);
// Hides every window at once, without running their handlers.
void HideAllWindows(GtkWindowSystem::State& state);
// Ends the main loop and every modal one, the windows hidden; once.
void QuitAll(GtkWindowSystem::State& state);
// A message box in the program's way, over the active window.
void ShowMessage(GtkWindowSystem::State& state, const std::string& text, const std::string& title,
                 ui::MessageIcon icon);
// The engine cannot start: says why, then ends the program.
void EngineFailed(GtkWindowSystem::State& state, const std::string& problem);

} // namespace vellumo::gtk

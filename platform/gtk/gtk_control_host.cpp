#include "platform/gtk/gtk_control_host.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace vellumo::gtk {

namespace {

constexpr float kTwipsPerPixel = 15.0f;
// Where the pointer reads while it is not over our top-level window: far enough that
// no control's rectangle contains it, small enough that twips products stay finite.
constexpr std::int32_t kFarAway = -1000000;

template <class T> struct GObjectUnref {
    void operator()(T* object) const {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct CairoSurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy>;

struct CairoPatternDestroy {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using CairoPatternPtr = std::unique_ptr<cairo_pattern_t, CairoPatternDestroy>;

// A hidden picture box: nothing is shown, so it only keeps its image.
using PictureBoxImpl = RetainedPictureBox;

class GlibTimer final : public Timer {
public:
    GlibTimer() = default;
    ~GlibTimer() override { Stop(); }
    GlibTimer(const GlibTimer&) = delete;
    GlibTimer& operator=(const GlibTimer&) = delete;

    void SetInterval(int milliseconds) override {
        if (milliseconds < 0) {
            throw Error(ErrorCode::InvalidValue, "a timer interval cannot be negative");
        }
        interval_ = milliseconds;
        Restart();
    }
    int Interval() const override { return interval_; }
    void SetEnabled(bool enabled) override {
        if (enabled == enabled_) {
            return;
        }
        enabled_ = enabled;
        Restart();
    }
    bool Enabled() const override { return enabled_; }
    void OnTick(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    // An interval of 0 keeps the timer silent, as a stopped one.
    void Restart() {
        Stop();
        if (enabled_ && interval_ > 0) {
            source_ = g_timeout_add(static_cast<guint>(interval_), &GlibTimer::Tick, this);
        }
    }
    void Stop() {
        if (source_ != 0) {
            g_source_remove(source_);
            source_ = 0;
        }
    }
    static gboolean Tick(gpointer data) {
        auto* self = static_cast<GlibTimer*>(data);
        const guint me = self->source_;
        if (self->handler_) {
            self->handler_();
        }
        // The handler may have stopped or restarted the timer; then this source is gone.
        return self->source_ == me ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }

    int interval_ = 0;
    bool enabled_ = false;
    guint source_ = 0;
    std::function<void()> handler_;
};

// Every live host's widget, so that ScreenToClient can tell a window of ours.
std::set<GtkWidget*>& LiveWidgets() {
    static std::set<GtkWidget*> widgets;
    return widgets;
}

class HostImpl;

class UserControlImpl final : public RetainedUserControl {
public:
    UserControlImpl(HostImpl& host, int width, int height, FontRef font)
        : RetainedUserControl(width, height, std::move(font)), host_(host) {}

    void Refresh() override;
    std::intptr_t hWnd() const override;

    void SetEnabled(bool enabled) override;
    void SetMousePointer(std::int16_t pointer) override;
    void SetMouseIcon(PictureRef icon) override;

    // The alpha of what is shown, or null when the whole image shows.
    cairo_surface_t* ShapeMask();

protected:
    void Changed() override;
    void ShapeChanged() override;
    void Resized() override;

private:
    HostImpl& host_;
    CairoSurfacePtr shape_;
};

class HostImpl final : public GtkControlHost, public ContainerServices {
public:
    HostImpl(GtkFixed* container, float left_twips, float top_twips, float width_twips,
             float height_twips)
        : ambient_font_(MakeFont()), user_control_(*this, PixelsFromTwips(width_twips),
                                                   PixelsFromTwips(height_twips), ambient_font_),
          left_(left_twips), top_(top_twips) {
        if (container == nullptr) {
            throw Error(ErrorCode::InvalidValue, "a control host needs a container");
        }
        widget_ = gtk_drawing_area_new();
        g_object_ref_sink(widget_);
        LiveWidgets().insert(widget_);
        gtk_widget_set_can_focus(widget_, TRUE);
        // Visibility is the container's Visible property alone; a show_all of the window
        // must not bring back a hidden button.
        gtk_widget_set_no_show_all(widget_, TRUE);
        gtk_widget_add_events(widget_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                           GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK |
                                           GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK |
                                           GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
        gtk_widget_set_size_request(widget_, user_control_.image().width(),
                                    user_control_.image().height());
        g_signal_connect(widget_, "draw", G_CALLBACK(&HostImpl::OnDraw), this);
        g_signal_connect(widget_, "button-press-event", G_CALLBACK(&HostImpl::OnButtonPress), this);
        g_signal_connect(widget_, "button-release-event", G_CALLBACK(&HostImpl::OnButtonRelease),
                         this);
        g_signal_connect(widget_, "motion-notify-event", G_CALLBACK(&HostImpl::OnMotion), this);
        g_signal_connect(widget_, "key-press-event", G_CALLBACK(&HostImpl::OnKeyPress), this);
        g_signal_connect(widget_, "key-release-event", G_CALLBACK(&HostImpl::OnKeyRelease), this);
        g_signal_connect(widget_, "focus-in-event", G_CALLBACK(&HostImpl::OnFocusIn), this);
        g_signal_connect(widget_, "focus-out-event", G_CALLBACK(&HostImpl::OnFocusOut), this);
        g_signal_connect(widget_, "realize", G_CALLBACK(&HostImpl::OnRealize), this);
        g_signal_connect(widget_, "hierarchy-changed", G_CALLBACK(&HostImpl::OnHierarchyChanged),
                         this);
        g_signal_connect(widget_, "destroy", G_CALLBACK(&HostImpl::OnDestroy), this);

        container_ = container;
        g_object_add_weak_pointer(G_OBJECT(container_), reinterpret_cast<gpointer*>(&container_));
        gtk_fixed_put(container_, widget_, TwipsToPixels(left_), TwipsToPixels(top_));
        gtk_widget_show(widget_);
        AttachToplevel();
    }

    ~HostImpl() override {
        timers_.clear();
        DetachToplevel();
        if (container_ != nullptr) {
            g_object_remove_weak_pointer(G_OBJECT(container_),
                                         reinterpret_cast<gpointer*>(&container_));
        }
        LiveWidgets().erase(widget_);
        g_signal_handlers_disconnect_by_data(widget_, this);
        if (!destroyed_) {
            gtk_widget_destroy(widget_);
        }
        g_object_unref(widget_);
    }

    HostImpl(const HostImpl&) = delete;
    HostImpl& operator=(const HostImpl&) = delete;

    // GtkControlHost
    GtkWidget* widget() override { return widget_; }
    void SetAmbientDisplayAsDefault(bool display_as_default) override {
        if (display_as_default == display_as_default_) {
            return;
        }
        display_as_default_ = display_as_default;
        if (sink_ != nullptr) {
            sink_->OnAmbientChanged("DisplayAsDefault");
        }
    }
    void OnPropertyChanged(std::function<void(std::string_view)> hook) override {
        property_changed_ = std::move(hook);
    }

    // ControlHost
    UserControlSurface& UserControl() override { return user_control_; }
    ContainerServices& Container() override { return *this; }
    PictureBoxSurface& AddPictureBox(const std::string&, float width_twips, float height_twips,
                                     bool auto_size) override {
        boxes_.push_back(std::make_unique<PictureBoxImpl>(
            PixelsFromTwips(width_twips), PixelsFromTwips(height_twips), auto_size, ambient_font_));
        return *boxes_.back();
    }
    Timer& AddTimer(const std::string&) override {
        timers_.push_back(std::make_unique<GlibTimer>());
        return *timers_.back();
    }
    void SetNotifications(ControlNotifications* sink) override { sink_ = sink; }
    bool Visible() const override { return visible_; }
    void SetVisible(bool visible) override {
        visible_ = visible;
        if (!destroyed_) {
            gtk_widget_set_visible(widget_, visible);
        }
    }
    float LeftTwips() const override { return left_; }
    void SetLeftTwips(float twips) override {
        left_ = twips;
        Move();
    }
    float TopTwips() const override { return top_; }
    void SetTopTwips(float twips) override {
        top_ = twips;
        Move();
    }

    // ContainerServices
    FontRef AmbientFont() override { return ambient_font_; }
    bool AmbientUserMode() override { return true; }
    bool AmbientDisplayAsDefault() override { return display_as_default_; }
    void PropertyChanged(std::string_view key) override {
        if (property_changed_) {
            property_changed_(key);
        }
    }
    float TwipsPerPixelX() const override { return kTwipsPerPixel; }
    float TwipsPerPixelY() const override { return kTwipsPerPixel; }
    // "Screen" points of this container are the pointer's position in our own widget's
    // window, so the exit poll (GetCursorPos, then ScreenToClient for our hWnd) costs a
    // single pointer query per tick and needs no root-window origins.
    Point GetCursorPos() override {
        if (destroyed_ || toplevel_ == nullptr || !pointer_in_toplevel_ ||
            !gtk_widget_get_realized(widget_)) {
            return {kFarAway, kFarAway};
        }
        GdkWindow* window = gtk_widget_get_window(widget_);
        GdkDevice* pointer = PointerDevice(window);
        if (pointer == nullptr) {
            return {kFarAway, kFarAway};
        }
        double x = 0;
        double y = 0;
        gdk_window_get_device_position_double(window, pointer, &x, &y, nullptr);
        return {static_cast<std::int32_t>(std::floor(x)), static_cast<std::int32_t>(std::floor(y))};
    }
    Point ScreenToClient(std::intptr_t hwnd, Point screen) override {
        if (screen.x == kFarAway && screen.y == kFarAway) {
            return screen;
        }
        auto* target = reinterpret_cast<GtkWidget*>(hwnd);
        if (target == widget_) {
            return screen;
        }
        if (destroyed_ || LiveWidgets().count(target) == 0 || !gtk_widget_get_realized(target) ||
            !gtk_widget_get_realized(widget_)) {
            return {kFarAway, kFarAway};
        }
        // Another host's window: through the root window, which both share.
        gint ox = 0;
        gint oy = 0;
        gint tx = 0;
        gint ty = 0;
        gdk_window_get_origin(gtk_widget_get_window(widget_), &ox, &oy);
        gdk_window_get_origin(gtk_widget_get_window(target), &tx, &ty);
        return {screen.x + ox - tx, screen.y + oy - ty};
    }
    void OLEDrag() override {} // no drag source on this platform yet

    // For the surface.
    void QueueDraw() {
        if (widget_ != nullptr && !destroyed_) {
            gtk_widget_queue_draw(widget_);
        }
    }
    void SizeChanged() {
        if (!destroyed_) {
            gtk_widget_set_size_request(widget_, user_control_.image().width(),
                                        user_control_.image().height());
            gtk_widget_queue_draw(widget_);
        }
        if (sink_ != nullptr) {
            sink_->OnResize();
        }
    }
    void SetSensitive(bool sensitive) {
        if (!destroyed_) {
            gtk_widget_set_sensitive(widget_, sensitive);
        }
    }
    void ApplyCursor() {
        if (destroyed_ || !gtk_widget_get_realized(widget_)) {
            return;
        }
        GdkWindow* window = gtk_widget_get_window(widget_);
        GdkDisplay* display = gdk_window_get_display(window);
        GObjectPtr<GdkCursor> cursor;
        const std::int16_t pointer = user_control_.MousePointer();
        if (pointer == 99) {
            cursor = CursorFromPicture(display, user_control_.MouseIcon());
        } else if (const char* name = CursorNameForPointer(pointer)) {
            cursor.reset(gdk_cursor_new_from_name(display, name));
        }
        gdk_window_set_cursor(window, cursor.get()); // null: the parent's cursor
    }
    GtkWidget* raw_widget() const { return widget_; }

private:
    int TwipsToPixels(float twips) const {
        return RoundHalfEven(static_cast<double>(twips) / kTwipsPerPixel);
    }
    void Move() {
        if (!destroyed_ && container_ != nullptr &&
            gtk_widget_get_parent(widget_) == GTK_WIDGET(container_)) {
            gtk_fixed_move(container_, widget_, TwipsToPixels(left_), TwipsToPixels(top_));
        }
    }

    static GdkDevice* PointerDevice(GdkWindow* window) {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
        return seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    }

    static GObjectPtr<GdkCursor> CursorFromPicture(GdkDisplay* display, const PictureRef& icon) {
        if (!icon || icon->Handle() == 0) {
            return nullptr;
        }
        const int w = icon->pixel_width();
        const int h = icon->pixel_height();
        GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h));
        if (!pixbuf) {
            return nullptr;
        }
        guchar* rows = gdk_pixbuf_get_pixels(pixbuf.get());
        const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
        const auto argb = icon->argb();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = argb[static_cast<std::size_t>(y) * w + x];
                guchar* out = rows + static_cast<std::ptrdiff_t>(y) * stride + x * 4;
                out[0] = static_cast<guchar>(p >> 16);
                out[1] = static_cast<guchar>(p >> 8);
                out[2] = static_cast<guchar>(p);
                out[3] = static_cast<guchar>(p >> 24);
            }
        }
        // Icons point with their centre, bitmaps with their top-left corner.
        const int hx = icon->kind() == PictureKind::Icon ? w / 2 : 0;
        const int hy = icon->kind() == PictureKind::Icon ? h / 2 : 0;
        return GObjectPtr<GdkCursor>(gdk_cursor_new_from_pixbuf(display, pixbuf.get(), hx, hy));
    }

    // The top-level window tells us when the pointer leaves it altogether and carries
    // the access keys of every control in it.
    void AttachToplevel() {
        if (destroyed_) {
            return;
        }
        GtkWidget* top = gtk_widget_get_toplevel(widget_);
        if (top == nullptr || !gtk_widget_is_toplevel(top) || !GTK_IS_WINDOW(top)) {
            top = nullptr;
        }
        if (top == toplevel_) {
            return;
        }
        DetachToplevel();
        if (top == nullptr) {
            return;
        }
        toplevel_ = top;
        g_object_add_weak_pointer(G_OBJECT(toplevel_), reinterpret_cast<gpointer*>(&toplevel_));
        gtk_widget_add_events(toplevel_,
                              GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK);
        toplevel_handlers_[0] = g_signal_connect(toplevel_, "key-press-event",
                                                 G_CALLBACK(&HostImpl::OnToplevelKey), this);
        toplevel_handlers_[1] = g_signal_connect(toplevel_, "enter-notify-event",
                                                 G_CALLBACK(&HostImpl::OnToplevelCrossing), this);
        toplevel_handlers_[2] = g_signal_connect(toplevel_, "leave-notify-event",
                                                 G_CALLBACK(&HostImpl::OnToplevelCrossing), this);
        pointer_in_toplevel_ = true; // the query itself tells where the pointer is
    }
    void DetachToplevel() {
        if (toplevel_ == nullptr) {
            return;
        }
        for (gulong& id : toplevel_handlers_) {
            if (id != 0) {
                g_signal_handler_disconnect(toplevel_, id);
                id = 0;
            }
        }
        g_object_remove_weak_pointer(G_OBJECT(toplevel_), reinterpret_cast<gpointer*>(&toplevel_));
        toplevel_ = nullptr;
    }

    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
        auto* self = static_cast<HostImpl*>(data);
        const RetainedImage& image = self->user_control_.image();
        if (image.width() == 0 || image.height() == 0) {
            return TRUE;
        }
        const gdi::BitmapView view = image.view();
        if (view.monochrome || view.width < image.width() || view.height < image.height()) {
            return TRUE;
        }
        CairoSurfacePtr surface(cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(view.pixels.data()), CAIRO_FORMAT_RGB24, image.width(),
            image.height(), view.width * 4));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
            return TRUE;
        }
        // Nearest-neighbour keeps the pixel art crisp when GTK scales for HiDPI.
        cairo_set_source_surface(cr, surface.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        if (cairo_surface_t* shape = self->user_control_.ShapeMask()) {
            CairoPatternPtr mask(cairo_pattern_create_for_surface(shape));
            cairo_pattern_set_filter(mask.get(), CAIRO_FILTER_NEAREST);
            cairo_mask(cr, mask.get());
        } else {
            cairo_paint(cr);
        }
        return TRUE;
    }

    static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<HostImpl*>(data);
        if (event->type != GDK_BUTTON_PRESS) {
            return TRUE; // the extra double- and triple-click events
        }
        if (gtk_widget_get_can_focus(widget) && !gtk_widget_has_focus(widget)) {
            gtk_widget_grab_focus(widget);
        }
        std::int16_t button = ButtonFromGdkButton(event->button);
        if (button == 0) {
            return FALSE;
        }
        if (button == 1) {
            self->left_pressed_ = true;
        }
        std::int16_t shift = ShiftFromState(static_cast<GdkModifierType>(event->state));
        float x = static_cast<float>(event->x);
        float y = static_cast<float>(event->y);
        if (self->sink_ != nullptr) {
            self->sink_->OnMouseDown(button, shift, x, y);
        }
        return TRUE;
    }

    static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<HostImpl*>(data);
        std::int16_t button = ButtonFromGdkButton(event->button);
        if (button == 0) {
            return FALSE;
        }
        const bool was_left_press = button == 1 && self->left_pressed_;
        if (button == 1) {
            self->left_pressed_ = false;
        }
        std::int16_t shift = ShiftFromState(static_cast<GdkModifierType>(event->state));
        float x = static_cast<float>(event->x);
        float y = static_cast<float>(event->y);
        const RetainedImage& image = self->user_control_.image();
        const bool over =
            event->x >= 0 && event->y >= 0 && event->x < image.width() && event->y < image.height();
        if (self->sink_ != nullptr) {
            self->sink_->OnMouseUp(button, shift, x, y);
        }
        // A click is a left press and release both on the control.
        if (was_left_press && over && self->sink_ != nullptr) {
            self->sink_->OnClick();
        }
        return TRUE;
    }

    static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
        auto* self = static_cast<HostImpl*>(data);
        std::int16_t button = ButtonsFromState(static_cast<GdkModifierType>(event->state));
        std::int16_t shift = ShiftFromState(static_cast<GdkModifierType>(event->state));
        float x = static_cast<float>(event->x);
        float y = static_cast<float>(event->y);
        if (self->sink_ != nullptr) {
            self->sink_->OnMouseMove(button, shift, x, y);
        }
        return TRUE;
    }

    static guint UnshiftedKeyval(GdkEventKey* event) {
        guint keyval = event->keyval;
        GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
        guint plain = 0;
        if (keymap != nullptr &&
            gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                                static_cast<GdkModifierType>(0), event->group,
                                                &plain, nullptr, nullptr, nullptr) &&
            plain != 0) {
            // Keep keypad and other keys whose meaning depends on the lock state.
            if (KeyCodeFromKeyval(plain) != 0 &&
                !(keyval >= GDK_KEY_KP_Space && keyval <= GDK_KEY_KP_9)) {
                keyval = plain;
            }
        }
        return keyval;
    }

    // Tab moves the focus on; Alt combinations belong to the window's access keys.
    static bool KeyStaysWithWindow(GdkEventKey* event) {
        return event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab ||
               event->keyval == GDK_KEY_KP_Tab || (event->state & GDK_MOD1_MASK) != 0;
    }

    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
        auto* self = static_cast<HostImpl*>(data);
        std::int16_t code = KeyCodeFromKeyval(UnshiftedKeyval(event));
        std::int16_t shift = ShiftFromState(static_cast<GdkModifierType>(event->state));
        if (self->sink_ != nullptr && code != 0) {
            self->sink_->OnKeyDown(code, shift);
        }
        std::int16_t ascii =
            KeyAsciiFromKeyval(event->keyval, static_cast<GdkModifierType>(event->state));
        if (self->sink_ != nullptr && ascii != 0) {
            self->sink_->OnKeyPress(ascii);
        }
        return KeyStaysWithWindow(event) ? FALSE : TRUE;
    }

    static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data) {
        auto* self = static_cast<HostImpl*>(data);
        std::int16_t code = KeyCodeFromKeyval(UnshiftedKeyval(event));
        std::int16_t shift = ShiftFromState(static_cast<GdkModifierType>(event->state));
        if (self->sink_ != nullptr && code != 0) {
            self->sink_->OnKeyUp(code, shift);
        }
        return KeyStaysWithWindow(event) ? FALSE : TRUE;
    }

    static gboolean OnToplevelKey(GtkWidget*, GdkEventKey* event, gpointer data) {
        auto* self = static_cast<HostImpl*>(data);
        const auto state = static_cast<GdkModifierType>(event->state);
        if ((state & GDK_MOD1_MASK) == 0 || (state & GDK_CONTROL_MASK) != 0) {
            return FALSE;
        }
        if (self->destroyed_ || !gtk_widget_is_sensitive(self->widget_) ||
            !gtk_widget_get_mapped(self->widget_)) {
            return FALSE;
        }
        const guint32 ch = gdk_keyval_to_unicode(UnshiftedKeyval(event));
        const std::string& keys = self->user_control_.access_keys();
        if (ch == 0 || !MatchesAccessKey(keys, ch)) {
            return FALSE;
        }
        if (self->sink_ != nullptr) {
            self->sink_->OnAccessKeyPress(static_cast<std::int16_t>(ch < 0x8000 ? ch : 0));
        }
        return TRUE;
    }

    static gboolean OnToplevelCrossing(GtkWidget*, GdkEventCrossing* event, gpointer data) {
        auto* self = static_cast<HostImpl*>(data);
        if (event->type == GDK_ENTER_NOTIFY) {
            self->pointer_in_toplevel_ = true;
        } else if (event->detail != GDK_NOTIFY_INFERIOR) {
            // Into one of our own child windows is not away from the window.
            self->pointer_in_toplevel_ = false;
        }
        return FALSE;
    }

    static gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
        auto* self = static_cast<HostImpl*>(data);
        if (self->sink_ != nullptr) {
            self->sink_->OnGotFocus();
        }
        return FALSE;
    }
    static gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer data) {
        auto* self = static_cast<HostImpl*>(data);
        self->left_pressed_ = false;
        if (self->sink_ != nullptr) {
            self->sink_->OnLostFocus();
        }
        return FALSE;
    }
    static void OnRealize(GtkWidget*, gpointer data) {
        static_cast<HostImpl*>(data)->ApplyCursor();
    }
    static void OnHierarchyChanged(GtkWidget*, GtkWidget*, gpointer data) {
        static_cast<HostImpl*>(data)->AttachToplevel();
    }
    static void OnDestroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<HostImpl*>(data);
        self->DetachToplevel();
        self->destroyed_ = true;
    }

    FontRef ambient_font_;
    UserControlImpl user_control_;
    std::vector<std::unique_ptr<PictureBoxImpl>> boxes_;
    std::vector<std::unique_ptr<GlibTimer>> timers_;
    ControlNotifications* sink_ = nullptr;
    std::function<void(std::string_view)> property_changed_;
    GtkWidget* widget_ = nullptr;
    GtkFixed* container_ = nullptr;
    GtkWidget* toplevel_ = nullptr;
    gulong toplevel_handlers_[3] = {0, 0, 0};
    bool destroyed_ = false;
    bool visible_ = true;
    bool display_as_default_ = false;
    bool pointer_in_toplevel_ = true;
    bool left_pressed_ = false;
    float left_;
    float top_;
};

void UserControlImpl::Changed() {
    host_.QueueDraw();
}

void UserControlImpl::ShapeChanged() {
    shape_.reset();
    host_.QueueDraw();
}

void UserControlImpl::Resized() {
    shape_.reset(); // the mask is cut to the image's size
    host_.SizeChanged();
}

void UserControlImpl::Refresh() {
    host_.QueueDraw();
}

std::intptr_t UserControlImpl::hWnd() const {
    return reinterpret_cast<std::intptr_t>(host_.raw_widget());
}

void UserControlImpl::SetEnabled(bool enabled) {
    RetainedUserControl::SetEnabled(enabled);
    host_.SetSensitive(enabled);
}

void UserControlImpl::SetMousePointer(std::int16_t pointer) {
    RetainedUserControl::SetMousePointer(pointer);
    host_.ApplyCursor();
}

void UserControlImpl::SetMouseIcon(PictureRef icon) {
    RetainedUserControl::SetMouseIcon(std::move(icon));
    host_.ApplyCursor();
}

cairo_surface_t* UserControlImpl::ShapeMask() {
    if (!Shaped()) {
        return nullptr;
    }
    if (!shape_) {
        const int w = std::max(image_.width(), 1);
        const int h = std::max(image_.height(), 1);
        CairoSurfacePtr shape(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
        if (cairo_surface_status(shape.get()) != CAIRO_STATUS_SUCCESS) {
            return nullptr;
        }
        cairo_surface_flush(shape.get());
        BuildShapeMask(*MaskPicture(), gdi::TranslateOleColor(MaskColor()), w, h,
                       cairo_image_surface_get_stride(shape.get()),
                       cairo_image_surface_get_data(shape.get()));
        cairo_surface_mark_dirty(shape.get());
        shape_ = std::move(shape);
    }
    return shape_.get();
}

} // namespace

std::unique_ptr<GtkControlHost> MakeGtkControlHost(GtkFixed* container, float left_twips,
                                                   float top_twips, float width_twips,
                                                   float height_twips) {
    return std::make_unique<HostImpl>(container, left_twips, top_twips, width_twips, height_twips);
}

std::int16_t KeyCodeFromKeyval(guint keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) {
        return static_cast<std::int16_t>(keyval - GDK_KEY_a + 'A');
    }
    if ((keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) ||
        (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)) {
        return static_cast<std::int16_t>(keyval);
    }
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) {
        return static_cast<std::int16_t>(96 + (keyval - GDK_KEY_KP_0));
    }
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) {
        return static_cast<std::int16_t>(112 + (keyval - GDK_KEY_F1));
    }
    struct Entry {
        guint keyval;
        std::int16_t code;
    };
    static constexpr Entry kTable[] = {
        {GDK_KEY_BackSpace, 8},      {GDK_KEY_Tab, 9},
        {GDK_KEY_ISO_Left_Tab, 9},   {GDK_KEY_Clear, 12},
        {GDK_KEY_Return, 13},        {GDK_KEY_KP_Enter, 13},
        {GDK_KEY_Shift_L, 16},       {GDK_KEY_Shift_R, 16},
        {GDK_KEY_Control_L, 17},     {GDK_KEY_Control_R, 17},
        {GDK_KEY_Alt_L, 18},         {GDK_KEY_Alt_R, 18},
        {GDK_KEY_Pause, 19},         {GDK_KEY_Caps_Lock, 20},
        {GDK_KEY_Escape, 27},        {GDK_KEY_space, 32},
        {GDK_KEY_Page_Up, 33},       {GDK_KEY_Page_Down, 34},
        {GDK_KEY_End, 35},           {GDK_KEY_Home, 36},
        {GDK_KEY_Left, 37},          {GDK_KEY_Up, 38},
        {GDK_KEY_Right, 39},         {GDK_KEY_Down, 40},
        {GDK_KEY_Select, 41},        {GDK_KEY_Print, 42},
        {GDK_KEY_Execute, 43},       {GDK_KEY_Insert, 45},
        {GDK_KEY_Delete, 46},        {GDK_KEY_Help, 47},
        {GDK_KEY_KP_Home, 36},       {GDK_KEY_KP_Left, 37},
        {GDK_KEY_KP_Up, 38},         {GDK_KEY_KP_Right, 39},
        {GDK_KEY_KP_Down, 40},       {GDK_KEY_KP_Page_Up, 33},
        {GDK_KEY_KP_Page_Down, 34},  {GDK_KEY_KP_End, 35},
        {GDK_KEY_KP_Insert, 45},     {GDK_KEY_KP_Delete, 46},
        {GDK_KEY_KP_Multiply, 106},  {GDK_KEY_KP_Add, 107},
        {GDK_KEY_KP_Separator, 108}, {GDK_KEY_KP_Subtract, 109},
        {GDK_KEY_KP_Decimal, 110},   {GDK_KEY_KP_Divide, 111},
        {GDK_KEY_Num_Lock, 144},     {GDK_KEY_Scroll_Lock, 145},
        {GDK_KEY_semicolon, 186},    {GDK_KEY_equal, 187},
        {GDK_KEY_comma, 188},        {GDK_KEY_minus, 189},
        {GDK_KEY_period, 190},       {GDK_KEY_slash, 191},
        {GDK_KEY_grave, 192},        {GDK_KEY_bracketleft, 219},
        {GDK_KEY_backslash, 220},    {GDK_KEY_bracketright, 221},
        {GDK_KEY_apostrophe, 222},
    };
    for (const Entry& e : kTable) {
        if (e.keyval == keyval) {
            return e.code;
        }
    }
    return 0;
}

std::int16_t KeyAsciiFromKeyval(guint keyval, GdkModifierType state) {
    if ((state & GDK_MOD1_MASK) != 0) {
        return 0; // Alt combinations are access keys, not typed characters
    }
    switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        return 13;
    case GDK_KEY_Escape:
        return 27;
    case GDK_KEY_BackSpace:
        return 8;
    case GDK_KEY_Tab:
        return 9;
    default:
        break;
    }
    const guint32 ch = gdk_keyval_to_unicode(keyval);
    if ((state & GDK_CONTROL_MASK) != 0) {
        // Ctrl+letter types the control character of that letter.
        if (ch >= 'a' && ch <= 'z') {
            return static_cast<std::int16_t>(ch - 'a' + 1);
        }
        if (ch >= 'A' && ch <= 'Z') {
            return static_cast<std::int16_t>(ch - 'A' + 1);
        }
        return 0;
    }
    if (ch < 0x20 || ch == 0x7F || ch >= 0x8000) {
        return 0;
    }
    return static_cast<std::int16_t>(ch);
}

std::int16_t ShiftFromState(GdkModifierType state) {
    std::int16_t shift = 0;
    if ((state & GDK_SHIFT_MASK) != 0) {
        shift |= 1;
    }
    if ((state & GDK_CONTROL_MASK) != 0) {
        shift |= 2;
    }
    if ((state & GDK_MOD1_MASK) != 0) {
        shift |= 4;
    }
    return shift;
}

std::int16_t ButtonFromGdkButton(guint button) {
    switch (button) {
    case GDK_BUTTON_PRIMARY:
        return 1;
    case GDK_BUTTON_SECONDARY:
        return 2;
    case GDK_BUTTON_MIDDLE:
        return 4;
    default:
        return 0;
    }
}

std::int16_t ButtonsFromState(GdkModifierType state) {
    std::int16_t buttons = 0;
    if ((state & GDK_BUTTON1_MASK) != 0) {
        buttons |= 1;
    }
    if ((state & GDK_BUTTON3_MASK) != 0) {
        buttons |= 2;
    }
    if ((state & GDK_BUTTON2_MASK) != 0) {
        buttons |= 4;
    }
    return buttons;
}

int PixelsFromTwips(float twips) {
    return vellumo::PixelsFromTwips(twips, kTwipsPerPixel);
}

bool MatchesAccessKey(std::string_view access_keys, guint32 key_char) {
    const guint32 wanted = g_unichar_tolower(key_char);
    const char* p = access_keys.data();
    const char* end = p + access_keys.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            ++p; // a stray byte is no key
            continue;
        }
        if (g_unichar_tolower(c) == wanted) {
            return true;
        }
        p = g_utf8_next_char(p);
    }
    return false;
}

const char* CursorNameForPointer(std::int16_t pointer) {
    switch (pointer) {
    case 1:
        return "default";
    case 2:
        return "crosshair";
    case 3:
        return "text";
    case 4:
        return "default";
    case 5:
        return "all-scroll";
    case 6:
        return "nesw-resize";
    case 7:
        return "ns-resize";
    case 8:
        return "nwse-resize";
    case 9:
        return "ew-resize";
    case 10:
        return "default";
    case 11:
        return "wait";
    case 12:
        return "not-allowed";
    case 13:
        return "progress";
    case 14:
        return "help";
    case 15:
        return "move";
    default:
        return nullptr; // 0 default, 99 custom, unknown codes
    }
}

} // namespace vellumo::gtk

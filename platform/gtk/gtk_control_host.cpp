#include "platform/gtk/gtk_control_host.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "platform/base/units.h"
#include "platform/error.h"
#include "platform/gtk/glib_timer.h"
#include "platform/gtk/gtk_control_dnd.h"
#include "platform/gtk/gtk_control_input.h"
#include "platform/gtk/handles.h"
#include "platform/gtk/picture_pixbuf.h"
#include "platform/gtk/screen_units.h"

// The control's drawing area, and its accessible: a push button with one action, "click",
// that runs what a click runs. The caption is drawn, so the name is given by the host.
extern "C" {
typedef struct {
    GtkDrawingArea parent;
} VellumoControlArea;
typedef struct {
    GtkDrawingAreaClass parent_class;
} VellumoControlAreaClass;
typedef struct {
    GtkWidgetAccessible parent;
} VellumoControlAccessible;
typedef struct {
    GtkWidgetAccessibleClass parent_class;
} VellumoControlAccessibleClass;
}

static void vellumo_control_accessible_action_init(AtkActionIface* iface);
G_DEFINE_TYPE_WITH_CODE(VellumoControlAccessible, vellumo_control_accessible,
                        GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION,
                                              vellumo_control_accessible_action_init))
G_DEFINE_TYPE(VellumoControlArea, vellumo_control_area, GTK_TYPE_DRAWING_AREA)

static const char kHostKey[] = "vellumo-control-host";

static void vellumo_control_accessible_initialize(AtkObject* object, gpointer data) {
    ATK_OBJECT_CLASS(vellumo_control_accessible_parent_class)->initialize(object, data);
    atk_object_set_role(object, ATK_ROLE_PUSH_BUTTON);
}
static void vellumo_control_accessible_class_init(VellumoControlAccessibleClass* klass) {
    ATK_OBJECT_CLASS(klass)->initialize = vellumo_control_accessible_initialize;
}
static void vellumo_control_accessible_init(VellumoControlAccessible*) {}

static gboolean vellumo_control_accessible_do_action(AtkAction* action, gint i);
namespace vellumo::gtk {
bool AccessibleClickOf(GtkWidget* widget);
}
static gint vellumo_control_accessible_n_actions(AtkAction*) {
    return 1;
}
static const gchar* vellumo_control_accessible_action_name(AtkAction*, gint i) {
    return i == 0 ? "click" : nullptr;
}
static const gchar* vellumo_control_accessible_action_description(AtkAction*, gint i) {
    return i == 0 ? "Runs the button's command" : nullptr;
}
static void vellumo_control_accessible_action_init(AtkActionIface* iface) {
    iface->do_action = vellumo_control_accessible_do_action;
    iface->get_n_actions = vellumo_control_accessible_n_actions;
    iface->get_name = vellumo_control_accessible_action_name;
    iface->get_description = vellumo_control_accessible_action_description;
}

static void vellumo_control_area_class_init(VellumoControlAreaClass* klass) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass),
                                         vellumo_control_accessible_get_type());
}
static void vellumo_control_area_init(VellumoControlArea*) {}

namespace vellumo::gtk {

namespace {

// Where the pointer reads while it is not over our top-level window: far enough that
// no control's rectangle contains it, small enough that twips products stay finite.
constexpr std::int32_t kFarAway = -1000000;

// A hidden picture box: nothing is shown, so it only keeps its image.
using PictureBoxImpl = RetainedPictureBox;

// Every live host's widget, so that ScreenToClient can tell a window of ours.
std::set<GtkWidget*>& LiveWidgets() {
    static std::set<GtkWidget*> widgets;
    return widgets;
}

class HostImpl;

// The density a control's images are kept at inside widget (or, before there is one, in
// container): its control pixels at the screen's resolution and the window's scale factor,
// to the next whole device pixel.
int ImageScaleIn(GtkWidget* widget) {
    const int factor = widget != nullptr ? std::max(gtk_widget_get_scale_factor(widget), 1) : 1;
    return DeviceScaleFor(ControlScale() * factor);
}

// The screen pixels a control's extent spans (nearest, halves to even).
int ShownPixels(int control_pixels) {
    return RoundHalfEven(control_pixels * ControlScale());
}

class UserControlImpl final : public RetainedUserControl {
public:
    UserControlImpl(HostImpl& host, int width, int height, FontRef font, int scale)
        : RetainedUserControl(width, height, std::move(font), scale), host_(host) {}

    void Refresh() override;
    std::intptr_t hWnd() const override;

    void SetEnabled(bool enabled) override;
    void SetMousePointer(std::int16_t pointer) override;
    void SetMouseIcon(PictureRef icon) override;

    // The alpha of what is shown, or null when the whole image shows; at the image's
    // density. DropShape forgets it.
    cairo_surface_t* ShapeMask();
    void DropShape() { shape_.reset(); }

protected:
    void Changed() override;
    void ShapeChanged() override;
    void Resized() override;

private:
    HostImpl& host_;
    CairoSurface shape_;
};

class HostImpl final : public GtkControlHost, public ContainerServices {
public:
    HostImpl(GtkFixed* container, float left_twips, float top_twips, float width_twips,
             float height_twips)
        : ambient_font_(MakeFont()), image_scale_(ImageScaleIn(GTK_WIDGET(container))),
          user_control_(*this, PixelsFromTwips(width_twips), PixelsFromTwips(height_twips),
                        ambient_font_, image_scale_),
          left_(left_twips), top_(top_twips) {
        if (container == nullptr) {
            throw Error(ErrorCode::InvalidValue, "a control host needs a container");
        }
        widget_ = GRef<GtkWidget>::Sink(
            GTK_WIDGET(g_object_new(vellumo_control_area_get_type(), nullptr)));
        g_object_set_data(G_OBJECT(widget_.get()), kHostKey, this);
        LiveWidgets().insert(widget_.get());
        gtk_widget_set_can_focus(widget_.get(), TRUE);
        // Visibility is the container's Visible property alone; a show_all of the window
        // must not bring back a hidden button.
        gtk_widget_set_no_show_all(widget_.get(), TRUE);
        RequestSize();
        signals_.Connect(widget_.get(), "draw", G_CALLBACK(&HostImpl::OnDraw), this);
        signals_.ConnectSwapped(
            widget_.get(), "notify::scale-factor",
            G_CALLBACK(+[](gpointer self) { static_cast<HostImpl*>(self)->ScaleChanged(); }), this);
        signals_.Connect(widget_.get(), "realize", G_CALLBACK(&HostImpl::OnRealize), this);
        signals_.Connect(widget_.get(), "destroy", G_CALLBACK(&HostImpl::OnDestroy), this);
        // The focus ring follows the focus.
        for (const char* signal : {"focus-in-event", "focus-out-event"})
            signals_.ConnectSwapped(widget_.get(), signal, G_CALLBACK(+[](gpointer self) {
                                        static_cast<HostImpl*>(self)->QueueDraw();
                                        return gboolean(FALSE);
                                    }),
                                    this);
        input_ = std::make_unique<ControlInput>(widget_.get(), user_control_);
        drag_drop_ = std::make_unique<ControlDragDrop>(widget_.get());

        container_ = container;
        g_object_add_weak_pointer(G_OBJECT(container_), reinterpret_cast<gpointer*>(&container_));
        gtk_fixed_put(container_, widget_.get(), ScreenPixels(left_), ScreenPixels(top_));
        gtk_widget_show(widget_.get());
        // The container may stand in a window of another scale than the screen's first.
        ScaleChanged();
    }

    ~HostImpl() override {
        timers_.clear();
        input_.reset();
        drag_drop_.reset();
        if (container_ != nullptr) {
            g_object_remove_weak_pointer(G_OBJECT(container_),
                                         reinterpret_cast<gpointer*>(&container_));
        }
        LiveWidgets().erase(widget_.get());
        g_object_set_data(G_OBJECT(widget_.get()), kHostKey, nullptr);
        click_idle_.reset();
        signals_.DisconnectAll();
        if (!destroyed_) {
            gtk_widget_destroy(widget_.get());
        }
    }

    HostImpl(const HostImpl&) = delete;
    HostImpl& operator=(const HostImpl&) = delete;

    // GtkControlHost
    GtkWidget* widget() override { return widget_.get(); }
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
    void SetOLEDropMode(std::int32_t mode) override { drag_drop_->SetDropMode(mode); }

    // ControlHost
    UserControlSurface& UserControl() override { return user_control_; }
    ContainerServices& Container() override { return *this; }
    PictureBoxSurface& AddPictureBox(const std::string&, float width_twips, float height_twips,
                                     bool auto_size) override {
        boxes_.push_back(std::make_unique<PictureBoxImpl>(PixelsFromTwips(width_twips),
                                                          PixelsFromTwips(height_twips), auto_size,
                                                          ambient_font_, image_scale_));
        return *boxes_.back();
    }
    Timer& AddTimer(const std::string&) override {
        timers_.push_back(std::make_unique<GlibTimer>());
        return *timers_.back();
    }
    void SetNotifications(ControlNotifications* sink) override {
        sink_ = sink;
        input_->SetSink(sink);
        drag_drop_->SetSink(sink);
    }
    bool Visible() const override { return visible_; }
    void SetVisible(bool visible) override {
        visible_ = visible;
        if (!destroyed_) {
            gtk_widget_set_visible(widget_.get(), visible);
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
    void SetAccessibleName(const std::string& name) override {
        accessible_name_ = name;
        atk_object_set_name(gtk_widget_get_accessible(widget_.get()), name.c_str());
    }
    std::string AccessibleName() const override { return accessible_name_; }
    void SetKeyboardFocusRing(bool on) override {
        focus_ring_ = on;
        QueueDraw();
    }
    bool KeyboardFocusRing() const override { return focus_ring_; }

    // The accessible's click: a click of the control, run from the main loop so that a
    // command that opens a modal window does not hold up the screen reader's call.
    bool AccessibleClick() {
        if (destroyed_ || !gtk_widget_is_sensitive(widget_.get()) ||
            !gtk_widget_get_visible(widget_.get()) || sink_ == nullptr) {
            return false;
        }
        if (!click_idle_) {
            click_idle_.Idle(
                +[](gpointer data) {
                    auto* self = static_cast<HostImpl*>(data);
                    self->click_idle_.reset();
                    if (self->sink_ != nullptr && !self->destroyed_) {
                        self->sink_->OnClick();
                    }
                    return gboolean(G_SOURCE_REMOVE);
                },
                this);
        }
        return true;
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
    // The control's own pixels, those of 96 dpi that its rules are written in, at any
    // screen: the host shows each at the screen's density.
    float TwipsPerPixelX() const override { return static_cast<float>(kTwipsPerPixel); }
    float TwipsPerPixelY() const override { return static_cast<float>(kTwipsPerPixel); }
    // "Screen" points of this container are the pointer's position in our own widget's
    // window, so the exit poll (GetCursorPos, then ScreenToClient for our hWnd) costs a
    // single pointer query per tick and needs no root-window origins.
    Point GetCursorPos() override {
        if (destroyed_ || input_->toplevel() == nullptr || !input_->pointer_in_toplevel() ||
            !gtk_widget_get_realized(widget_.get())) {
            return {kFarAway, kFarAway};
        }
        GdkWindow* window = gtk_widget_get_window(widget_.get());
        GdkDevice* pointer = PointerDevice(window);
        if (pointer == nullptr) {
            return {kFarAway, kFarAway};
        }
        double x = 0;
        double y = 0;
        gdk_window_get_device_position_double(window, pointer, &x, &y, nullptr);
        const double scale = ControlScale();
        return {static_cast<std::int32_t>(std::floor(x / scale)),
                static_cast<std::int32_t>(std::floor(y / scale))};
    }
    Point ScreenToClient(std::intptr_t hwnd, Point screen) override {
        if (screen.x == kFarAway && screen.y == kFarAway) {
            return screen;
        }
        auto* target = reinterpret_cast<GtkWidget*>(hwnd);
        if (target == widget_.get()) {
            return screen;
        }
        if (destroyed_ || LiveWidgets().count(target) == 0 || !gtk_widget_get_realized(target) ||
            !gtk_widget_get_realized(widget_.get())) {
            return {kFarAway, kFarAway};
        }
        // Another host's window: through the root window, which both share.
        gint ox = 0;
        gint oy = 0;
        gint tx = 0;
        gint ty = 0;
        gdk_window_get_origin(gtk_widget_get_window(widget_.get()), &ox, &oy);
        gdk_window_get_origin(gtk_widget_get_window(target), &tx, &ty);
        const double scale = ControlScale();
        return {screen.x + static_cast<std::int32_t>(std::lround((ox - tx) / scale)),
                screen.y + static_cast<std::int32_t>(std::lround((oy - ty) / scale))};
    }
    void OLEDrag() override {
        if (!destroyed_) {
            drag_drop_->StartDrag();
        }
    }

    // For the surface.
    void QueueDraw() {
        if (widget_ && !destroyed_) {
            gtk_widget_queue_draw(widget_.get());
        }
    }
    void SizeChanged() {
        if (!destroyed_) {
            RequestSize();
            gtk_widget_queue_draw(widget_.get());
        }
        if (sink_ != nullptr) {
            sink_->OnResize();
        }
    }
    void SetSensitive(bool sensitive) {
        if (!destroyed_) {
            gtk_widget_set_sensitive(widget_.get(), sensitive);
        }
    }
    void ApplyCursor() {
        if (destroyed_ || !gtk_widget_get_realized(widget_.get())) {
            return;
        }
        GdkWindow* window = gtk_widget_get_window(widget_.get());
        GdkDisplay* display = gdk_window_get_display(window);
        GRef<GdkCursor> cursor;
        const std::int16_t pointer = user_control_.MousePointer();
        if (pointer == 99) {
            cursor = CursorFromPicture(display, user_control_.MouseIcon());
        } else if (const char* name = CursorNameForPointer(pointer)) {
            cursor.reset(gdk_cursor_new_from_name(display, name));
        }
        gdk_window_set_cursor(window, cursor.get()); // null: the parent's cursor
    }
    GtkWidget* raw_widget() const { return widget_.get(); }

private:
    void Move() {
        if (!destroyed_ && container_ != nullptr &&
            gtk_widget_get_parent(widget_.get()) == GTK_WIDGET(container_)) {
            gtk_fixed_move(container_, widget_.get(), ScreenPixels(left_), ScreenPixels(top_));
        }
    }

    void RequestSize() {
        gtk_widget_set_size_request(widget_.get(), ShownPixels(user_control_.image().width()),
                                    ShownPixels(user_control_.image().height()));
    }

    // The window's scale factor changed (another monitor, or the first one known): the
    // images go to the new density, and the control, told its device size changed,
    // draws itself again at it. The picture boxes draw their pictures again themselves.
    void ScaleChanged() {
        if (destroyed_) {
            return;
        }
        const int scale = ImageScaleIn(widget_.get());
        if (scale == image_scale_) {
            return;
        }
        image_scale_ = scale;
        for (auto& box : boxes_) {
            box->SetDeviceScale(scale);
        }
        user_control_.SetDeviceScale(scale);
        user_control_.DropShape();
        QueueDraw();
        if (sink_ != nullptr) {
            sink_->OnResize();
        }
    }

    static GdkDevice* PointerDevice(GdkWindow* window) {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
        return seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    }

    static GRef<GdkCursor> CursorFromPicture(GdkDisplay* display, const PictureRef& icon) {
        if (!icon || icon->Handle() == 0) {
            return {};
        }
        const GRef<GdkPixbuf> pixbuf = PixbufFromPicture(*icon);
        if (!pixbuf) {
            return {};
        }
        const int w = icon->pixel_width();
        const int h = icon->pixel_height();
        // Icons point with their centre, bitmaps with their top-left corner.
        const int hx = icon->kind() == PictureKind::Icon ? w / 2 : 0;
        const int hy = icon->kind() == PictureKind::Icon ? h / 2 : 0;
        return GRef<GdkCursor>(gdk_cursor_new_from_pixbuf(display, pixbuf.get(), hx, hy));
    }

    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
        auto* self = static_cast<HostImpl*>(data);
        const RetainedImage& image = self->user_control_.image();
        if (image.width() == 0 || image.height() == 0) {
            return TRUE;
        }
        const gdi::BitmapView view = image.view();
        const int device_w = image.width() * image.scale();
        const int device_h = image.height() * image.scale();
        if (view.monochrome || view.width < device_w || view.height < device_h) {
            return TRUE;
        }
        CairoSurface surface(cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(view.pixels.data()), CAIRO_FORMAT_RGB24, device_w,
            device_h, view.width * 4));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
            return TRUE;
        }
        // The image covers the size the widget asks for. Its device pixels fall one on one
        // on the window's where the densities agree, and are copied as they are; at a
        // density between two whole ones the image is finer than the window and is
        // reduced smoothly.
        GtkWidget* widget = self->widget_.get();
        const double shown_w = ShownPixels(image.width());
        const double shown_h = ShownPixels(image.height());
        if (shown_w <= 0 || shown_h <= 0) {
            return TRUE;
        }
        const int factor = std::max(gtk_widget_get_scale_factor(widget), 1);
        const bool exact = shown_w * factor == device_w && shown_h * factor == device_h;
        const cairo_filter_t filter = exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD;
        cairo_save(cr);
        cairo_scale(cr, shown_w / device_w, shown_h / device_h);
        cairo_set_source_surface(cr, surface.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), filter);
        if (cairo_surface_t* shape = self->user_control_.ShapeMask()) {
            CairoPattern mask(cairo_pattern_create_for_surface(shape));
            cairo_pattern_set_filter(mask.get(), filter);
            cairo_mask(cr, mask.get());
        } else {
            cairo_paint(cr);
        }
        cairo_restore(cr);
        // Only once the keyboard moves the focus: a click shows no ring.
        if (self->focus_ring_ && gtk_widget_has_visible_focus(self->widget_.get())) {
            // In the control's pixels, as its own focus rectangle would be.
            cairo_scale(cr, shown_w / image.width(), shown_h / image.height());
            // Every other pixel, 3 in from the edges: a crisp dotted rectangle.
            cairo_set_source_rgb(cr, 0, 0, 0);
            const int left = 3, top = 3, right = image.width() - 4, bottom = image.height() - 4;
            for (int x = left; x <= right; x += 2) {
                cairo_rectangle(cr, x, top, 1, 1);
                cairo_rectangle(cr, x, bottom, 1, 1);
            }
            for (int y = top; y <= bottom; y += 2) {
                cairo_rectangle(cr, left, y, 1, 1);
                cairo_rectangle(cr, right, y, 1, 1);
            }
            cairo_fill(cr);
        }
        return TRUE;
    }

    static void OnRealize(GtkWidget*, gpointer data) {
        static_cast<HostImpl*>(data)->ApplyCursor();
    }
    static void OnDestroy(GtkWidget*, gpointer data) {
        static_cast<HostImpl*>(data)->destroyed_ = true;
    }

    FontRef ambient_font_;
    int image_scale_;
    UserControlImpl user_control_;
    std::vector<std::unique_ptr<PictureBoxImpl>> boxes_;
    std::vector<std::unique_ptr<GlibTimer>> timers_;
    ControlNotifications* sink_ = nullptr;
    std::function<void(std::string_view)> property_changed_;
    GRef<GtkWidget> widget_;
    std::unique_ptr<ControlInput> input_;
    std::unique_ptr<ControlDragDrop> drag_drop_;
    GtkFixed* container_ = nullptr;
    bool destroyed_ = false;
    bool visible_ = true;
    bool display_as_default_ = false;
    std::string accessible_name_;
    Source click_idle_;
    bool focus_ring_ = false;
    float left_;
    float top_;
    Signals signals_; // on the widget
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
        const int w = std::max(image_.width(), 1) * image_.scale();
        const int h = std::max(image_.height(), 1) * image_.scale();
        CairoSurface shape(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
        if (cairo_surface_status(shape.get()) != CAIRO_STATUS_SUCCESS) {
            return nullptr;
        }
        cairo_surface_flush(shape.get());
        BuildShapeMask(*MaskPicture(), gdi::TranslateOleColor(MaskColor()), w, h,
                       cairo_image_surface_get_stride(shape.get()),
                       cairo_image_surface_get_data(shape.get()), image_.scale());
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

int PixelsFromTwips(float twips) {
    return std::max(0, vellumo::TwipsToPixels(twips));
}

bool AccessibleClickOf(GtkWidget* widget) {
    auto* host = static_cast<HostImpl*>(g_object_get_data(G_OBJECT(widget), kHostKey));
    return host != nullptr && host->AccessibleClick();
}

} // namespace vellumo::gtk

static gboolean vellumo_control_accessible_do_action(AtkAction* action, gint i) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    return i == 0 && widget != nullptr && vellumo::gtk::AccessibleClickOf(widget);
}

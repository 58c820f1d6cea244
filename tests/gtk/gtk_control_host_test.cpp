// The GTK button host on a real display (an offscreen top-level window): the contract
// every control host keeps (host_contract.h, also run on the in-memory host), then what
// is the GTK host's own: the widget's placement, size, visibility and cursor, and how
// GDK events become notifications. Skips when no display can be opened.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/gdi/gdi.h"
#include "platform/gtk/gtk_control_host.h"
#include "platform/gtk/handles.h"
#include "platform/gtk/screen_units.h"
#include "platform/picture.h"
#include "tests/fakes/host/host_contract.h"
#include "tests/fakes/host/recording_sink.h"

namespace vellumo::gtk {
namespace {

void Pump() {
    while (gtk_events_pending()) {
        gtk_main_iteration_do(FALSE);
    }
}

// A host in an offscreen top-level window: 60 x 30 pixels at (10, 20) of a GtkFixed.
class GtkRig {
public:
    static bool Available() { return gtk_init_check(nullptr, nullptr); }
    GtkRig() {
        window_ = gtk_offscreen_window_new();
        fixed_ = gtk_fixed_new();
        gtk_widget_set_size_request(fixed_, 200, 120);
        gtk_container_add(GTK_CONTAINER(window_), fixed_);
        host_ = MakeGtkControlHost(GTK_FIXED(fixed_), 150, 300, 900, 450);
        gtk_widget_show_all(window_);
        Pump();
    }
    ~GtkRig() {
        host_.reset();
        DestroyWindow();
    }
    GtkRig(const GtkRig&) = delete;
    GtkRig& operator=(const GtkRig&) = delete;

    GtkControlHost& Host() { return *host_; }
    void SetDisplayAsDefault(bool on) { host_->SetAmbientDisplayAsDefault(on); }
    void WatchPropertyChanges(std::function<void(std::string_view)> hook) {
        host_->OnPropertyChanged(std::move(hook));
    }
    // What the window shows at (x, y) of the host's widget, 0x00RRGGBB, over magenta.
    std::uint32_t Shown(int x, int y) {
        GtkWidget* w = host_->widget();
        cairo_surface_t* s =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, gtk_widget_get_allocated_width(w),
                                       gtk_widget_get_allocated_height(w));
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 1, 0, 1);
        cairo_paint(cr);
        gtk_widget_draw(w, cr);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
        const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
        cairo_surface_destroy(s);
        return pixel;
    }
    // The main loop runs the timer, for at most two seconds.
    void RunTimer(Timer&, const std::function<bool()>& done) {
        const gint64 end = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
        while (!done() && g_get_monotonic_time() < end) {
            g_main_context_iteration(nullptr, TRUE);
        }
    }
    // Fifty times the 1 ms interval the contract runs timers at.
    void Idle(Timer&) { RunFor(50); }
    static void RunFor(int milliseconds) {
        const gint64 quiet = g_get_monotonic_time() + milliseconds * 1000;
        while (g_get_monotonic_time() < quiet) {
            g_main_context_iteration(nullptr, FALSE);
        }
    }

    GtkWidget* window() const { return window_; }
    GtkWidget* fixed() const { return fixed_; }
    std::unique_ptr<GtkControlHost>& host() { return host_; }
    void DestroyWindow() {
        if (window_ != nullptr) {
            gtk_widget_destroy(window_);
            window_ = nullptr;
        }
        Pump();
    }

private:
    GtkWidget* window_ = nullptr;
    GtkWidget* fixed_ = nullptr;
    std::unique_ptr<GtkControlHost> host_;
};

} // namespace
} // namespace vellumo::gtk

namespace vellumo::fakes {
INSTANTIATE_TYPED_TEST_SUITE_P(Gtk, HostContract, gtk::GtkRig);
} // namespace vellumo::fakes

namespace vellumo::gtk {
namespace {

// What follows is the GTK host's own: its widget, and GDK events as notifications.
class GtkHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GtkRig::Available()) {
            GTEST_SKIP() << "no display";
        }
        rig_.emplace();
        window_ = rig_->window();
        fixed_ = rig_->fixed();
        host_ = rig_->host().get();
        host_->SetNotifications(&sink_);
    }
    void TearDown() override { rig_.reset(); }

    GdkEvent* NewButtonEvent(GdkEventType type, guint button, double x, double y, guint state) {
        GdkEvent* e = gdk_event_new(type);
        e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(host_->widget())));
        e->button.button = button;
        e->button.x = x;
        e->button.y = y;
        e->button.state = state;
        gdk_event_set_device(
            e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        return e;
    }
    void Send(GtkWidget* target, const char* signal, GdkEvent* e) {
        gboolean handled = FALSE;
        g_signal_emit_by_name(target, signal, e, &handled);
        gdk_event_free(e);
    }
    void Key(GtkWidget* target, const char* signal, guint keyval, guint state) {
        GdkEvent* e = gdk_event_new(std::string(signal) == "key-press-event" ? GDK_KEY_PRESS
                                                                             : GDK_KEY_RELEASE);
        e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(target)));
        e->key.keyval = keyval;
        e->key.state = state;
        e->key.hardware_keycode = 0; // no physical key: the keyval is taken as it is
        Send(target, signal, e);
    }

    fakes::RecordingSink sink_;
    std::optional<GtkRig> rig_;
    GtkWidget* window_ = nullptr;
    GtkWidget* fixed_ = nullptr;
    GtkControlHost* host_ = nullptr;
};

TEST_F(GtkHostTest, PlacesTheWidgetInPixelsOfTheTwipsGiven) {
    int x = -1;
    int y = -1;
    gtk_container_child_get(GTK_CONTAINER(fixed_), host_->widget(), "x", &x, "y", &y, nullptr);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(gtk_widget_get_allocated_width(host_->widget()), 60);
    EXPECT_EQ(gtk_widget_get_allocated_height(host_->widget()), 30);
    EXPECT_EQ(host_->UserControl().ScaleWidth(), 60.0f);
    EXPECT_EQ(host_->UserControl().WidthTwips(), 900.0f);

    host_->SetLeftTwips(337.5f); // 22.5 px: halves go to even
    host_->SetTopTwips(-45);
    gtk_container_child_get(GTK_CONTAINER(fixed_), host_->widget(), "x", &x, "y", &y, nullptr);
    EXPECT_EQ(x, 22);
    EXPECT_EQ(y, -3);
    EXPECT_EQ(host_->LeftTwips(), 337.5f);
}

// The widget asks for the control's new size, in the same whole pixels.
TEST_F(GtkHostTest, ResizeSetsTheWidgetsSizeRequest) {
    host_->UserControl().SetWidthTwips(1136.36f); // 75.76 px -> 76
    int w = 0;
    int h = 0;
    gtk_widget_get_size_request(host_->widget(), &w, &h);
    EXPECT_EQ(w, 76);
    EXPECT_EQ(h, 30);
    host_->UserControl().SetHeightTwips(600);
    gtk_widget_get_size_request(host_->widget(), &w, &h);
    EXPECT_EQ(h, 40);
}

// On a dense screen too (the test runs again with GDK_SCALE=2 and with GDK_DPI_SCALE=2):
// the widget spans the control's pixels at the screen's resolution, the image is kept at
// the window's density, drawn there pixel for pixel (a picture from its sharper
// rendition), and the pointer reads in the control's pixels.
TEST_F(GtkHostTest, ShowsItsImageAtTheScreensDensity) {
    GtkWidget* w = host_->widget();
    const double control = ControlScale();
    const int factor = std::max(gtk_widget_get_scale_factor(w), 1);
    const int density = DeviceScaleFor(control * factor);
    std::cout << "control pixel " << control << " screen pixels, scale factor " << factor
              << ", image at " << density << "\n";
    int rw = 0;
    int rh = 0;
    gtk_widget_get_size_request(w, &rw, &rh);
    EXPECT_EQ(rw, RoundHalfEven(60 * control));
    EXPECT_EQ(rh, RoundHalfEven(30 * control));
    EXPECT_EQ(host_->UserControl().ScaleWidth(), 60.0f) << "the control's own pixels";
    EXPECT_EQ(host_->Container().TwipsPerPixelX(), 15.0f);

    // A picture with a rendition of its own at 2, drawn over the image, and a line.
    std::vector<std::uint32_t> base(4 * 3, 0xFF102030);
    std::vector<std::uint32_t> sharper;
    for (std::uint32_t i = 0; i < 8 * 6; ++i)
        sharper.push_back(0xFF000000 | (0x030201 * i));
    host_->UserControl().SetPicture(std::make_shared<const Picture>(
        Picture(PictureKind::Bitmap, 4, 3, base), PictureRendition{2, sharper}));
    host_->UserControl().SetForeColor(0x000000FF);
    host_->UserControl().Line(0, 10, 59, 10);
    const gdi::HDC dc = host_->UserControl().hDC();
    const gdi::BitmapView image = gdi::GetBitmapPixels(gdi::GetSelectedBitmap(dc));
    ASSERT_EQ(image.scale, density);
    ASSERT_EQ(image.width, 60 * density);
    if (density >= 2) {
        EXPECT_EQ(image.pixels[1] & 0xFFFFFF, 0x030201u) << "the rendition's second pixel";
    }
    Pump();

    // Shown: device pixel for device pixel where the densities agree.
    const int dw = rw * factor;
    const int dh = rh * factor;
    CairoSurface shown(cairo_image_surface_create(CAIRO_FORMAT_RGB24, dw, dh));
    cairo_surface_set_device_scale(shown.get(), factor, factor);
    {
        CairoContext cr(cairo_create(shown.get()));
        gtk_widget_draw(w, cr.get());
    }
    cairo_surface_flush(shown.get());
    const auto* data = cairo_image_surface_get_data(shown.get());
    const int stride = cairo_image_surface_get_stride(shown.get());
    if (density == control * factor) {
        int differing = 0;
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                const std::uint32_t seen =
                    reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
                differing += seen != (image.pixels[static_cast<std::size_t>(y) * image.width +
                                                   static_cast<std::size_t>(x)] &
                                      0xFFFFFF);
            }
        EXPECT_EQ(differing, 0);
    }

    // The pointer at the screen's pixel 25, 9 is at the control's 25 / scale.
    GdkEvent* e = gdk_event_new(GDK_MOTION_NOTIFY);
    e->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
    e->motion.x = 25;
    e->motion.y = 9;
    e->motion.state = 0;
    Send(w, "motion-notify-event", e);
    const std::string wanted = "Move 0 0 " + std::to_string(static_cast<int>(25 / control)) + " " +
                               std::to_string(static_cast<int>(9 / control));
    EXPECT_EQ(sink_.log, std::vector<std::string>{wanted});
}

TEST_F(GtkHostTest, HiddenStaysHiddenThroughShowAll) {
    host_->SetVisible(false);
    gtk_widget_show_all(window_);
    EXPECT_FALSE(gtk_widget_get_visible(host_->widget()));
    EXPECT_FALSE(host_->Visible());
    host_->SetVisible(true);
    EXPECT_TRUE(gtk_widget_get_visible(host_->widget()));
}

TEST_F(GtkHostTest, DisabledSurfaceMakesTheWidgetInsensitive) {
    host_->UserControl().SetEnabled(false);
    EXPECT_FALSE(gtk_widget_is_sensitive(host_->widget()));
    host_->UserControl().SetEnabled(true);
    EXPECT_TRUE(gtk_widget_is_sensitive(host_->widget()));
}

TEST_F(GtkHostTest, DestroyedHostLeavesNoTimerBehind) {
    Timer& timer = host_->AddTimer("Timer1");
    int ticks = 0;
    timer.OnTick([&] { ++ticks; });
    timer.SetInterval(1);
    timer.SetEnabled(true);
    rig_->host().reset();
    host_ = nullptr;
    GtkRig::RunFor(30);
    EXPECT_EQ(ticks, 0);
}

TEST_F(GtkHostTest, PointerButtonsBecomePressReleaseAndClick) {
    GtkWidget* w = host_->widget();
    Send(w, "button-press-event", NewButtonEvent(GDK_BUTTON_PRESS, 1, 5, 6, GDK_SHIFT_MASK));
    Send(w, "button-release-event", NewButtonEvent(GDK_BUTTON_RELEASE, 1, 7, 8, GDK_BUTTON1_MASK));
    Send(w, "button-press-event", NewButtonEvent(GDK_BUTTON_PRESS, 3, 1, 1, GDK_CONTROL_MASK));
    Send(w, "button-release-event", NewButtonEvent(GDK_BUTTON_RELEASE, 3, 1, 1, 0));
    Send(w, "button-press-event", NewButtonEvent(GDK_BUTTON_PRESS, 2, 1, 1, GDK_MOD1_MASK));
    // A left press released off the control is no click.
    Send(w, "button-press-event", NewButtonEvent(GDK_BUTTON_PRESS, 1, 5, 5, 0));
    Send(w, "button-release-event", NewButtonEvent(GDK_BUTTON_RELEASE, 1, 60, 5, 0));
    // The extra event of a double click is not a second press.
    Send(w, "button-press-event", NewButtonEvent(GDK_2BUTTON_PRESS, 1, 5, 5, 0));
    const std::vector<std::string> expected = {
        "Down 1 1 5 6", "Up 1 0 7 8",   "Click",        "Down 2 2 1 1",
        "Up 2 0 1 1",   "Down 4 4 1 1", "Down 1 0 5 5", "Up 1 0 60 5",
    };
    // Focus may arrive with the first press; it is not what this test is about.
    EXPECT_EQ(sink_.WithoutFocus(), expected);
}

// The widget is a drop site, for text, exactly while the drop mode is manual (1).
TEST_F(GtkHostTest, DropModeManualMakesTheWidgetADropSiteForText) {
    GtkWidget* w = host_->widget();
    const auto takes_text = [w] {
        GtkTargetList* targets = gtk_drag_dest_get_target_list(w);
        guint info = 0;
        return targets != nullptr &&
               gtk_target_list_find(targets, gdk_atom_intern_static_string("UTF8_STRING"), &info) !=
                   FALSE;
    };
    EXPECT_FALSE(takes_text()) << "drop mode 0 at first";
    host_->SetOLEDropMode(1);
    EXPECT_TRUE(takes_text());
    host_->SetOLEDropMode(1);
    EXPECT_TRUE(takes_text()) << "set twice";
    host_->SetOLEDropMode(2);
    EXPECT_FALSE(takes_text()) << "no other mode takes drops";
    host_->SetOLEDropMode(1);
    host_->SetOLEDropMode(0);
    EXPECT_FALSE(takes_text());
}

TEST_F(GtkHostTest, MovesReportTheHeldButtons) {
    GtkWidget* w = host_->widget();
    GdkEvent* e = gdk_event_new(GDK_MOTION_NOTIFY);
    e->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
    e->motion.x = 12.75;
    e->motion.y = 3;
    e->motion.state = GDK_BUTTON1_MASK | GDK_SHIFT_MASK;
    Send(w, "motion-notify-event", e);
    EXPECT_EQ(sink_.log, std::vector<std::string>{"Move 1 1 12 3"});
}

TEST_F(GtkHostTest, KeysAndAccessKeys) {
    GtkWidget* w = host_->widget();
    Key(w, "key-press-event", GDK_KEY_a, 0);
    Key(w, "key-release-event", GDK_KEY_a, 0);
    Key(w, "key-press-event", GDK_KEY_Return, GDK_CONTROL_MASK);
    EXPECT_EQ(sink_.log, (std::vector<std::string>{"KeyDown 65 0", "KeyPress 97", "KeyUp 65 0",
                                                   "KeyDown 13 2", "KeyPress 13"}));
    sink_.log.clear();

    // Keys reach the window first; what is not an access key goes on to the focus.
    gtk_widget_grab_focus(w);
    sink_.log.clear();
    host_->UserControl().SetAccessKeys("T");
    Key(window_, "key-press-event", GDK_KEY_t, GDK_MOD1_MASK);
    Key(window_, "key-press-event", GDK_KEY_x, GDK_MOD1_MASK); // not ours
    Key(window_, "key-press-event", GDK_KEY_t, 0);             // no Alt: not an access key
    EXPECT_EQ(sink_.log, (std::vector<std::string>{"Access 116", "KeyDown 88 4", "KeyDown 84 0",
                                                   "KeyPress 116"}));
    sink_.log.clear();

    host_->UserControl().SetEnabled(false);
    Key(window_, "key-press-event", GDK_KEY_t, GDK_MOD1_MASK);
    host_->UserControl().SetEnabled(true);
    host_->SetVisible(false);
    Key(window_, "key-press-event", GDK_KEY_t, GDK_MOD1_MASK);
    for (const auto& line : sink_.log) {
        EXPECT_EQ(line.rfind("Access", 0), std::string::npos)
            << "disabled or hidden buttons take no access key";
    }
}

TEST_F(GtkHostTest, PointerAwayFromTheWindowReadsAsOutside) {
    ContainerServices& c = host_->Container();
    auto client = [&] { return c.ScreenToClient(host_->UserControl().hWnd(), c.GetCursorPos()); };
    GdkEvent* leave = gdk_event_new(GDK_LEAVE_NOTIFY);
    leave->crossing.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
    leave->crossing.detail = GDK_NOTIFY_NONLINEAR;
    Send(window_, "leave-notify-event", leave);
    const Point away = client();
    EXPECT_LT(away.x, -100000);
    EXPECT_LT(away.y, -100000);

    // Into a child window of our own is not away.
    GdkEvent* enter = gdk_event_new(GDK_ENTER_NOTIFY);
    enter->crossing.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
    enter->crossing.detail = GDK_NOTIFY_NONLINEAR;
    Send(window_, "enter-notify-event", enter);
    GdkEvent* inferior = gdk_event_new(GDK_LEAVE_NOTIFY);
    inferior->crossing.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
    inferior->crossing.detail = GDK_NOTIFY_INFERIOR;
    Send(window_, "leave-notify-event", inferior);
    const Point back = client();
    EXPECT_GT(back.x, -100000);
    EXPECT_GT(back.y, -100000);
}

// The contract has the signal reach the control; the GTK host also drops repeats.
TEST_F(GtkHostTest, DefaultButtonSignalReachesTheControlOncePerChange) {
    host_->SetAmbientDisplayAsDefault(true);
    host_->SetAmbientDisplayAsDefault(true);
    host_->SetAmbientDisplayAsDefault(false);
    EXPECT_EQ(sink_.log,
              (std::vector<std::string>{"Ambient DisplayAsDefault", "Ambient DisplayAsDefault"}));
    EXPECT_FALSE(host_->Container().AmbientDisplayAsDefault());
}

TEST_F(GtkHostTest, MousePointerCodesSetTheWidgetsCursor) {
    UserControlSurface& uc = host_->UserControl();
    GdkWindow* window = gtk_widget_get_window(host_->widget());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(gdk_window_get_cursor(window), nullptr);
    uc.SetMousePointer(11); // hourglass
    EXPECT_NE(gdk_window_get_cursor(window), nullptr);
    uc.SetMousePointer(99); // custom, but no icon yet: the default
    EXPECT_EQ(gdk_window_get_cursor(window), nullptr);
    uc.SetMouseIcon(std::make_shared<const Picture>(
        PictureKind::Icon, 16, 16, std::vector<std::uint32_t>(16 * 16, 0xFF000000)));
    EXPECT_NE(gdk_window_get_cursor(window), nullptr);
    uc.SetMousePointer(0);
    EXPECT_EQ(gdk_window_get_cursor(window), nullptr);
}

TEST_F(GtkHostTest, HostOutlivingItsWindowIsSafe) {
    rig_->DestroyWindow();
    window_ = nullptr;
    host_->SetLeftTwips(30);
    host_->SetVisible(true);
    host_->UserControl().SetWidthTwips(300);
    host_->UserControl().Refresh();
    EXPECT_EQ(host_->UserControl().ScaleWidth(), 20.0f);
}

} // namespace
} // namespace vellumo::gtk

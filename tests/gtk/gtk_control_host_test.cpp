// The GTK button host on a real display (an offscreen top-level window): surfaces,
// sizes, placement, timer, what is painted, and how GDK events become notifications.
// Skips when no display can be opened.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/gdi/gdi.h"
#include "platform/gtk/gtk_control_host.h"

namespace vellumo::gtk {
namespace {

// Records every notification as text.
class Recorder : public ControlNotifications {
public:
    std::vector<std::string> log;
    std::function<void()> on_resize;

    void OnResize() override {
        log.push_back("Resize");
        if (on_resize) {
            on_resize();
        }
    }
    void OnMouseDown(std::int16_t& b, std::int16_t& s, float& x, float& y) override {
        log.push_back("Down " + Args(b, s, x, y));
    }
    void OnMouseUp(std::int16_t& b, std::int16_t& s, float& x, float& y) override {
        log.push_back("Up " + Args(b, s, x, y));
    }
    void OnMouseMove(std::int16_t& b, std::int16_t& s, float& x, float& y) override {
        log.push_back("Move " + Args(b, s, x, y));
    }
    void OnClick() override { log.push_back("Click"); }
    void OnAccessKeyPress(std::int16_t k) override { log.push_back("Access " + std::to_string(k)); }
    void OnKeyDown(std::int16_t& k, std::int16_t& s) override {
        log.push_back("KeyDown " + std::to_string(k) + " " + std::to_string(s));
    }
    void OnKeyUp(std::int16_t& k, std::int16_t& s) override {
        log.push_back("KeyUp " + std::to_string(k) + " " + std::to_string(s));
    }
    void OnKeyPress(std::int16_t& k) override { log.push_back("KeyPress " + std::to_string(k)); }
    void OnGotFocus() override { log.push_back("GotFocus"); }
    void OnLostFocus() override { log.push_back("LostFocus"); }
    void OnAmbientChanged(std::string_view name) override {
        log.push_back("Ambient " + std::string(name));
    }
    void OnOLECompleteDrag(std::int32_t&) override {}
    void OnOLEDragDrop(DataObject&, std::int32_t&, std::int16_t&, std::int16_t&, float&,
                       float&) override {}
    void OnOLEDragOver(DataObject&, std::int32_t&, std::int16_t&, std::int16_t&, float&, float&,
                       std::int16_t&) override {}
    void OnOLEGiveFeedback(std::int32_t&, Boolean&) override {}
    void OnOLESetData(DataObject&, std::int16_t&) override {}
    void OnOLEStartDrag(DataObject&, std::int32_t&) override {}

private:
    static std::string Args(std::int16_t b, std::int16_t s, float x, float y) {
        return std::to_string(b) + " " + std::to_string(s) + " " +
               std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y));
    }
};

void Pump() {
    while (gtk_events_pending()) {
        gtk_main_iteration_do(FALSE);
    }
}

class GtkHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) {
            GTEST_SKIP() << "no display";
        }
        window_ = gtk_offscreen_window_new();
        fixed_ = gtk_fixed_new();
        gtk_widget_set_size_request(fixed_, 200, 120);
        gtk_container_add(GTK_CONTAINER(window_), fixed_);
        host_ = MakeGtkControlHost(GTK_FIXED(fixed_), 150, 300, 900, 450); // 60 x 30 px at (10, 20)
        host_->SetNotifications(&sink_);
        gtk_widget_show_all(window_);
        Pump();
    }
    void TearDown() override {
        host_.reset();
        if (window_ != nullptr) {
            gtk_widget_destroy(window_);
        }
        Pump();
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

    GtkWidget* window_ = nullptr;
    GtkWidget* fixed_ = nullptr;
    std::unique_ptr<GtkControlHost> host_;
    Recorder sink_;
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

TEST_F(GtkHostTest, ResizeNotifiesSynchronouslyOnlyWhenThePixelSizeChanges) {
    float width_seen = 0;
    sink_.on_resize = [&] { width_seen = host_->UserControl().ScaleWidth(); };
    host_->UserControl().SetWidthTwips(1136.36f); // 75.76 px -> 76
    ASSERT_EQ(sink_.log, std::vector<std::string>{"Resize"});
    EXPECT_EQ(width_seen, 76.0f); // the image has its new size when the control hears
    EXPECT_EQ(host_->UserControl().WidthTwips(), 1140.0f);
    int w = 0;
    int h = 0;
    gtk_widget_get_size_request(host_->widget(), &w, &h);
    EXPECT_EQ(w, 76);
    EXPECT_EQ(h, 30);

    host_->UserControl().SetWidthTwips(1138); // still 76 px: nothing to tell
    EXPECT_EQ(sink_.log.size(), 1u);
    host_->UserControl().SetHeightTwips(600);
    EXPECT_EQ(sink_.log.size(), 2u);
    EXPECT_EQ(host_->UserControl().ScaleHeight(), 40.0f);
}

TEST_F(GtkHostTest, NegativeSizeIsRefusedAndChangesNothing) {
    EXPECT_THROW(host_->UserControl().SetWidthTwips(-15), Error);
    EXPECT_THROW(host_->UserControl().SetHeightTwips(-1), Error);
    EXPECT_EQ(host_->UserControl().ScaleWidth(), 60.0f);
    EXPECT_EQ(host_->UserControl().ScaleHeight(), 30.0f);
    EXPECT_TRUE(sink_.log.empty());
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

TEST_F(GtkHostTest, ClsFillsWithBackColourAndPutsThePictureUnderIt) {
    UserControlSurface& uc = host_->UserControl();
    uc.SetBackColor(0x00FF0000); // blue, as OLE 0x00BBGGRR
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 59, 29), 0x00FF0000u);
    // A 2 x 1 picture: opaque red, then half-transparent white over the blue.
    uc.SetPicture(std::make_shared<const Picture>(
        PictureKind::Icon, 2, 1, std::vector<std::uint32_t>{0xFFFF0000, 0x80FFFFFF}));
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 0, 0), 0x000000FFu);
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 1, 0), 0x00FF8080u);
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 2, 0), 0x00FF0000u);
    gdi::SetPixel(uc.hDC(), 5, 5, 0);
    uc.Cls();
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 5, 5), 0x00FF0000u);
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 0, 0), 0x000000FFu);
}

TEST_F(GtkHostTest, PictureBoxesKeepDesignSizeOrTakeTheirPicturesSize) {
    PictureBoxSurface& scratch = host_->AddPictureBox("pictTempHighlight", 1215, 495, false);
    PictureBoxSurface& image = host_->AddPictureBox("imgPicture", 150, 150, true);
    auto picture = std::make_shared<const Picture>(PictureKind::Bitmap, 32, 20,
                                                   std::vector<std::uint32_t>(32 * 20, 0xFF00FF00));
    scratch.SetPicture(picture);
    image.SetPicture(picture);
    EXPECT_EQ(scratch.WidthPixels(), 81.0f);
    EXPECT_EQ(scratch.HeightPixels(), 33.0f);
    EXPECT_EQ(image.WidthPixels(), 32.0f);
    EXPECT_EQ(image.HeightPixels(), 20.0f);
    image.SetPicture(MakeEmptyPicture()); // an empty picture keeps the size
    EXPECT_EQ(image.WidthPixels(), 32.0f);
    scratch.SetBackColor(0x000000FF);
    EXPECT_EQ(gdi::GetPixel(scratch.hDC(), 80, 32), 0x000000FFu);
    EXPECT_EQ(gdi::GetPixel(scratch.hDC(), 0, 0), 0x0000FF00u); // picture over the fill
    EXPECT_EQ(gdi::GetBkColor(scratch.hDC()), 0x000000FFu);
}

TEST_F(GtkHostTest, OpaqueShowsTheImageTransparentOnlyTheMasksDrawnPixels) {
    UserControlSurface& uc = host_->UserControl();
    uc.SetBackColor(0x0000FF00); // green
    EXPECT_EQ(Shown(3, 3), 0x00FF00u);

    // The mask: left half pure blue (see-through with the default key), right half red.
    std::vector<std::uint32_t> argb(60 * 30);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 60; ++x) {
            argb[y * 60 + x] = x < 30 ? 0xFF0000FF : 0xFFFF0000;
        }
    }
    uc.SetMaskColor(0x00FF0000);
    uc.SetMaskPicture(std::make_shared<const Picture>(PictureKind::Bitmap, 60, 30, argb));
    uc.SetBackStyle(0);
    EXPECT_EQ(Shown(3, 3), 0xFF00FFu);  // what lies behind
    EXPECT_EQ(Shown(45, 3), 0x00FF00u); // the control's own image
    uc.SetMaskPicture(MakeEmptyPicture());
    EXPECT_EQ(Shown(3, 3), 0x00FF00u); // no mask to cut with: the whole image shows
    uc.SetMaskPicture(nullptr);
    EXPECT_EQ(Shown(3, 3), 0x00FF00u);
    uc.SetMaskPicture(std::make_shared<const Picture>(PictureKind::Bitmap, 60, 30, argb));
    uc.SetBackStyle(1);
    EXPECT_EQ(Shown(3, 3), 0x00FF00u);
}

TEST_F(GtkHostTest, TimerTicksThroughTheMainLoopAndStopsFromItsOwnTick) {
    Timer& timer = host_->AddTimer("Timer1");
    int ticks = 0;
    timer.OnTick([&] {
        if (++ticks == 3) {
            timer.SetEnabled(false);
        }
    });
    timer.SetInterval(1);
    EXPECT_FALSE(timer.Enabled());
    timer.SetEnabled(true);
    const gint64 end = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
    while (ticks < 3 && g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, TRUE);
    }
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.Enabled());
    const gint64 quiet = g_get_monotonic_time() + 50 * 1000;
    while (g_get_monotonic_time() < quiet) {
        g_main_context_iteration(nullptr, FALSE);
    }
    EXPECT_EQ(ticks, 3);
    EXPECT_THROW(timer.SetInterval(-1), Error);
}

TEST_F(GtkHostTest, DestroyedHostLeavesNoTimerBehind) {
    Timer& timer = host_->AddTimer("Timer1");
    int ticks = 0;
    timer.OnTick([&] { ++ticks; });
    timer.SetInterval(1);
    timer.SetEnabled(true);
    host_.reset();
    const gint64 quiet = g_get_monotonic_time() + 30 * 1000;
    while (g_get_monotonic_time() < quiet) {
        g_main_context_iteration(nullptr, FALSE);
    }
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
    std::vector<std::string> seen;
    for (const auto& line : sink_.log) {
        if (line != "GotFocus" && line != "LostFocus") {
            seen.push_back(line);
        }
    }
    EXPECT_EQ(seen, expected);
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

    EXPECT_NE(host_->UserControl().hWnd(), 0);
    EXPECT_EQ(c.TwipsPerPixelX(), 15.0f);
    EXPECT_TRUE(c.AmbientUserMode());
    EXPECT_FALSE(c.AmbientDisplayAsDefault());
    EXPECT_EQ(c.AmbientFont()->spec().face, "MS Sans Serif");
}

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
    gtk_widget_destroy(window_);
    window_ = nullptr;
    Pump();
    host_->SetLeftTwips(30);
    host_->SetVisible(true);
    host_->UserControl().SetWidthTwips(300);
    host_->UserControl().Refresh();
    EXPECT_EQ(host_->UserControl().ScaleWidth(), 20.0f);
}

} // namespace
} // namespace vellumo::gtk

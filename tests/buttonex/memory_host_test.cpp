// The in-memory host itself: other tests build on its pixels, sizes and logs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/error.h"
#include "tests/fakes/host/memory_host.h"

namespace vellumo::fakes {
namespace {

class Sink : public ControlNotifications {
public:
    int resizes = 0;
    std::vector<std::string> ambient;
    void OnResize() override { ++resizes; }
    void OnMouseDown(std::int16_t&, std::int16_t&, float&, float&) override {}
    void OnMouseUp(std::int16_t&, std::int16_t&, float&, float&) override {}
    void OnMouseMove(std::int16_t&, std::int16_t&, float&, float&) override {}
    void OnClick() override {}
    void OnAccessKeyPress(std::int16_t) override {}
    void OnKeyDown(std::int16_t&, std::int16_t&) override {}
    void OnKeyUp(std::int16_t&, std::int16_t&) override {}
    void OnKeyPress(std::int16_t&) override {}
    void OnGotFocus() override {}
    void OnLostFocus() override {}
    void OnAmbientChanged(std::string_view name) override { ambient.emplace_back(name); }
    void OnOLECompleteDrag(std::int32_t&) override {}
    void OnOLEDragDrop(DataObject&, std::int32_t&, std::int16_t&, std::int16_t&, float&,
                       float&) override {}
    void OnOLEDragOver(DataObject&, std::int32_t&, std::int16_t&, std::int16_t&, float&, float&,
                       std::int16_t&) override {}
    void OnOLEGiveFeedback(std::int32_t&, Boolean&) override {}
    void OnOLESetData(DataObject&, std::int16_t&) override {}
    void OnOLEStartDrag(DataObject&, std::int32_t&) override {}
};

// The host surface of host, sized in twips.
MemoryUserControl& SizedSurface(MemoryControlHost& host, float width_twips, float height_twips) {
    MemoryUserControl& uc = host.UserControlImpl();
    uc.SetWidthTwips(width_twips);
    uc.SetHeightTwips(height_twips);
    return uc;
}

TEST(MemoryHost, ResizeSnapsToPixelsAndNotifiesOnlyOnChange) {
    MemoryControlHost host;
    Sink sink;
    host.SetNotifications(&sink);
    auto& uc = host.UserControlImpl();
    uc.SetWidthTwips(1200);
    uc.SetHeightTwips(360);
    EXPECT_EQ(uc.ScaleWidth(), 80);
    EXPECT_EQ(uc.ScaleHeight(), 24);
    EXPECT_EQ(sink.resizes, 2);
    uc.SetWidthTwips(1203); // still 80 pixels
    EXPECT_EQ(sink.resizes, 2);
    uc.SetWidthTwips(1136.36f); // 75.76 -> 76 pixels
    EXPECT_EQ(uc.ScaleWidth(), 76);
    EXPECT_EQ(uc.WidthTwips(), 1140);
    EXPECT_EQ(sink.resizes, 3);
    EXPECT_FLOAT_EQ(uc.WidthRequests().back(), 1136.36f);
}

TEST(MemoryHost, ClsFillsWithBackColorThenPicture) {
    MemoryControlHost host;
    auto& uc = host.UserControlImpl();
    uc.SetWidthTwips(150);
    uc.SetHeightTwips(150);
    uc.SetBackColor(0x000000FF); // red in OLE order
    uc.SetPicture(MakeArgbPicture(PictureKind::Icon, 2, 1, {0xFF00FF00, 0x00123456}));
    uc.Cls();
    const Image img = uc.Snapshot();
    EXPECT_EQ(img.at(0, 0), 0x00FF00u); // opaque picture pixel
    EXPECT_EQ(img.at(1, 0), 0xFF0000u); // see-through pixel shows BackColor
    EXPECT_EQ(img.at(9, 9), 0xFF0000u);
}

TEST(MemoryHost, PictureBoxDefaultsAndAutoSize) {
    MemoryControlHost host;
    auto& box = static_cast<MemoryPictureBox&>(host.AddPictureBox("imgPicture", 480, 480, true));
    EXPECT_EQ(box.WidthPixels(), 32);
    EXPECT_EQ(gdi::GetTextColor(box.hDC()), gdi::GetSysColor(gdi::COLOR_BTNTEXT));
    EXPECT_EQ(gdi::GetBkColor(box.hDC()), gdi::GetSysColor(gdi::COLOR_3DFACE));
    EXPECT_EQ(box.Pixel(0, 0), gdi::GetSysColor(gdi::COLOR_3DFACE));
    box.SetPicture(MakeSolidPicture(5, 7, 0x0000FF));
    EXPECT_EQ(box.WidthPixels(), 5);
    EXPECT_EQ(box.HeightPixels(), 7);
    box.SetPicture(std::make_shared<const Picture>()); // empty: keeps its size
    EXPECT_EQ(box.WidthPixels(), 5);
    auto& fixed =
        static_cast<MemoryPictureBox&>(host.AddPictureBox("pictTempHighlight", 1215, 495, false));
    fixed.SetPicture(MakeSolidPicture(5, 7, 0x0000FF));
    EXPECT_EQ(fixed.WidthPixels(), 81);
    EXPECT_EQ(fixed.HeightPixels(), 33);
    box.SetForeColor(0x000000FF);
    EXPECT_EQ(gdi::GetTextColor(box.hDC()), 0x000000FFu);
}

TEST(MemoryHost, RejectThrowsBeforeChanging) {
    MemoryControlHost host;
    auto& uc = host.UserControlImpl();
    uc.Reject("BackColor");
    try {
        uc.SetBackColor(0x123456);
        FAIL() << "no throw";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::InvalidValue);
    }
    EXPECT_EQ(uc.BackColor(), 0x8000000Fu);
    uc.Accept("BackColor");
    uc.SetBackColor(0x123456);
    EXPECT_EQ(uc.BackColor(), 0x123456u);
}

TEST(MemoryHost, ScreenViewShowsOnlyNonKeyMaskPixels) {
    MemoryControlHost host;
    auto& uc = host.UserControlImpl();
    uc.SetWidthTwips(45);
    uc.SetHeightTwips(15);
    uc.SetBackColor(0x00FFFFFF);
    uc.Cls();
    uc.SetBackStyle(0);
    uc.SetMaskColor(0x00FF0000); // blue
    uc.SetMaskPicture(MakeArgbPicture(PictureKind::Bitmap, 2, 1, {0xFF0000FF, 0xFF00FF00}));
    const Image view = uc.ScreenView(0x010203);
    EXPECT_EQ(view.at(0, 0), 0x010203u); // blue mask pixel: see-through
    EXPECT_EQ(view.at(1, 0), 0xFFFFFFu); // shown
    EXPECT_EQ(view.at(2, 0), 0x010203u); // outside the mask picture
    uc.SetBackStyle(1);
    EXPECT_EQ(uc.ScreenView(0x010203).at(2, 0), 0xFFFFFFu);
}

TEST(MemoryHost, ContainerControls) {
    MemoryControlHost host;
    Sink sink;
    host.SetNotifications(&sink);
    auto& c = host.ContainerImpl();
    EXPECT_TRUE(c.AmbientUserMode());
    c.SetUserModeThrows(true);
    EXPECT_THROW(c.AmbientUserMode(), Error);
    c.SetDisplayAsDefault(true);
    EXPECT_TRUE(c.AmbientDisplayAsDefault());
    EXPECT_EQ(sink.ambient, std::vector<std::string>{"DisplayAsDefault"});
    c.SetClientOrigin({100, 50});
    c.SetCursorPos({110, 55});
    const Point p = c.ScreenToClient(0, c.GetCursorPos());
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 5);
    c.PropertyChanged("Caption");
    EXPECT_EQ(c.ChangedKeys(), std::vector<std::string>{"Caption"});
    EXPECT_EQ(host.Log().back(), "Container.PropertyChanged Caption");
}

TEST(MemoryHost, TimerTicksOnlyWhenEnabled) {
    MemoryControlHost host;
    auto& t = static_cast<MemoryTimer&>(host.AddTimer("Timer1"));
    int ticks = 0;
    t.OnTick([&] { ++ticks; });
    EXPECT_FALSE(t.Tick());
    t.SetEnabled(true);
    EXPECT_TRUE(t.Tick());
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(&host.TimerNamed("Timer1"), &t);
}

TEST(MemoryHost, ReleasesEveryContextAndBitmap) {
    const gdi::LiveCounts before = gdi::GetLiveCounts();
    {
        MemoryControlHost host;
        host.AddPictureBox("a", 150, 150, true);
        host.UserControlImpl().SetWidthTwips(300);
    }
    const gdi::LiveCounts after = gdi::GetLiveCounts();
    EXPECT_EQ(after.contexts, before.contexts);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
}

TEST(MemoryHost, PictureWithStatedHimetricSize) {
    const PictureRef stated = MakePictureWithHimetricSize(76, 19, 0, 2000, 500);
    EXPECT_EQ(stated->WidthHimetric(), 2000);
    EXPECT_EQ(stated->HeightHimetric(), 500);
    EXPECT_EQ(MakeSolidPicture(76, 19, 0)->WidthHimetric(), 2011); // 96 per inch when not stated
    EXPECT_EQ(std::make_shared<const Picture>()->WidthHimetric(), 0);
}

// Line ends are rounded to the nearest pixel, halves to even; an end that is not a
// number must not reach the pixel arithmetic as garbage.
TEST(MemoryHost, LineEndsRoundHalvesToEvenAndNonFiniteReadsZero) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        int column;
    };
    const Case cases[] = {{0.5f, 0},  {1.5f, 2}, {2.5f, 2}, {3.49f, 3},
                          {3.51f, 4}, {kNaN, 0}, {kInf, 0}, {-kInf, 0}};
    for (const Case& c : cases) {
        MemoryControlHost host;
        auto& uc = SizedSurface(host, 150, 15);
        uc.SetBackColor(0x00FFFFFF);
        uc.SetForeColor(0x00000000);
        uc.Line(c.x, 0, c.x, 0);
        const Image img = uc.Snapshot();
        for (int x = 0; x < img.width; ++x) {
            EXPECT_EQ(img.at(x, 0), x == c.column ? 0x000000u : 0xFFFFFFu)
                << "line at " << c.x << ", column " << x;
        }
    }
}

// Records the font of every measurement and drawing, so that the context's font can be
// compared with the one TextWidth measures in.
class FontRecorder : public gdi::TextService {
public:
    FontRecorder() { gdi::SetTextService(this); }
    ~FontRecorder() override { gdi::SetTextService(nullptr); }
    FontRecorder(const FontRecorder&) = delete;
    FontRecorder& operator=(const FontRecorder&) = delete;

    Extent Measure(const FontSpec& font, std::string_view) override {
        measured.push_back(font.face);
        return {10, 13};
    }
    void Draw(gdi::BitmapView, const FontSpec& font, std::string_view, int, int, gdi::COLORREF,
              int) override {
        drawn.push_back(font.face);
    }
    std::vector<std::string> measured;
    std::vector<std::string> drawn;
};

void DrawOneLetter(Surface& surface) {
    gdi::DrawStateA(surface.hDC(), nullptr, nullptr, "x", 0, 0, 0, 0, 0, gdi::DST_TEXT);
}

TEST(MemoryHost, TextIsDrawnInTheFontItIsMeasuredIn) {
    MemoryControlHost host;
    auto& uc = SizedSurface(host, 150, 150);
    FontRecorder recorder;
    const FontRef font = MakeFont(FontSpec{.face = "Tahoma"});
    uc.SetFont(font);
    font->spec().face = "Verdana"; // the shared font object changed in place
    uc.TextWidth("x");
    EXPECT_EQ(recorder.measured.back(), "Verdana");
    DrawOneLetter(uc);
    EXPECT_EQ(recorder.drawn.back(), "Verdana");
    uc.SetFont(nullptr); // no font: both fall back to the default one
    uc.TextHeight("x");
    EXPECT_EQ(recorder.measured.back(), FontSpec{}.face);
    DrawOneLetter(uc);
    EXPECT_EQ(recorder.drawn.back(), FontSpec{}.face);
    EXPECT_EQ(recorder.drawn.size(), 2u);
}

// A refused request throws and leaves image and size alone; one without a finite pixel
// size gives an empty surface rather than a wild bitmap size.
TEST(MemoryHost, UnusualWidthRequests) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float twips_per_pixel;
        float width_twips;
        bool refused;
        float width_px;
    };
    const Case cases[] = {
        {"negative", 15, -15, true, 20},
        {"not a number", 15, kNaN, true, 20},
        {"endless", 15, kInf, false, 0},
        {"no twips per pixel", 0, 150, false, 0},
    };
    for (const Case& c : cases) {
        MemoryControlHost host;
        Sink sink;
        host.SetNotifications(&sink);
        auto& uc = SizedSurface(host, 300, 150);
        uc.SetBackColor(0x000000FF);
        host.ContainerImpl().SetTwipsPerPixel(c.twips_per_pixel, c.twips_per_pixel);
        if (c.refused) {
            try {
                uc.SetWidthTwips(c.width_twips);
                ADD_FAILURE() << c.what << ": no throw";
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), ErrorCode::InvalidValue) << c.what;
            }
            EXPECT_EQ(uc.Pixel(19, 9), 0x000000FFu) << c.what;
            EXPECT_EQ(sink.resizes, 2) << c.what;
        } else {
            uc.SetWidthTwips(c.width_twips);
            EXPECT_EQ(sink.resizes, 3) << c.what;
        }
        EXPECT_EQ(uc.ScaleWidth(), c.width_px) << c.what;
        EXPECT_EQ(uc.ScaleHeight(), 10) << c.what;
    }
}

TEST(MemoryHost, GrowingKeepsThePixelsAndFillsTheNewAreaWithBackColor) {
    MemoryControlHost host;
    auto& uc = SizedSurface(host, 30, 30);
    uc.SetBackColor(0x000000FF);
    gdi::SetPixel(uc.hDC(), 1, 1, 0x00123456);
    uc.SetBackColor(0x0000FF00); // the fill of what is added; Cls was not called since
    gdi::SetPixel(uc.hDC(), 1, 1, 0x00123456);
    uc.SetWidthTwips(60);
    uc.SetHeightTwips(45);
    EXPECT_EQ(uc.Pixel(1, 1), 0x00123456u);
    EXPECT_EQ(uc.Pixel(0, 0), 0x0000FF00u);
    EXPECT_EQ(uc.Pixel(3, 2), 0x0000FF00u);
    uc.SetWidthTwips(15); // shrinking keeps the top left
    EXPECT_EQ(uc.Pixel(0, 0), 0x0000FF00u);
    EXPECT_EQ(uc.ScaleWidth(), 1);
}

TEST(MemoryHost, OnlyAnExplicitClsIsLoggedAsCls) {
    MemoryControlHost host;
    auto& uc = SizedSurface(host, 150, 150);
    auto& box = static_cast<MemoryPictureBox&>(host.AddPictureBox("imgPicture", 150, 150, true));
    host.ClearLog();
    uc.SetBackColor(0x000000FF);
    uc.SetPicture(MakeSolidPicture(1, 1, 0x00FF00));
    box.SetPicture(MakeSolidPicture(3, 2, 0x00FF00));
    uc.Cls();
    EXPECT_EQ(host.Log(),
              (std::vector<std::string>{"UserControl.SetBackColor", "UserControl.SetPicture",
                                        "imgPicture.SetPicture", "UserControl.Cls"}));
    uc.Reject("Cls");
    EXPECT_THROW(uc.Cls(), Error);
    uc.SetBackColor(0x00FF0000); // still repaints without going through Cls
    EXPECT_EQ(uc.Pixel(0, 0), 0x0000FF00u);
    EXPECT_EQ(uc.Pixel(1, 0), 0x00FF0000u);
}

} // namespace
} // namespace vellumo::fakes

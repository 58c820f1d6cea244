// The in-memory host itself: other tests build on its pixels, sizes and logs.
#include <gtest/gtest.h>

#include "platform/error.h"
#include "tests/fakes/host/memory_host.h"

namespace vellumo::fakes {
namespace {

constexpr std::uint32_t kFaceRgb = 0xC0C0C0; // button face of the default scheme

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

TEST(MemoryHost, ResizeSnapsToPixelsAndNotifiesOnlyOnChange) {
    MemoryControlHost host;
    Sink sink;
    host.SetNotifications(&sink);
    auto& uc = host.UserControlImpl();
    uc.SetWidth(1200);
    uc.SetHeight(360);
    EXPECT_EQ(uc.ScaleWidth(), 80);
    EXPECT_EQ(uc.ScaleHeight(), 24);
    EXPECT_EQ(sink.resizes, 2);
    uc.SetWidth(1203); // still 80 pixels
    EXPECT_EQ(sink.resizes, 2);
    uc.SetWidth(1136.36f); // 75.76 -> 76 pixels
    EXPECT_EQ(uc.ScaleWidth(), 76);
    EXPECT_EQ(uc.Width(), 1140);
    EXPECT_EQ(sink.resizes, 3);
    EXPECT_FLOAT_EQ(uc.WidthRequests().back(), 1136.36f);
}

TEST(MemoryHost, ClsFillsWithBackColorThenPicture) {
    MemoryControlHost host;
    auto& uc = host.UserControlImpl();
    uc.SetWidth(150);
    uc.SetHeight(150);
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
    EXPECT_EQ(box.Width(), 32);
    EXPECT_EQ(gdi::GetTextColor(box.hDC()), gdi::GetSysColor(gdi::COLOR_BTNTEXT));
    EXPECT_EQ(gdi::GetBkColor(box.hDC()), gdi::GetSysColor(gdi::COLOR_3DFACE));
    EXPECT_EQ(box.Pixel(0, 0), gdi::GetSysColor(gdi::COLOR_3DFACE));
    box.SetPicture(MakeSolidPicture(5, 7, 0x0000FF));
    EXPECT_EQ(box.Width(), 5);
    EXPECT_EQ(box.Height(), 7);
    box.SetPicture(std::make_shared<const Picture>()); // empty: keeps its size
    EXPECT_EQ(box.Width(), 5);
    auto& fixed =
        static_cast<MemoryPictureBox&>(host.AddPictureBox("pictTempHighlight", 1215, 495, false));
    fixed.SetPicture(MakeSolidPicture(5, 7, 0x0000FF));
    EXPECT_EQ(fixed.Width(), 81);
    EXPECT_EQ(fixed.Height(), 33);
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
    uc.SetWidth(45);
    uc.SetHeight(15);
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
        host.UserControlImpl().SetWidth(300);
    }
    const gdi::LiveCounts after = gdi::GetLiveCounts();
    EXPECT_EQ(after.contexts, before.contexts);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
}

TEST(MemoryHost, PictureWithStatedHimetricSize) {
    const PictureRef stated = MakePictureWithHimetricSize(76, 19, 0, 2000, 500);
    EXPECT_EQ(stated->Width(), 2000);
    EXPECT_EQ(stated->Height(), 500);
    EXPECT_EQ(MakeSolidPicture(76, 19, 0)->Width(), 2011); // 96 per inch when not stated
    EXPECT_EQ(std::make_shared<const Picture>()->Width(), 0);
}

} // namespace
} // namespace vellumo::fakes

// The in-memory host itself: other tests build on its pixels, sizes and logs, so it
// keeps the contract of every control host (host_contract.h, also run on the GTK host),
// and its own test controls work as its header says.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "tests/fakes/host/host_contract.h"
#include "tests/fakes/host/memory_host.h"
#include "tests/fakes/host/recording_sink.h"

namespace vellumo::fakes {
namespace {

// The in-memory host in the contract every control host keeps (host_contract.h).
class MemoryRig {
public:
    static bool Available() { return true; }
    MemoryRig() {
        MemoryUserControl& uc = host_.UserControlImpl();
        uc.SetWidthTwips(900);
        uc.SetHeightTwips(450);
        host_.SetLeftTwips(150);
        host_.SetTopTwips(300);
    }
    ControlHost& Host() { return host_; }
    void SetDisplayAsDefault(bool on) { host_.ContainerImpl().SetDisplayAsDefault(on); }
    void WatchPropertyChanges(std::function<void(std::string_view)> hook) {
        host_.ContainerImpl().on_property_changed = std::move(hook);
    }
    std::uint32_t Shown(int x, int y) {
        return host_.UserControlImpl().ScreenView(0xFF00FF).at(x, y);
    }
    // The memory timer ticks only when told: as often as a running one would.
    void RunTimer(Timer& timer, const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i) {
            static_cast<MemoryTimer&>(timer).Tick();
        }
    }
    void Idle(Timer& timer) {
        for (int i = 0; i < 10; ++i) {
            static_cast<MemoryTimer&>(timer).Tick();
        }
    }

private:
    MemoryControlHost host_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Memory, HostContract, MemoryRig);

// The host surface of host, sized in twips.
MemoryUserControl& SizedSurface(MemoryControlHost& host, float width_twips, float height_twips) {
    MemoryUserControl& uc = host.UserControlImpl();
    uc.SetWidthTwips(width_twips);
    uc.SetHeightTwips(height_twips);
    return uc;
}

// What follows is the memory host's own: its test controls and log.

TEST(MemoryHost, KeepsEverySizeRequestAsGiven) {
    MemoryControlHost host;
    auto& uc = SizedSurface(host, 1200, 360);
    uc.SetWidthTwips(1136.36f);
    EXPECT_EQ(uc.WidthTwips(), 1140);
    EXPECT_EQ(uc.WidthRequests(), (std::vector<float>{1200, 1136.36f}));
    EXPECT_EQ(uc.HeightRequests(), std::vector<float>{360});
}

// A container without twips per pixel gives an empty surface rather than a division by 0.
TEST(MemoryHost, NoTwipsPerPixelGivesAnEmptySurface) {
    MemoryControlHost host;
    RecordingSink sink;
    host.SetNotifications(&sink);
    auto& uc = SizedSurface(host, 300, 150);
    host.ContainerImpl().SetTwipsPerPixel(0, 0);
    uc.SetWidthTwips(150);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"Resize", "Resize", "Resize"}));
    EXPECT_EQ(uc.ScaleWidth(), 0);
    EXPECT_EQ(uc.ScaleHeight(), 10);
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

TEST(MemoryHost, ContainerControls) {
    MemoryControlHost host;
    RecordingSink sink;
    host.SetNotifications(&sink);
    auto& c = host.ContainerImpl();
    EXPECT_TRUE(c.AmbientUserMode());
    c.SetUserModeThrows(true);
    EXPECT_THROW(c.AmbientUserMode(), Error);
    c.SetDisplayAsDefault(true, false); // changed without telling the control
    EXPECT_TRUE(c.AmbientDisplayAsDefault());
    EXPECT_TRUE(sink.log.empty());
    c.SetClientOrigin({100, 50});
    c.SetCursorPos({110, 55});
    const Point p = c.ScreenToClient(0, c.GetCursorPos());
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 5);
    c.PropertyChanged("Caption");
    EXPECT_EQ(c.ChangedKeys(), std::vector<std::string>{"Caption"});
    EXPECT_EQ(host.Log().back(), "Container.PropertyChanged Caption");
}

TEST(MemoryHost, TimerIsFoundByNameAndTickSaysWhetherItRan) {
    MemoryControlHost host;
    auto& t = static_cast<MemoryTimer&>(host.AddTimer("Timer1"));
    EXPECT_EQ(&host.TimerNamed("Timer1"), &t);
    EXPECT_THROW(host.TimerNamed("Timer2"), Error);
    int ticks = 0;
    t.OnTick([&] { ++ticks; });
    t.SetInterval(1);
    EXPECT_FALSE(t.Tick());
    t.SetEnabled(true);
    EXPECT_TRUE(t.Tick());
    EXPECT_EQ(ticks, 1);
    t.SetInterval(0);
    EXPECT_FALSE(t.Tick());
    EXPECT_EQ(ticks, 1);
}

TEST(MemoryHost, PictureWithStatedHimetricSize) {
    const PictureRef stated = MakePictureWithHimetricSize(76, 19, 0, 2000, 500);
    EXPECT_EQ(stated->WidthHimetric(), 2000);
    EXPECT_EQ(stated->HeightHimetric(), 500);
    EXPECT_EQ(MakeSolidPicture(76, 19, 0)->WidthHimetric(), 2011); // 96 per inch when not stated
    EXPECT_EQ(std::make_shared<const Picture>()->WidthHimetric(), 0);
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

#pragma once
// What every control host promises the button control, written once and run on each
// host: the in-memory host of the unit tests (tests/buttonex/memory_host_test.cpp) and
// the GTK host on a real display (tests/gtk/gtk_control_host_test.cpp). A host that
// passes here behaves as the control's own tests assume.
//
// Each host gives a rig, a small class with
//   static bool Available();          false skips the suite (the GTK host without a display)
//   Rig();                            a host 900 x 450 twips (60 x 30 pixels) at (150, 300)
//   ControlHost& Host();
//   void SetDisplayAsDefault(bool);   the container's default-button signal
//   void WatchPropertyChanges(std::function<void(std::string_view)>);
//                                     what the container hears of PropertyChanged
//   std::uint32_t Shown(int x, int y);
//                                     0x00RRGGBB of what the screen shows at that pixel of
//                                     the control, with magenta behind it
//   void RunTimer(Timer&, const std::function<bool()>& done);
//                                     lets the timer tick until done() (bounded)
//   void Idle(Timer&);                a spell in which a running timer would tick
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Memory, HostContract, MemoryRig);

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/control_host.h"
#include "platform/error.h"
#include "platform/font.h"
#include "platform/gdi/gdi.h"
#include "platform/picture.h"
#include "tests/fakes/host/recording_sink.h"

namespace vellumo::fakes {

template <class Rig> class HostContract : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Rig::Available()) {
            GTEST_SKIP() << "this host cannot be made here (no display)";
        }
        rig_.emplace();
        rig_->Host().SetNotifications(&sink_);
    }
    void TearDown() override { rig_.reset(); }

    Rig& rig() { return *rig_; }
    ControlHost& host() { return rig_->Host(); }
    UserControlSurface& uc() { return host().UserControl(); }
    static PictureRef Argb(PictureKind kind, int width, int height,
                           std::vector<std::uint32_t> pixels) {
        return std::make_shared<const Picture>(kind, width, height, std::move(pixels));
    }

    RecordingSink sink_;
    std::optional<Rig> rig_;
};

TYPED_TEST_SUITE_P(HostContract);

TYPED_TEST_P(HostContract, ResizeSnapsToWholePixelsAndNotifiesBeforeReturningOnlyOnAChange) {
    UserControlSurface& uc = this->uc();
    EXPECT_EQ(uc.ScaleWidth(), 60.0f);
    EXPECT_EQ(uc.WidthTwips(), 900.0f);
    float width_seen = 0;
    this->sink_.on_resize = [&] { width_seen = uc.ScaleWidth(); };
    uc.SetWidthTwips(1200);
    uc.SetHeightTwips(360);
    EXPECT_EQ(uc.ScaleWidth(), 80.0f);
    EXPECT_EQ(uc.ScaleHeight(), 24.0f);
    EXPECT_EQ(this->sink_.log, (std::vector<std::string>{"Resize", "Resize"}));
    uc.SetWidthTwips(1203); // still 80 pixels: nothing to tell
    EXPECT_EQ(this->sink_.log.size(), 2u);
    uc.SetWidthTwips(1136.36f); // 75.76 -> 76 pixels
    EXPECT_EQ(this->sink_.log.size(), 3u);
    EXPECT_EQ(width_seen, 76.0f) << "the image has its new size when the control hears";
    EXPECT_EQ(uc.WidthTwips(), 1140.0f);
    uc.SetWidthTwips(337.5f); // 22.5 pixels: halves go to even
    EXPECT_EQ(uc.ScaleWidth(), 22.0f);
    uc.SetHeightTwips(600);
    EXPECT_EQ(uc.ScaleHeight(), 40.0f);
    EXPECT_EQ(this->sink_.log.size(), 5u);
}

// A refused request throws before anything changes; one without a finite pixel size
// gives an empty surface rather than a wild bitmap size.
TYPED_TEST_P(HostContract, RefusedSizesChangeNothingAndAnEndlessOneIsEmpty) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        bool width; // else the height
        float twips;
        bool refused;
    };
    const Case cases[] = {
        {"negative width", true, -15, true},      {"negative height", false, -1, true},
        {"width not a number", true, kNaN, true}, {"height not a number", false, kNaN, true},
        {"endless width", true, kInf, false},     {"endless height", false, kInf, false},
    };
    for (const Case& c : cases) {
        this->rig_.emplace();
        this->host().SetNotifications(&this->sink_);
        this->sink_.log.clear();
        UserControlSurface& uc = this->uc();
        uc.SetBackColor(0x000000FF);
        const auto set = [&] { c.width ? uc.SetWidthTwips(c.twips) : uc.SetHeightTwips(c.twips); };
        if (c.refused) {
            try {
                set();
                ADD_FAILURE() << c.what << ": no throw";
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), ErrorCode::InvalidValue) << c.what;
            }
            EXPECT_TRUE(this->sink_.log.empty()) << c.what;
            EXPECT_EQ(gdi::GetPixel(uc.hDC(), 59, 29), 0x000000FFu) << c.what;
            EXPECT_EQ(uc.ScaleWidth(), 60.0f) << c.what;
            EXPECT_EQ(uc.ScaleHeight(), 30.0f) << c.what;
        } else {
            set();
            EXPECT_EQ(this->sink_.log, std::vector<std::string>{"Resize"}) << c.what;
            EXPECT_EQ(uc.ScaleWidth(), c.width ? 0.0f : 60.0f) << c.what;
            EXPECT_EQ(uc.ScaleHeight(), c.width ? 30.0f : 0.0f) << c.what;
        }
    }
}

TYPED_TEST_P(HostContract, GrowingKeepsThePixelsAndFillsTheNewAreaWithBackColor) {
    UserControlSurface& uc = this->uc();
    uc.SetBackColor(0x000000FF);
    uc.SetBackColor(0x0000FF00); // the fill of what is added; Cls was not called since
    gdi::SetPixel(uc.hDC(), 1, 1, 0x00123456);
    uc.SetWidthTwips(1800);
    uc.SetHeightTwips(675);
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 1, 1), 0x00123456u);
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 0, 0), 0x0000FF00u);
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 100, 40), 0x0000FF00u);
    uc.SetWidthTwips(15); // shrinking keeps the top left
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 0, 0), 0x0000FF00u);
    EXPECT_EQ(uc.ScaleWidth(), 1.0f);
}

TYPED_TEST_P(HostContract, ClsFillsWithBackColorThenBlendsThePictureOverIt) {
    UserControlSurface& uc = this->uc();
    uc.SetBackColor(0x00FF0000); // blue, as OLE 0x00BBGGRR
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 59, 29), 0x00FF0000u);
    // A 2 x 1 picture: opaque red, then half-transparent white over the blue.
    uc.SetPicture(this->Argb(PictureKind::Icon, 2, 1, {0xFFFF0000, 0x80FFFFFF}));
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 0, 0), 0x000000FFu);
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 1, 0), 0x00FF8080u);
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 2, 0), 0x00FF0000u);
    gdi::SetPixel(uc.hDC(), 5, 5, 0);
    uc.Cls();
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 5, 5), 0x00FF0000u);
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 0, 0), 0x000000FFu);
    // A fully see-through picture pixel shows BackColor.
    uc.SetBackColor(0x000000FF);
    uc.SetPicture(this->Argb(PictureKind::Icon, 2, 1, {0xFF00FF00, 0x00123456}));
    uc.Cls();
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 0, 0), 0x0000FF00u);
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 1, 0), 0x000000FFu);
    EXPECT_EQ(gdi::GetPixel(uc.hDC(), 9, 9), 0x000000FFu);
}

TYPED_TEST_P(HostContract, PictureBoxesKeepTheirDesignSizeOrTakeTheirPictures) {
    PictureBoxSurface& image = this->host().AddPictureBox("imgPicture", 480, 480, true);
    PictureBoxSurface& scratch = this->host().AddPictureBox("pictTempHighlight", 1215, 495, false);
    EXPECT_EQ(image.WidthPixels(), 32.0f);
    EXPECT_EQ(gdi::GetTextColor(image.hDC()), gdi::GetSysColor(gdi::COLOR_BTNTEXT));
    EXPECT_EQ(gdi::GetBkColor(image.hDC()), gdi::GetSysColor(gdi::COLOR_3DFACE));
    EXPECT_EQ(gdi::GetPixel(image.hDC(), 0, 0), gdi::GetSysColor(gdi::COLOR_3DFACE));
    const PictureRef green =
        this->Argb(PictureKind::Bitmap, 32, 20, std::vector<std::uint32_t>(32 * 20, 0xFF00FF00));
    image.SetPicture(
        this->Argb(PictureKind::Bitmap, 5, 7, std::vector<std::uint32_t>(5 * 7, 0xFF0000FF)));
    EXPECT_EQ(image.WidthPixels(), 5.0f);
    EXPECT_EQ(image.HeightPixels(), 7.0f);
    image.SetPicture(green);
    scratch.SetPicture(green);
    EXPECT_EQ(scratch.WidthPixels(), 81.0f);
    EXPECT_EQ(scratch.HeightPixels(), 33.0f);
    EXPECT_EQ(image.WidthPixels(), 32.0f);
    EXPECT_EQ(image.HeightPixels(), 20.0f);
    image.SetPicture(std::make_shared<const Picture>()); // an empty picture keeps the size
    EXPECT_EQ(image.WidthPixels(), 32.0f);
    scratch.SetBackColor(0x000000FF);
    EXPECT_EQ(gdi::GetPixel(scratch.hDC(), 80, 32), 0x000000FFu);
    EXPECT_EQ(gdi::GetPixel(scratch.hDC(), 0, 0), 0x0000FF00u); // picture over the fill
    EXPECT_EQ(gdi::GetBkColor(scratch.hDC()), 0x000000FFu);
    image.SetForeColor(0x000000FF);
    EXPECT_EQ(gdi::GetTextColor(image.hDC()), 0x000000FFu);
}

// Line ends are rounded to the nearest pixel, halves to even; an end that is not a
// number must not reach the pixel arithmetic as garbage.
TYPED_TEST_P(HostContract, LineEndsRoundHalvesToEvenAndNonFiniteReadsZero) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        int column;
    };
    const Case cases[] = {{0.5f, 0},  {1.5f, 2}, {2.5f, 2}, {3.49f, 3},
                          {3.51f, 4}, {kNaN, 0}, {kInf, 0}, {-kInf, 0}};
    UserControlSurface& uc = this->uc();
    uc.SetWidthTwips(150);
    uc.SetHeightTwips(15);
    uc.SetForeColor(0x00000000);
    for (const Case& c : cases) {
        uc.SetBackColor(0x00FFFFFF);
        uc.Line(c.x, 0, c.x, 0);
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(gdi::GetPixel(uc.hDC(), x, 0), x == c.column ? 0x000000u : 0xFFFFFFu)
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

TYPED_TEST_P(HostContract, TextIsDrawnInTheFontItIsMeasuredIn) {
    UserControlSurface& uc = this->uc();
    FontRecorder recorder;
    const auto draw_letter = [&] {
        gdi::DrawStateA(uc.hDC(), nullptr, nullptr, "x", 0, 0, 0, 0, 0, gdi::DST_TEXT);
    };
    const FontRef font = MakeFont(FontSpec{.face = "Tahoma"});
    uc.SetFont(font);
    font->spec().face = "Verdana"; // the shared font object changed in place
    uc.TextWidth("x");
    ASSERT_FALSE(recorder.measured.empty());
    EXPECT_EQ(recorder.measured.back(), "Verdana");
    draw_letter();
    ASSERT_EQ(recorder.drawn.size(), 1u);
    EXPECT_EQ(recorder.drawn.back(), "Verdana");
    uc.SetFont(nullptr); // no font: both fall back to the default one
    uc.TextHeight("x");
    EXPECT_EQ(recorder.measured.back(), FontSpec{}.face);
    draw_letter();
    EXPECT_EQ(recorder.drawn.back(), FontSpec{}.face);
    EXPECT_EQ(recorder.drawn.size(), 2u);
}

TYPED_TEST_P(HostContract, TheScreenShowsTheImageOrOnlyTheMasksDrawnPixels) {
    UserControlSurface& uc = this->uc();
    auto& rig = this->rig();
    uc.SetBackColor(0x0000FF00); // green
    EXPECT_EQ(rig.Shown(3, 3), 0x00FF00u);

    // The mask: left half pure blue (see-through with that key), right half red.
    std::vector<std::uint32_t> argb(60 * 30);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 60; ++x) {
            argb[y * 60 + x] = x < 30 ? 0xFF0000FF : 0xFFFF0000;
        }
    }
    const PictureRef mask = this->Argb(PictureKind::Bitmap, 60, 30, argb);
    uc.SetMaskColor(0x00FF0000);
    uc.SetMaskPicture(mask);
    uc.SetBackStyle(0);
    EXPECT_EQ(rig.Shown(3, 3), 0xFF00FFu);  // what lies behind
    EXPECT_EQ(rig.Shown(45, 3), 0x00FF00u); // the control's own image
    uc.SetMaskPicture(std::make_shared<const Picture>());
    EXPECT_EQ(rig.Shown(3, 3), 0x00FF00u); // no mask to cut with: the whole image shows
    uc.SetMaskPicture(nullptr);
    EXPECT_EQ(rig.Shown(3, 3), 0x00FF00u);
    // Outside a smaller mask picture nothing of the control shows.
    uc.SetMaskPicture(this->Argb(PictureKind::Bitmap, 2, 1, {0xFF0000FF, 0xFF00FF00}));
    EXPECT_EQ(rig.Shown(0, 0), 0xFF00FFu);
    EXPECT_EQ(rig.Shown(1, 0), 0x00FF00u);
    EXPECT_EQ(rig.Shown(2, 0), 0xFF00FFu);
    uc.SetMaskPicture(mask);
    uc.SetBackStyle(1);
    EXPECT_EQ(rig.Shown(3, 3), 0x00FF00u);
    EXPECT_EQ(rig.Shown(2, 0), 0x00FF00u);
}

TYPED_TEST_P(HostContract, TimerTicksWhileEnabledWithAnIntervalAndStopsFromItsOwnTick) {
    Timer& timer = this->host().AddTimer("Timer1");
    EXPECT_FALSE(timer.Enabled());
    int ticks = 0;
    timer.OnTick([&] {
        if (++ticks == 3) {
            timer.SetEnabled(false);
        }
    });
    timer.SetEnabled(true); // no interval yet: silent, as a stopped timer
    EXPECT_TRUE(timer.Enabled());
    this->rig().Idle(timer);
    EXPECT_EQ(ticks, 0);
    timer.SetInterval(1);
    EXPECT_EQ(timer.Interval(), 1);
    this->rig().RunTimer(timer, [&] { return ticks >= 3; });
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.Enabled());
    this->rig().Idle(timer);
    EXPECT_EQ(ticks, 3);
    EXPECT_THROW(timer.SetInterval(-1), Error);
    EXPECT_EQ(timer.Interval(), 1);
}

TYPED_TEST_P(HostContract, TheDefaultButtonSignalReachesTheControlAndReadsBack) {
    ContainerServices& c = this->host().Container();
    EXPECT_FALSE(c.AmbientDisplayAsDefault());
    this->rig().SetDisplayAsDefault(true);
    EXPECT_TRUE(c.AmbientDisplayAsDefault());
    EXPECT_EQ(this->sink_.log, std::vector<std::string>{"Ambient DisplayAsDefault"});
    this->rig().SetDisplayAsDefault(false);
    EXPECT_FALSE(c.AmbientDisplayAsDefault());
    EXPECT_EQ(this->sink_.log.size(), 2u);
}

TYPED_TEST_P(HostContract, TheContainerIsInUserModeAtFifteenTwipsPerPixel) {
    ContainerServices& c = this->host().Container();
    EXPECT_EQ(c.TwipsPerPixelX(), 15.0f);
    EXPECT_EQ(c.TwipsPerPixelY(), 15.0f);
    EXPECT_TRUE(c.AmbientUserMode());
    ASSERT_NE(c.AmbientFont(), nullptr);
    EXPECT_EQ(c.AmbientFont()->spec().face, "MS Sans Serif");
    EXPECT_NE(this->uc().hWnd(), 0);
    std::vector<std::string> keys;
    this->rig().WatchPropertyChanges([&](std::string_view key) { keys.emplace_back(key); });
    c.PropertyChanged("Caption");
    EXPECT_EQ(keys, std::vector<std::string>{"Caption"});
}

TYPED_TEST_P(HostContract, PlaceVisibilityNameAndFocusRingReadBack) {
    ControlHost& host = this->host();
    EXPECT_EQ(host.LeftTwips(), 150.0f);
    EXPECT_EQ(host.TopTwips(), 300.0f);
    host.SetLeftTwips(337.5f); // kept as given, whatever the pixels
    host.SetTopTwips(-45);
    EXPECT_EQ(host.LeftTwips(), 337.5f);
    EXPECT_EQ(host.TopTwips(), -45.0f);
    EXPECT_TRUE(host.Visible());
    host.SetVisible(false);
    EXPECT_FALSE(host.Visible());
    host.SetVisible(true);
    EXPECT_TRUE(host.Visible());
    EXPECT_EQ(host.AccessibleName(), "");
    host.SetAccessibleName("Back");
    EXPECT_EQ(host.AccessibleName(), "Back");
    EXPECT_FALSE(host.KeyboardFocusRing());
    host.SetKeyboardFocusRing(true);
    EXPECT_TRUE(host.KeyboardFocusRing());
}

TYPED_TEST_P(HostContract, WithoutASinkNothingIsSent) {
    this->host().SetNotifications(nullptr);
    this->uc().SetWidthTwips(1500);
    this->rig().SetDisplayAsDefault(true);
    EXPECT_TRUE(this->sink_.log.empty());
    EXPECT_EQ(this->uc().ScaleWidth(), 100.0f);
}

TYPED_TEST_P(HostContract, ReleasesEveryContextAndBitmap) {
    this->rig_.reset();
    const gdi::LiveCounts before = gdi::GetLiveCounts();
    {
        TypeParam rig;
        rig.Host().AddPictureBox("a", 150, 150, true);
        rig.Host().UserControl().SetWidthTwips(300);
        EXPECT_GT(gdi::GetLiveCounts().contexts, before.contexts);
    }
    const gdi::LiveCounts after = gdi::GetLiveCounts();
    EXPECT_EQ(after.contexts, before.contexts);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
}

REGISTER_TYPED_TEST_SUITE_P(HostContract,
                            ResizeSnapsToWholePixelsAndNotifiesBeforeReturningOnlyOnAChange,
                            RefusedSizesChangeNothingAndAnEndlessOneIsEmpty,
                            GrowingKeepsThePixelsAndFillsTheNewAreaWithBackColor,
                            ClsFillsWithBackColorThenBlendsThePictureOverIt,
                            PictureBoxesKeepTheirDesignSizeOrTakeTheirPictures,
                            LineEndsRoundHalvesToEvenAndNonFiniteReadsZero,
                            TextIsDrawnInTheFontItIsMeasuredIn,
                            TheScreenShowsTheImageOrOnlyTheMasksDrawnPixels,
                            TimerTicksWhileEnabledWithAnIntervalAndStopsFromItsOwnTick,
                            TheDefaultButtonSignalReachesTheControlAndReadsBack,
                            TheContainerIsInUserModeAtFifteenTwipsPerPixel,
                            PlaceVisibilityNameAndFocusRingReadBack, WithoutASinkNothingIsSent,
                            ReleasesEveryContextAndBitmap);

} // namespace vellumo::fakes

// The button on a host that keeps its images at a device scale (a dense screen): every
// look it draws is its scale-1 look with each pixel a block, so its rules stay exact in
// its own pixels; only a picture's sharper rendition adds detail; and a host that changes
// scale and sends the resize notification gets the look drawn afresh at the new one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "buttonex/button_ex.h"
#include "buttonex/button_ex_peer.h"
#include "tests/buttonex/fixture.h"
#include "tests/fakes/host/memory_host.h"

namespace vellumo {
namespace {

using fakes::Image;
using testing::PictureFromRows;

// A new button of 61 x 53 pixels (the toolbar's) on a host at scale.
struct ScaledRig {
    // Declared before the button because the button is built on the host and detaches from it when
    // destroyed. Members are destroyed in reverse order, so the button goes while its host is
    // still alive.
    fakes::MemoryControlHost host;
    std::unique_ptr<ButtonEx> button;

    explicit ScaledRig(int scale) {
        // The scale has to be set before the button exists, so that whatever the calls below draw
        // is drawn at that scale. Changing it under a live button is a separate case, left to the
        // last test.
        host.SetDeviceScale(scale);
        button = std::make_unique<ButtonEx>(host);
        button->Initialize();
        button->InitProperties();
        // The size is given in twips and does not involve the scale: the control stays 61 x 53 of
        // its own pixels, and only the device image grows, to 122 x 106 at scale 2.
        host.UserControl().SetWidthTwips(PixelsToTwips(61));
        host.UserControl().SetHeightTwips(PixelsToTwips(53));
    }
};

// Builds the expected image for a finer scale. Integer division picks the source pixel: at scale
// 2, columns 0 and 1 copy source column 0, columns 2 and 3 copy column 1. Rows are the outer loop
// because the pixels are stored row by row.
Image Blocks(const Image& image, int scale) {
    Image out{image.width * scale, image.height * scale, {}};
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels.push_back(image.at(x / scale, y / scale));
    return out;
}

// A 12 x 10 picture with see-through (pure blue, the default key) corners, a light
// top-left pixel (the silhouette's key) and a few colours.
PictureRef Icon() {
    std::vector<std::vector<std::uint32_t>> rows(10, std::vector<std::uint32_t>(12, 0x20A040));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            // Gives the key colour to the pixels whose coordinates add up to a multiple of 5, such
            // as (4, 1) and (3, 2). The writes below come later and win where they overlap: (8, 7)
            // adds up to 15 but ends as 0xC03010.
            if ((x + y) % 5 == 0)
                rows[y][x] = 0x0000FF;
            if (x > 7 && y > 6)
                rows[y][x] = 0xC03010;
        }
    // Has to come after the loop, which has just given (0, 0) the key colour because its sum is 0.
    rows[0][0] = 0xF0F0F0;
    return PictureFromRows(rows);
}

struct Look {
    std::string name;
    // Kept as a function so that the same look can be applied to a new button at each scale; Drawn
    // calls it before asking for the state.
    std::function<void(ButtonEx&)> set_up;
    std::int32_t state;
};

// Yields 54 looks: 3 appearances by 5 border styles by 3 states make 45, the toolbar look adds 3,
// and six single cases follow.
std::vector<Look> Looks() {
    std::vector<Look> looks;
    for (std::int32_t appearance : {0, 1, 2})
        for (std::int32_t border : {0, 1, 2, 3, 4})
            for (std::int32_t state : {ButtonState::Down, ButtonState::Up, ButtonState::Over})
                looks.push_back({"framed, appearance " + std::to_string(appearance) +
                                     ", border style " + std::to_string(border),
                                 [=](ButtonEx& b) {
                                     // This runs after Looks has returned, so the loop values are
                                     // captured by copy; a reference would dangle. The looks that
                                     // call toolbar copy that lambda for the same reason.
                                     b.SetAppearance(appearance);
                                     b.SetBorderStyle(border);
                                     b.SetCaption("&Back");
                                 },
                                 state});
    const auto toolbar = [](ButtonEx& b) {
        b.SetAppearance(0);
        b.SetCaption("Home");
        b.SetCaptionOffsetX(-25);
        b.SetCaptionOffsetY(17);
        b.SetPicture(Icon());
        b.SetPictureDown(nullptr);
        b.SetPictureOver(nullptr);
        b.SetPictureOffsetX(9);
    };
    for (std::int32_t state : {ButtonState::Down, ButtonState::Up, ButtonState::Over})
        looks.push_back({"the toolbar's picture and caption", toolbar, state});
    looks.push_back({"the highlight silhouette",
                     [=](ButtonEx& b) {
                         toolbar(b);
                         b.SetHighlightPicture(kTrue);
                         b.SetHighlightColor(0x000080FF);
                     },
                     ButtonState::Over});
    looks.push_back({"disabled: embossed caption",
                     [=](ButtonEx& b) {
                         toolbar(b);
                         b.SetEnabled(kFalse);
                     },
                     ButtonState::Up});
    looks.push_back({"the focus rectangle and default border",
                     [](ButtonEx& b) {
                         b.SetAppearance(1);
                         b.SetAllowFocus(kTrue);
                         b.SetAllowDefault(kTrue);
                         b.SetCaption("OK");
                         // Set directly through the peer, since Drawn sends no focus notification.
                         // The redraw in Drawn comes after the set-up and so sees the cue.
                         ButtonExPeer::FocusCue(b) = kTrue;
                     },
                     ButtonState::Up});
    looks.push_back({"right to left",
                     [](ButtonEx& b) {
                         b.SetRightToLeft(kTrue);
                         b.SetCaption("Wide caption");
                     },
                     ButtonState::Over});
    looks.push_back({"a latched toggle",
                     [](ButtonEx& b) {
                         b.SetStyle(1);
                         b.SetValue(0);
                         b.SetCaption("On");
                     },
                     ButtonState::Up});
    looks.push_back({"skinned",
                     [](ButtonEx& b) {
                         b.SetAppearance(2);
                         b.SetSkinUp(Icon());
                         b.SetCaption("S");
                     },
                     ButtonState::Up});
    return looks;
}

// Each call uses a new rig, so nothing carries over between looks or scales. The state is drawn
// explicitly once the properties are set, and the image is returned by value because the rig ends
// with the call.
Image Drawn(int scale, const Look& look) {
    ScaledRig rig(scale);
    look.set_up(*rig.button);
    ButtonExPeer::RedrawButton(*rig.button, look.state);
    return rig.host.UserControlImpl().DeviceView();
}

TEST(ButtonAtDeviceScale, EveryLookIsItsOwnLookInBlocks) {
    for (const Look& look : Looks()) {
        const Image one = Drawn(1, look);
        for (int scale : {2, 3}) {
            const Image fine = Drawn(scale, look);
            ASSERT_EQ(fine.width, one.width * scale) << look.name;
            // The widths are already known to match, so equal pixel lists also mean equal heights.
            EXPECT_TRUE(fine.pixels == Blocks(one, scale).pixels)
                << look.name << ", state " << look.state << ", at scale " << scale;
        }
    }
}

TEST(ButtonAtDeviceScale, APictureWithASharperRenditionShowsItInPlace) {
    // The 2 x rendition: every device pixel its own colour, opaque, never the key.
    const PictureRef base = Icon();
    PictureRendition sharper{2, {}};
    // 24 x 20 is the 12 x 10 picture doubled each way. The colours run from 0x101010 to 0x15AEEF,
    // so the sum never spills into the alpha byte, and the red part is at least 0x10, which keeps
    // them apart from the key 0x0000FF.
    for (int i = 0; i < 24 * 20; ++i)
        sharper.argb.push_back(0xFF000000 | static_cast<std::uint32_t>(0x101010 + i * 0x0301));
    const auto icon = std::make_shared<const Picture>(*base, sharper);

    const auto set_up = [&](ButtonEx& b) {
        b.SetAppearance(0);
        b.SetCaption("");
        b.SetPicture(icon);
        b.SetPictureOffsetX(9);
    };
    ScaledRig one(1), two(2);
    set_up(*one.button);
    set_up(*two.button);
    ButtonExPeer::RedrawButton(*one.button, ButtonState::Up);
    ButtonExPeer::RedrawButton(*two.button, ButtonState::Up);
    // Serves as the expected image outside the picture. Inside it the two scales are meant to
    // differ, because the scale-1 button has only the base picture's pixels to show there.
    const Image coarse = Blocks(one.host.UserControlImpl().DeviceView(), 2);
    const Image fine = two.host.UserControlImpl().DeviceView();

    // Placed by the rules in pixels (left 6 + 9, centred: 53 \ 2 - 10 \ 2 = 21), the same
    // at both scales; drawn there from the rendition, pixel for pixel.
    const int left = 15 * 2, top = 21 * 2;
    for (int y = 0; y < fine.height; ++y)
        for (int x = 0; x < fine.width; ++x) {
            const bool in_picture = x >= left && x < left + 24 && y >= top && y < top + 20;
            // The mask drops the alpha byte, which the drawn image does not carry. Device pixel
            // (31, 42) is the second of the picture's first row, so it takes entry 1, 0x101311.
            const std::uint32_t wanted =
                in_picture ? sharper.argb[(y - top) * 24 + (x - left)] & 0xFFFFFF : coarse.at(x, y);
            ASSERT_EQ(fine.at(x, y), wanted) << "device pixel " << x << ", " << y;
        }
}

TEST(ButtonAtDeviceScale, ANewScaleAndTheResizeNotificationDrawTheLookAfresh) {
    const auto set_up = [](ButtonEx& b) {
        b.SetAppearance(1);
        b.SetCaption("&Back");
        b.SetPicture(Icon());
    };
    ScaledRig moved(1);
    set_up(*moved.button);
    // The change of scale alone is not what is tested: the notification after it has to make the
    // button draw again, with no call to RedrawButton on this rig.
    moved.host.SetDeviceScale(2);
    moved.host.Notifications()->OnResize();

    ScaledRig native(2);
    set_up(*native.button);
    // Up is the state to compare with, because the resize notification redraws the other button as
    // Up.
    ButtonExPeer::RedrawButton(*native.button, ButtonState::Up);
    EXPECT_TRUE(moved.host.UserControlImpl().DeviceView().pixels ==
                native.host.UserControlImpl().DeviceView().pixels);
}

} // namespace
} // namespace vellumo

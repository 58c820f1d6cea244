// Every redraw releases the contexts and bitmaps it creates, in every look.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/buttonex/fixture.h"

namespace vellumo {
namespace {

using testing::Rig;

// One look under test: setup runs once, before the baseline count, and vary runs ahead of every
// counted redraw. A look with nothing to vary passes NoChange, because calling an empty
// std::function throws.
struct Look {
    // Becomes the test's name suffix through the lambda at the end of the instantiation, so it has
    // to be unique and free of spaces and punctuation.
    std::string name;
    std::function<void(Rig&)> setup;
    // Changes the properties between redraws; i counts the redraws.
    std::function<void(Rig&, int i)> vary;
};

class RedrawResources : public ::testing::TestWithParam<Look> {};

constexpr std::int32_t kStates[] = {0, 1, 2, 3, 4, 7};

TEST_P(RedrawResources, ThousandsOfRedrawsLeaveNothingAlive) {
    const Look& look = GetParam();
    Rig rig(61, 53);
    rig.button.SetCaption("&Back");
    rig.ClearStatePictures();
    rig.button.SetPicture(testing::PictureFromRows({{0xFFFFFF, 0xFF0000, 0x0000FF},
                                                    {0x00FF00, 0xFFFFFF, 0x000000},
                                                    {0xFFFFFF, 0x808080, 0xFFFFFF}}));
    look.setup(rig);
    rig.Redraw(ButtonState::Up); // any size change of a skin happens here, once
    // Taken after the first redraw, so whatever the setup and that redraw keep alive is in both
    // counts. One object lost per redraw would then show as a difference of 3000.
    const gdi::LiveCounts before = gdi::GetLiveCounts();
    for (int i = 0; i < 3000; ++i) {
        look.vary(rig, i);
        // The cue flips once all six codes have been drawn: i = 0 to 5 run without it, 6 to 11
        // with it.
        ButtonExPeer::FocusCue(rig.button) = (i / 6) % 2 ? kTrue : kFalse;
        rig.Redraw(kStates[i % 6]);
    }
    const gdi::LiveCounts after = gdi::GetLiveCounts();
    EXPECT_EQ(after.contexts, before.contexts);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
}

void NoChange(Rig&, int) {}

INSTANTIATE_TEST_SUITE_P(
    Looks, RedrawResources,
    ::testing::Values(Look{"FramedEveryAppearanceAndBorderStyle",
                           [](Rig& rig) { rig.button.SetSkinUp(nullptr); },
                           [](Rig& rig, int i) {
                               // Each state and cue under each of 4 x 6 combinations.
                               rig.button.SetAppearance((i / 12) % 4);
                               // The full cycle takes 288 redraws, so 3000 pass through it ten
                               // times. For example, i = 100 gives Appearance 0, BorderStyle 2,
                               // state code 4 and no cue.
                               rig.button.SetBorderStyle((i / 48) % 6);
                           }},
                      Look{"Skinned",
                           [](Rig& rig) {
                               rig.button.SetAppearance(2);
                               // The skins use the same 61 by 53 as the rig, so they differ from
                               // each other in colour only.
                               rig.button.SetSkinUp(fakes::MakeSolidPicture(61, 53, 0x00FF00));
                               rig.button.SetSkinDown(fakes::MakeSolidPicture(61, 53, 0xFF0000));
                               rig.button.SetSkinOver(fakes::MakeSolidPicture(61, 53, 0xFFFF00));
                               rig.button.SetSkinDisabled(
                                   fakes::MakeSolidPicture(61, 53, 0x808080));
                               rig.button.SetSkinFocus(fakes::MakeSolidPicture(61, 53, 0x00FFFF));
                           },
                           NoChange},
                      Look{"HighlightSilhouette",
                           [](Rig& rig) {
                               rig.button.SetHighlightPicture(kTrue);
                               rig.button.SetHighlightColor(0x000000FF);
                           },
                           NoChange},
                      Look{"KeyFromPicture",
                           [](Rig& rig) { rig.button.SetTransparentColor(0xFFFFFFFF); }, NoChange},
                      Look{"Disabled", [](Rig& rig) { rig.button.SetEnabled(kFalse); }, NoChange}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace vellumo

// Time of one RedrawButton for a 61 x 53 pixel button on the in-memory host: framed with
// a 32 x 32 picture and a caption (plain copy and highlight silhouette), and skinned.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "buttonex/button_ex.h"
#include "buttonex/button_ex_peer.h"
#include "platform/base/units.h"
#include "tests/fakes/host/memory_host.h"

namespace vellumo {
namespace {

// A 32 x 32 icon-like bitmap: blue (the default key) around a disc of colours.
PictureRef MakeIcon() {
    std::vector<std::uint32_t> argb(32 * 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int dx = x - 16;
            const int dy = y - 16;
            argb[static_cast<std::size_t>(y * 32 + x)] =
                dx * dx + dy * dy < 196
                    ? 0xFF000000u | static_cast<std::uint32_t>(x * 8 << 16 | y * 8)
                    : 0xFF0000FFu;
        }
    }
    return fakes::MakeArgbPicture(PictureKind::Bitmap, 32, 32, std::move(argb));
}

struct Button {
    fakes::MemoryControlHost host;
    ButtonEx button{host};
    Button() {
        button.Initialize();
        button.InitProperties();
        host.UserControl().SetWidthTwips(PixelsToTwips(61));
        host.UserControl().SetHeightTwips(PixelsToTwips(53));
        button.SetCaption("&Back");
        button.SetPicture(MakeIcon());
        button.SetPictureDown(nullptr);
        button.SetPictureOver(nullptr);
        button.SetPictureOffsetX(9);
        button.SetPictureOffsetY(-6);
    }
};

void BM_RedrawFramed(benchmark::State& state) {
    Button b;
    b.button.SetAppearance(0);
    const std::int32_t look = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        ButtonExPeer::RedrawButton(b.button, look);
    }
}
// Up: plain keyed copy; Over: the same with a raised edge.
BENCHMARK(BM_RedrawFramed)->Arg(ButtonState::Up)->Arg(ButtonState::Over);

void BM_RedrawFramedSilhouette(benchmark::State& state) {
    Button b;
    b.button.SetAppearance(0);
    b.button.SetHighlightPicture(kTrue);
    for (auto _ : state) {
        ButtonExPeer::RedrawButton(b.button, ButtonState::Over);
    }
}
BENCHMARK(BM_RedrawFramedSilhouette);

void BM_RedrawSkinned(benchmark::State& state) {
    Button b;
    b.button.SetAppearance(2);
    b.button.SetSkinUp(fakes::MakeSolidPicture(61, 53, 0x336699));
    b.button.SetSkinOver(fakes::MakeSolidPicture(61, 53, 0x6699CC));
    ButtonExPeer::RedrawButton(b.button, ButtonState::Up); // takes the skin's size once
    for (auto _ : state) {
        ButtonExPeer::RedrawButton(b.button, ButtonState::Over);
    }
}
BENCHMARK(BM_RedrawSkinned);

} // namespace
} // namespace vellumo

BENCHMARK_MAIN();

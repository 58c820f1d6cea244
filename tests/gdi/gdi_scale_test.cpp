// Bitmaps kept at a device scale: every drawing service, run in logical pixels on a
// bitmap of scale s, gives exactly the scale-1 result with each pixel an s x s block (the
// drawing rules stay pixel-exact in their own pixels); copies between scales; and which
// scale a new bitmap or context takes.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "tests/gdi/gdi_fixture.h"

namespace vellumo::gdi::test {
namespace {

// A memory context holding a new colour bitmap of width x height logical pixels at scale.
class ScaledSurface {
public:
    ScaledSurface(int width, int height, int scale) {
        dc_ = CreateCompatibleDC(HDC{});
        SetDeviceScale(dc_, scale);
        bitmap_ = CreateScaledBitmap(width, height, scale);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~ScaledSurface() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    ScaledSurface(const ScaledSurface&) = delete;
    ScaledSurface& operator=(const ScaledSurface&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    std::vector<std::uint32_t> Device() const {
        const BitmapView view = GetBitmapPixels(bitmap_);
        return {view.pixels.begin(), view.pixels.end()};
    }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HBITMAP old_;
};

// Each pixel of a width-wide image as a scale x scale block.
std::vector<std::uint32_t> Blocks(const std::vector<std::uint32_t>& pixels, int width, int scale) {
    const int height = static_cast<int>(pixels.size()) / width;
    std::vector<std::uint32_t> out;
    for (int y = 0; y < height * scale; ++y)
        for (int x = 0; x < width * scale; ++x)
            out.push_back(pixels[static_cast<std::size_t>(y / scale) * width + x / scale]);
    return out;
}

constexpr int kW = 23;
constexpr int kH = 17;

// Draws on a surface (and may make its own at the surface's scale); the source surfaces
// a step copies from are filled the same way at every scale.
using Steps = std::function<void(HDC dc, int scale)>;

void Noise(HDC dc, int width, int height, unsigned seed) {
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetPixel(dc, x, y, rng() % 3 == 0 ? RGB(0x10, 0x20, 0x30) : rng() & 0xFFFFFF);
}

std::vector<std::uint32_t> DrawnAt(int scale, const Steps& steps) {
    ScaledSurface surface(kW, kH, scale);
    FillSolid(surface.dc(), RECT{0, 0, kW, kH}, RGB(200, 180, 160));
    steps(surface.dc(), scale);
    return surface.Device();
}

// A copy from a source of the destination's scale, with the source's colours set.
void CopyFrom(HDC dc, int scale, DWORD rop, int x, int y, int w, int h, int sx, int sy) {
    ScaledSurface source(kW, kH, scale);
    Noise(source.dc(), kW, kH, 7);
    SetBkColor(source.dc(), RGB(0x10, 0x20, 0x30));
    SetBkColor(dc, RGB(0, 0, 255));
    SetTextColor(dc, RGB(255, 255, 0));
    BitBlt(dc, x, y, w, h, source.dc(), sx, sy, rop);
}

struct Case {
    const char* name;
    Steps steps;
};

const Case kCases[] = {
    {"fills, partly outside",
     [](HDC dc, int) {
         FillSolid(dc, RECT{2, 3, 9, 8}, RGB(255, 0, 0));
         FillSolid(dc, RECT{-4, 12, 5, 40}, 0x80000010);
         FillSolid(dc, RECT{20, -1, 30, 2}, RGB(0, 0, 255));
     }},
    {"pixels, and pixels outside",
     [](HDC dc, int) {
         SetPixel(dc, 0, 0, RGB(1, 2, 3));
         SetPixel(dc, kW - 1, kH - 1, RGB(4, 5, 6));
         SetPixel(dc, kW, 0, RGB(7, 8, 9));
         SetPixel(dc, -1, 3, RGB(7, 8, 9));
     }},
    {"lines, steep, shallow, clipped and single",
     [](HDC dc, int) {
         DrawLine(dc, 0, 0, 22, 5, RGB(0, 128, 0));
         DrawLine(dc, 3, 16, 7, -9, RGB(0, 0, 128));
         DrawLine(dc, -10, 10, 40, 12, RGB(128, 0, 0));
         DrawLine(dc, 11, 11, 11, 11, RGB(9, 9, 9));
     }},
    {"edges of every kind, inset and filled",
     [](HDC dc, int) {
         RECT r{0, 0, kW, kH};
         DrawEdge(dc, &r, BDR_OUTER, BF_RECT | BF_ADJUST | BF_MONO);
         DrawEdge(dc, &r, EDGE_BUMP, BF_RECT | BF_ADJUST);
         DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_SOFT | BF_ADJUST);
         DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_FLAT | BF_MIDDLE);
         RECT side{15, 2, 21, 7};
         DrawEdge(dc, &side, EDGE_RAISED, BF_LEFT | BF_BOTTOM);
     }},
    {"focus rectangles, one over the other",
     [](HDC dc, int) {
         const RECT a{1, 1, 20, 15};
         const RECT b{4, 4, 30, 9};
         DrawFocusRect(dc, &a);
         DrawFocusRect(dc, &b);
     }},
    {"text with an access key, embossed, right-aligned and clipped",
     [](HDC dc, int) {
         SetTextColor(dc, RGB(0, 0, 160));
         DrawStateA(dc, nullptr, nullptr, "&Go", 0, 1, 1, 0, 0, DST_PREFIXTEXT);
         DrawStateA(dc, nullptr, nullptr, "Ab", 0, 4, 4, 0, 0, DST_TEXT | DSS_DISABLED);
         DrawStateA(dc, nullptr, nullptr, "x&y", 0, 2, 2, 20, 9, DST_PREFIXTEXT | DSS_RIGHT);
         DrawStateA(dc, nullptr, nullptr, "Wide", 0, 16, 9, 0, 0, DST_TEXT);
     }},
    {"every copy path and a truth-table rop",
     [](HDC dc, int scale) {
         for (DWORD rop : {SRCCOPY, NOTSRCCOPY, SRCAND, SRCINVERT, SRCPAINT, DSTINVERT, BLACKNESS,
                           WHITENESS, PATCOPY, DWORD{0x00B8074A}})
             CopyFrom(dc, scale, rop, static_cast<int>(rop % 7), static_cast<int>(rop % 5), 9, 6,
                      static_cast<int>(rop % 3), 2);
     }},
    {"copies clipped on every side",
     [](HDC dc, int scale) {
         CopyFrom(dc, scale, SRCCOPY, -3, -2, 9, 9, 4, 4);
         CopyFrom(dc, scale, SRCCOPY, 18, 12, 9, 9, 0, 0);
         CopyFrom(dc, scale, SRCCOPY, 5, 5, 30, 30, -2, -1);
     }},
    {"a copy within one bitmap, overlapping",
     [](HDC dc, int) {
         Noise(dc, kW, kH, 3);
         BitBlt(dc, 2, 3, 15, 10, dc, 0, 0, SRCCOPY);
         BitBlt(dc, 0, 0, 15, 10, dc, 3, 2, SRCINVERT);
     }},
    // The colour-keyed copy's own sequence: a blank monochrome mask made without a
    // context, selected into one compatible with the destination.
    {"a key mask through a blank monochrome bitmap",
     [](HDC dc, int) {
         Noise(dc, kW, kH, 5);
         const HDC mask = CreateCompatibleDC(dc);
         const HBITMAP bits = CreateBitmap(kW, kH, 1, 1, nullptr);
         const HGDIOBJ old = SelectObject(mask, bits);
         SetBkColor(dc, RGB(0x10, 0x20, 0x30));
         BitBlt(mask, 0, 0, kW, kH, dc, 0, 0, SRCCOPY);
         SetBkColor(dc, RGB(0, 200, 0));
         SetTextColor(dc, RGB(90, 0, 90));
         BitBlt(dc, 3, 1, kW, kH, mask, 0, 0, SRCAND);
         SelectObject(mask, old);
         DeleteObject(bits);
         DeleteDC(mask);
     }},
};

TEST(DeviceScale, EveryServiceDrawsEachLogicalPixelAsOneBlock) {
    const LiveCounts before = GetLiveCounts();
    for (const Case& c : kCases) {
        const std::vector<std::uint32_t> one = DrawnAt(1, c.steps);
        for (int scale : {2, 3}) {
            EXPECT_EQ(DrawnAt(scale, c.steps), Blocks(one, kW, scale))
                << c.name << " at scale " << scale;
        }
    }
    const LiveCounts after = GetLiveCounts();
    EXPECT_EQ(after.contexts, before.contexts);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
}

TEST(DeviceScale, RowsAndTruthTableAgreeAtAScale) {
    for (DWORD rop : {SRCCOPY, SRCAND, SRCINVERT, DWORD{0x00B8074A}}) {
        ScaledSurface a(kW, kH, 2), b(kW, kH, 2), source(kW, kH, 2);
        Noise(source.dc(), kW, kH, 11);
        Noise(a.dc(), kW, kH, 12);
        Noise(b.dc(), kW, kH, 12);
        BitBlt(a.dc(), 3, -1, 15, 12, source.dc(), 1, 4, rop);
        detail::BitBltTruthTable(b.dc(), 3, -1, 15, 12, source.dc(), 1, 4, rop);
        EXPECT_EQ(a.Device(), b.Device()) << std::hex << rop;
    }
}

TEST(DeviceScale, CopiesBetweenScalesTakeThePixelUnderEachCorner) {
    // A scale-1 source enlarges into blocks.
    const std::uint32_t rows[] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    Surface coarse(2, 2);
    for (int i = 0; i < 4; ++i)
        SetPixel(coarse.dc(), i % 2, i / 2, detail::ToColorref(rows[i]));
    ScaledSurface fine(2, 2, 3);
    ASSERT_TRUE(BitBlt(fine.dc(), 0, 0, 2, 2, coarse.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(fine.Device(), Blocks({rows, rows + 4}, 2, 3));

    // A scale-2 source gives each of its logical pixels by its top-left device pixel.
    ScaledSurface detailed(2, 1, 2);
    const BitmapView view = GetBitmapPixels(detailed.bitmap());
    for (std::size_t i = 0; i < view.pixels.size(); ++i)
        view.pixels[i] = static_cast<std::uint32_t>(0x010101 * (i + 1));
    Surface plain(2, 1);
    ASSERT_TRUE(BitBlt(plain.dc(), 0, 0, 2, 1, detailed.dc(), 0, 0, SRCCOPY));
    // Device row 0 holds 1, 2, 3, 4: the logical pixels start at 1 and 3.
    EXPECT_EQ(plain.At(0, 0), detail::ToColorref(0x010101));
    EXPECT_EQ(plain.At(1, 0), detail::ToColorref(0x030303));

    // And 2 to 3: each of the three device pixels of a logical one from the source pixel
    // under it, at two thirds of a source pixel each.
    ScaledSurface thirds(2, 1, 3);
    ASSERT_TRUE(BitBlt(thirds.dc(), 0, 0, 2, 1, detailed.dc(), 0, 0, SRCCOPY));
    const std::vector<std::uint32_t> device = thirds.Device();
    const std::vector<std::uint32_t> row(device.begin(), device.begin() + 6);
    EXPECT_EQ(row, (std::vector<std::uint32_t>{0x010101, 0x010101, 0x020202, 0x030303, 0x030303,
                                               0x040404}));
}

TEST(DeviceScale, NewBitmapsAndContextsTakeTheirScaleFromTheirContext) {
    const LiveCounts before = GetLiveCounts();
    ScaledSurface target(4, 3, 2);
    EXPECT_EQ(GetDeviceScale(target.dc()), 2);

    // A compatible context keeps its reference's scale; its compatible bitmaps too.
    const HDC compatible = CreateCompatibleDC(target.dc());
    EXPECT_EQ(GetDeviceScale(compatible), 2);
    const HDC screen = CreateCompatibleDC(HDC{});
    EXPECT_EQ(GetDeviceScale(screen), 1) << "a context of the screen";
    DeleteDC(screen);
    const HBITMAP colour = CreateCompatibleBitmap(target.dc(), 4, 3);
    EXPECT_EQ(GetBitmapPixels(colour).scale, 2);
    EXPECT_EQ(GetBitmapPixels(colour).width, 8);

    // A blank bitmap made without a context takes the scale of its first context, and
    // keeps it in a later one of another scale.
    const HBITMAP blank = CreateBitmap(4, 3, 1, 1, nullptr);
    EXPECT_EQ(GetBitmapPixels(blank).scale, 1);
    const HGDIOBJ old = SelectObject(compatible, blank);
    EXPECT_EQ(GetBitmapPixels(blank).scale, 2);
    EXPECT_EQ(GetBitmapPixels(blank).height, 6);
    SelectObject(compatible, old);
    const HDC plain = CreateCompatibleDC(HDC{});
    const HGDIOBJ plain_old = SelectObject(plain, blank);
    EXPECT_EQ(GetBitmapPixels(blank).scale, 2);
    SelectObject(plain, plain_old);

    // A bitmap given its bits keeps them at scale 1.
    const std::uint32_t bits[12] = {};
    const HBITMAP given = CreateBitmap(4, 3, 1, 32, bits);
    SelectObject(compatible, given);
    EXPECT_EQ(GetBitmapPixels(given).scale, 1);
    // Logical coordinates everywhere: the last pixel is (3, 2), at any scale.
    SetPixel(compatible, 3, 2, RGB(9, 8, 7));
    EXPECT_EQ(GetPixel(compatible, 3, 2), RGB(9, 8, 7));
    EXPECT_EQ(GetPixel(target.dc(), 3, 2), RGB(0, 0, 0));
    SetPixel(target.dc(), 3, 2, RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(target.dc(), 3, 2), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(target.dc(), 4, 2), CLR_INVALID);
    SelectObject(compatible, old);

    EXPECT_TRUE(DeleteObject(given));
    EXPECT_TRUE(DeleteObject(blank));
    EXPECT_TRUE(DeleteObject(colour));
    EXPECT_TRUE(DeleteDC(plain));
    EXPECT_TRUE(DeleteDC(compatible));
    const LiveCounts after = GetLiveCounts();
    EXPECT_EQ(after.bitmaps, before.bitmaps + 1) << "the target's own";
}

TEST(DeviceScale, ScalesOutOfRangeAndSizesTooLargeFail) {
    const HDC dc = CreateCompatibleDC(HDC{});
    EXPECT_FALSE(SetDeviceScale(dc, 0));
    EXPECT_FALSE(SetDeviceScale(dc, kMaxDeviceScale + 1));
    EXPECT_EQ(GetDeviceScale(dc), 1);
    EXPECT_TRUE(SetDeviceScale(dc, kMaxDeviceScale));
    EXPECT_FALSE(SetDeviceScale(HDC{}, 2));
    EXPECT_EQ(GetDeviceScale(HDC{}), 0);
    EXPECT_FALSE(CreateScaledBitmap(4, 4, 0));
    EXPECT_FALSE(CreateScaledBitmap(4, 4, kMaxDeviceScale + 1));
    // 20000 pixels fit a side at scale 1, not at scale 2.
    EXPECT_FALSE(CreateScaledBitmap(20000, 1, 2));
    const HBITMAP fits = CreateScaledBitmap(16000, 1, 2);
    EXPECT_TRUE(fits);
    DeleteObject(fits);
    // A blank bitmap whose finer size would be too large stays at its own.
    SetDeviceScale(dc, 2);
    const HBITMAP wide = CreateBitmap(20000, 1, 1, 1, nullptr);
    const HGDIOBJ old = SelectObject(dc, wide);
    EXPECT_TRUE(old);
    EXPECT_EQ(GetBitmapPixels(wide).scale, 1);
    SelectObject(dc, old);
    DeleteObject(wide);
    DeleteDC(dc);
}

} // namespace
} // namespace vellumo::gdi::test

// Decoding pictures with gdk-pixbuf (no display needed): formats, the bare DIB of a
// resource table, icon transparency, and refusal of everything else.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gtk/gtk_window_system.h"

namespace vellumo::gtk {
namespace {

using ByteVec = std::vector<std::uint8_t>;

// The view points into v, so v has to stay alive and unchanged while the view is in use.
Bytes View(const ByteVec& v) {
    return Bytes(v.data(), v.size());
}

// A 2 x 1 picture, red then half-transparent blue, saved by gdk-pixbuf as type.
ByteVec Encode(const char* type, bool alpha) {
    // The new pixels start uninitialised, and both are written below. With a single row, padding
    // between rows plays no part.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, 2, 1);
    guchar* p = gdk_pixbuf_get_pixels(pixbuf);
    const int n = alpha ? 4 : 3;
    // Alpha comes last, so copying n = 3 bytes drops it and copying 4 keeps it.
    const guchar red[] = {255, 0, 0, 255};
    const guchar blue[] = {0, 0, 255, 128};
    std::copy(red, red + n, p);
    std::copy(blue, blue + n, p + n);
    gchar* buffer = nullptr;
    gsize size = 0;
    const gboolean ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
    g_object_unref(pixbuf);
    // A failed save leaves buffer null and size 0, so the caller gets an empty vector along with
    // the failure. ASSERT would not compile in a function that returns a value.
    EXPECT_TRUE(ok) << type;
    ByteVec out(buffer, buffer + size);
    g_free(buffer);
    return out;
}

// A bare 24-bit DIB, bottom-up, 2 x 2: bottom row green, white; top row black, red.
ByteVec Dib24() {
    // The bytes left at zero count too: compression 0 means plain pixels. The values set below are
    // little-endian and fit in their low byte.
    ByteVec d(40, 0);
    d[0] = 40;
    d[4] = 2;   // width
    d[8] = 2;   // height
    d[12] = 1;  // planes
    d[14] = 24; // bits
    const std::uint8_t rows[] = {
        0, 255, 0, 255, 255, 255, 0, 0, // bottom row, padded to 8 bytes (BGR)
        0, 0,   0, 0,   0,   255, 0, 0, // top row
    };
    d.insert(d.end(), std::begin(rows), std::end(rows));
    return d;
}

// Literal bytes, because gdk-pixbuf has no built-in GIF saver for Encode to use.
const ByteVec kGif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x01, 0x00, 0xf0,
                      0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0x21, 0xf9, 0x04,
                      0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x02,
                      0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x0a, 0x00, 0x3b};

TEST(DecodePicture, EveryBookFormatGivesItsPixels) {
    struct Case {
        std::string what;
        ByteVec bytes;
        PictureKind kind;
        std::uint32_t first, second; // 0xAARRGGBB
    };
    // Alpha 128 is the 0x80 of the icon's 0x800000FF. The PNG with alpha must give 0xFF0000FF: its
    // blue is kept as it is, not blended with a background.
    const Case cases[] = {
        {"png", Encode("png", false), PictureKind::Bitmap, 0xFFFF0000, 0xFF0000FF},
        {"bmp", Encode("bmp", false), PictureKind::Bitmap, 0xFFFF0000, 0xFF0000FF},
        {"gif", kGif, PictureKind::Bitmap, 0xFFFF0000, 0xFF0000FF},
        // An icon keeps its alpha; a PNG with alpha becomes an opaque bitmap.
        {"ico", Encode("ico", true), PictureKind::Icon, 0xFFFF0000, 0x800000FF},
        {"png with alpha", Encode("png", true), PictureKind::Bitmap, 0xFFFF0000, 0xFF0000FF},
    };
    for (const auto& c : cases) {
        const PictureRef p = DecodePicture(View(c.bytes), false);
        ASSERT_TRUE(p) << c.what;
        ASSERT_EQ(p->kind(), c.kind) << c.what;
        // Guards the reads of argb()[0] and argb()[1] below, whatever size the icon has.
        ASSERT_EQ(p->pixel_width() * p->pixel_height() >= 2, true) << c.what;
        if (c.what == "ico") {
            // The icon saver pads to a square; the row of interest is the top one.
            EXPECT_EQ(p->argb()[0], c.first) << c.what;
            EXPECT_EQ(p->argb()[1] >> 24, c.second >> 24) << c.what;
            continue;
        }
        EXPECT_EQ(p->pixel_width(), 2) << c.what;
        EXPECT_EQ(p->pixel_height(), 1) << c.what;
        EXPECT_EQ(p->argb()[0], c.first) << c.what;
        EXPECT_EQ(p->argb()[1], c.second) << c.what;
    }
}

TEST(DecodePicture, JpegDecodesToRoughlyItsColours) {
    // Lossy and chroma-subsampled: one flat colour keeps the check meaningful.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8);
    // The fill colour is 0xRRGGBBAA while argb() gives 0xAARRGGBB, so the channels are compared
    // one by one below.
    gdk_pixbuf_fill(pixbuf, 0x2060E0FF);
    gchar* buffer = nullptr;
    gsize size = 0;
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, nullptr));
    g_object_unref(pixbuf);
    const ByteVec jpeg(buffer, buffer + size);
    g_free(buffer);
    const PictureRef p = DecodePicture(View(jpeg), false);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind(), PictureKind::Bitmap);
    EXPECT_EQ(p->pixel_width(), 8);
    // Pixel 27 is column 3 of row 3 (3 * 8 + 3), away from the edges.
    const std::uint32_t c = p->argb()[27];
    EXPECT_EQ(c >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 0x20, 6);
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 0x60, 6);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 0xE0, 6);
}

TEST(DecodePicture, BareDibNeedsTheDibFlag) {
    const ByteVec dib = Dib24();
    const PictureRef p = DecodePicture(View(dib), true);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->pixel_width(), 2);
    ASSERT_EQ(p->pixel_height(), 2);
    // argb() runs from the top row down while the DIB stores its bottom row first, so black and
    // red come before green and white.
    const std::uint32_t expected[] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p->argb()[i], expected[i]) << i;
    EXPECT_FALSE(DecodePicture(View(dib), false));
}

TEST(DecodePicture, RefusesWhatIsNoBookPicture) {
    ByteVec png = Encode("png", false);
    // The first half still has the PNG signature, so the refusal has to come from the missing
    // rest.
    const ByteVec truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    ByteVec bmp = Encode("bmp", false);
    const ByteVec bmp_header_only(bmp.begin(), bmp.begin() + 14);
    // gdk-pixbuf itself can load XPM, and SVG where a loader is installed, so these two check that
    // DecodePicture accepts less than the library does.
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='2' height='1'/>";
    const std::string xpm = "/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #FF0000\", \"a\"};";
    const std::pair<const char*, ByteVec> cases[] = {
        {"empty", {}},
        {"truncated png", truncated},
        {"bmp header only", bmp_header_only},
        {"svg", ByteVec(svg.begin(), svg.end())},
        {"xpm", ByteVec(xpm.begin(), xpm.end())},
        {"random bytes", ByteVec{1, 2, 3, 4, 5, 6, 7, 8}},
        {"dib flag on a too short header", ByteVec{40, 0, 0}},
    };
    // Both flag values are tried, because the DIB flag must not let through what is refused
    // without it. The bytes 40, 0, 0 begin like a DIB header but end inside its first field.
    for (const auto& [what, bytes] : cases) {
        EXPECT_FALSE(DecodePicture(View(bytes), false)) << what;
        EXPECT_FALSE(DecodePicture(View(bytes), true)) << what;
    }
}

} // namespace
} // namespace vellumo::gtk

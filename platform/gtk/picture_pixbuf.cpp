/*
 * Copies a picture's packed 32-bit pixels into a newly allocated GdkPixbuf, changing the channel
 * order but not the values.
 */
#include "platform/gtk/picture_pixbuf.h"

#include <cstddef>
#include <cstdint>

namespace vellumo::gtk {

GRef<GdkPixbuf> PixbufFromPicture(const Picture& picture) {
    const int w = picture.pixel_width();
    const int h = picture.pixel_height();
    if (w <= 0 || h <= 0)
        return {};
    GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h));
    if (!pixbuf)
        return {};
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const auto argb = picture.argb();
    for (int y = 0; y < h; ++y) {
        // Steps by the rowstride, since GdkPixbuf may pad its rows beyond 4 * w bytes; the source
        // has exactly w pixels a row.
        guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = argb[static_cast<std::size_t>(y) * w + x];
            // For example, 0x80FF2010 is stored as the bytes FF, 20, 10, 80.
            row[4 * x] = static_cast<guchar>(p >> 16);
            row[4 * x + 1] = static_cast<guchar>(p >> 8);
            row[4 * x + 2] = static_cast<guchar>(p);
            row[4 * x + 3] = static_cast<guchar>(p >> 24);
        }
    }
    return pixbuf;
}

} // namespace vellumo::gtk

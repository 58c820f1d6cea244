#include "buttonex/blit.h"

namespace vellumo {

namespace {

// A memory context compatible with a reference context, holding one bitmap it owns.
// Release (or the destructor) selects back the context's own bitmap, deletes the owned
// bitmap, then the context.
class ScratchContext {
public:
    ScratchContext(gdi::HDC reference, gdi::HBITMAP bitmap)
        : dc_(gdi::CreateCompatibleDC(reference)), bitmap_(bitmap) {
        if (dc_ && bitmap_) {
            previous_ = gdi::SelectObject(dc_, bitmap_);
        }
    }
    ScratchContext(const ScratchContext&) = delete;
    ScratchContext& operator=(const ScratchContext&) = delete;
    ~ScratchContext() { Release(); }

    gdi::HDC dc() const { return dc_; }

    void Release() {
        if (previous_) {
            gdi::SelectObject(dc_, previous_);
            previous_ = {};
        }
        if (bitmap_) {
            gdi::DeleteObject(bitmap_);
            bitmap_ = {};
        }
        if (dc_) {
            gdi::DeleteDC(dc_);
            dc_ = {};
        }
    }

private:
    gdi::HDC dc_;
    gdi::HBITMAP bitmap_;
    gdi::HBITMAP previous_;
};

gdi::HBITMAP NewMonochrome(int w, int h) {
    return gdi::CreateBitmap(w, h, 1, 1, nullptr);
}

// The key as a COLORREF; -1 reads it from the source pixel (px, py).
gdi::COLORREF ResolveKey(gdi::HDC source, std::uint32_t key, int px, int py) {
    if (key == kKeyFromSource) {
        return gdi::GetPixel(source, px, py);
    }
    return gdi::TranslateOleColor(key);
}

// The colour-keyed copy shared by TransparentBlit and TransparentBlitObject; with
// stop_on_failure the remaining copies are skipped after the first one that fails.
// The source's background colour is always restored, even after a failed mask copy, so
// that a failure never leaves the source context altered.
bool KeyedCopy(gdi::HDC dest, gdi::HDC source, gdi::COLORREF key, int dx, int dy, int sx, int sy,
               int w, int h, bool stop_on_failure) {
    ScratchContext mask(dest, NewMonochrome(w, h));
    ScratchContext inverse(dest, NewMonochrome(w, h));
    ScratchContext result(dest, gdi::CreateCompatibleBitmap(dest, w, h));
    ScratchContext picture(dest, gdi::CreateCompatibleBitmap(dest, w, h));

    bool all_succeeded = true;
    // False when the sequence must stop here.
    auto copy = [&](gdi::HDC to, int x, int y, gdi::HDC from, int fx, int fy, gdi::DWORD rop) {
        const bool ok = gdi::BitBlt(to, x, y, w, h, from, fx, fy, rop) != 0;
        all_succeeded = all_succeeded && ok;
        return ok || !stop_on_failure;
    };

    auto run = [&] {
        // Key pixels become 1 in the mask, all others 0.
        const gdi::COLORREF old_background = gdi::SetBkColor(source, key);
        const bool masked = copy(mask.dc(), 0, 0, source, sx, sy, gdi::SRCCOPY);
        gdi::SetBkColor(source, old_background);
        if (!masked) {
            return;
        }
        if (!copy(inverse.dc(), 0, 0, mask.dc(), 0, 0, gdi::NOTSRCCOPY)) {
            return;
        }
        // The background where the key is, black elsewhere.
        if (!copy(result.dc(), 0, 0, dest, dx, dy, gdi::SRCCOPY) ||
            !copy(result.dc(), 0, 0, mask.dc(), 0, 0, gdi::SRCAND)) {
            return;
        }
        // Black where the key is, the picture elsewhere.
        if (!copy(picture.dc(), 0, 0, source, sx, sy, gdi::SRCCOPY) ||
            !copy(picture.dc(), 0, 0, inverse.dc(), 0, 0, gdi::SRCAND)) {
            return;
        }
        if (!copy(result.dc(), 0, 0, picture.dc(), 0, 0, gdi::SRCINVERT)) {
            return;
        }
        copy(dest, dx, dy, result.dc(), 0, 0, gdi::SRCCOPY);
    };
    run();

    mask.Release();
    inverse.Release();
    result.Release();
    picture.Release();
    return all_succeeded;
}

} // namespace

void TransparentBlit(gdi::HDC dest, PictureBoxSurface& source, int dx, int dy, int sx, int sy,
                     int w, int h, std::uint32_t key) {
    const gdi::HDC from = source.hDC();
    KeyedCopy(dest, from, ResolveKey(from, key, 1, 1), dx, dy, sx, sy, w, h, false);
}

bool TransparentBlitObject(Surface& source, Surface& destination, std::uint32_t key, int dx, int dy,
                           int sx, int sy, int w, int h) {
    const gdi::HDC from = source.hDC();
    return KeyedCopy(destination.hDC(), from, ResolveKey(from, key, 0, 0), dx, dy, sx, sy, w, h,
                     true);
}

bool BlitMask(Surface& source, Surface& destination, std::uint32_t key, int dx, int dy, int sx,
              int sy, int w, int h) {
    const gdi::HDC from = source.hDC();
    const gdi::HDC to = destination.hDC();
    const gdi::COLORREF k = ResolveKey(from, key, 0, 0);
    ScratchContext mono(to, NewMonochrome(w, h));

    const gdi::COLORREF old_background = gdi::SetBkColor(from, k);
    const bool masked = gdi::BitBlt(mono.dc(), 0, 0, w, h, from, sx, sy, gdi::SRCCOPY) != 0;
    gdi::SetBkColor(from, old_background);
    // Monochrome to colour: 1 (key) becomes the destination's background, 0 its text colour.
    const bool copied = masked && gdi::BitBlt(to, dx, dy, w, h, mono.dc(), 0, 0, gdi::SRCCOPY) != 0;
    mono.Release();
    return copied;
}

bool BlitObject(Surface& source, Surface& destination, gdi::DWORD rop, int dx, int dy, int sx,
                int sy, int w, int h) {
    return gdi::BitBlt(destination.hDC(), dx, dy, w, h, source.hDC(), sx, sy, rop) != 0;
}

void HighlightBlit(PictureBoxSurface& source, Surface& destination, PictureBoxSurface& mask,
                   PictureBoxSurface& highlight, std::uint32_t colour, int x, int y, int w, int h) {
    highlight.SetBackColor(colour);
    // mask: its background B where the picture has its (0, 0) colour, its text colour T
    // elsewhere; highlight then holds colour ^ B and colour ^ T.
    BlitMask(source, mask, kKeyFromSource, 0, 0, 0, 0, w, h);
    BlitObject(mask, highlight, gdi::SRCINVERT, 0, 0, 0, 0, w, h);
    // Keyed on highlight's (0, 0), which is colour ^ B: only the silhouette gets through.
    TransparentBlitObject(highlight, destination, kKeyFromSource, x, y, 0, 0, w, h);
}

} // namespace vellumo

#pragma once
// Colour-keyed block copies between the button's surfaces, built from BitBlt masks.
// Every routine creates its own memory contexts and bitmaps and releases all of them
// before it returns; nothing is cached between calls.
//
// Key colours are OLE colours; kKeyFromSource (-1) takes the key from a pixel of the
// source instead: (1, 1) for TransparentBlit, (0, 0) for the others.

#include <cstdint>

#include "platform/control_host.h"
#include "platform/gdi/gdi.h"

namespace vellumo {

inline constexpr std::uint32_t kKeyFromSource = 0xFFFFFFFF;

// Copies w x h pixels of source at (sx, sy) to dest at (dx, dy), leaving dest unchanged
// where the source pixel equals key. Carries on after a failed copy; reports nothing.
void TransparentBlit(gdi::HDC dest, PictureBoxSurface& source, int dx, int dy, int sx, int sy,
                     int w, int h, std::uint32_t key);

// The same copy between two surfaces, keyed from the source's (0, 0) for -1. Stops at the
// first failed copy; true when every copy succeeded.
bool TransparentBlitObject(Surface& source, Surface& destination, std::uint32_t key, int dx, int dy,
                           int sx, int sy, int w, int h);

// Writes the two-colour mask of source into destination: destination's background colour
// where the source has the key, its text colour elsewhere. The second copy is skipped
// when the first fails; true when every copy succeeded.
bool BlitMask(Surface& source, Surface& destination, std::uint32_t key, int dx, int dy, int sx,
              int sy, int w, int h);

// One BitBlt with rop; true on success.
bool BlitObject(Surface& source, Surface& destination, gdi::DWORD rop, int dx, int dy, int sx,
                int sy, int w, int h);

// Paints every pixel of source that differs from its (0, 0) pixel onto destination at
// (x, y) in colour XOR mask's text colour (exactly colour when that text colour is black),
// using mask and highlight as scratch surfaces. Reports nothing.
void HighlightBlit(PictureBoxSurface& source, Surface& destination, PictureBoxSurface& mask,
                   PictureBoxSurface& highlight, std::uint32_t colour, int x, int y, int w, int h);

} // namespace vellumo

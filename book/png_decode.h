#pragma once
// Reading a PNG's pixels, for an icon whose large image is a PNG (as icon tools write the
// 256-pixel one), so that the smaller sizes can be scaled from it. Plain C++ with its own
// inflate: bookpack and the reader's --install share it, and neither links an image
// library for it. The icon is the book's, so the bytes are untrusted: every count is
// checked, and the output is bounded by the image's declared size (at most 1024 x 1024).

#include <optional>

#include "book/icon_scale.h"
#include "platform/base/bytes.h"

namespace vellumo {

// RGBA pixels of a PNG of 8-bit grey, grey and alpha, RGB or RGBA, or of a palette of 1,
// 2, 4 or 8 bits (tRNS honoured), not interlaced. Nullopt for anything else, and for
// damaged or truncated data.
std::optional<RgbaImage> DecodePng(Bytes png);

} // namespace vellumo

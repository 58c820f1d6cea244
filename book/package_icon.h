#pragma once
// The program icon is stored as one bare icon image (a DIB with its XOR and AND masks,
// or a PNG), without the directory of an .ico file; decoders want the file.

#include <cstdint>
#include <vector>

#include "platform/resource/package.h"

namespace vellumo {

// An .ico file holding image as its only entry; empty when image is neither a DIB with
// a BITMAPINFOHEADER nor a PNG, or too short to be one.
std::vector<std::uint8_t> IconFileFromImage(Bytes image);

} // namespace vellumo

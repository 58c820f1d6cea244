#pragma once
// Bitmaps stored in resource tables lack the 14-byte BITMAPFILEHEADER that image
// decoders expect; this puts one in front.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vellumo::gtk {

// A .bmp file from a bare DIB (info header, colour table, pixels). Nullopt when the
// header is too short or its sizes do not fit the bytes.
std::optional<std::vector<std::uint8_t>> BmpFileFromDib(std::span<const std::uint8_t> dib);

} // namespace vellumo::gtk

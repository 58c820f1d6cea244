#pragma once
// A book's icon as PNG files, the form desktops take icons in: each image of an .ico
// (or of the package's icon group) decoded from its DIB, or passed through when it is
// already a PNG.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/resource/package.h"

namespace vellumo {

struct IconPng {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> png;
    // The decoded pixels (RGBA, straight alpha), to scale from; empty for a PNG image
    // passed through as it was.
    std::vector<std::uint8_t> rgba;
};

// The sizes icon themes are asked for: menus 16 to 32, docks and launchers 48 to 256.
inline constexpr std::array<std::uint32_t, 7> kDesktopIconSizes{16, 24, 32, 48, 64, 128, 256};

// One PNG for each of kDesktopIconSizes: the icon's own image of that size where it has
// one, else one scaled (ScaleRgba) from its decoded image nearest above that size, or
// from its largest when none is larger. A size no decoded image can give is left out;
// empty when the icon has no image.
std::vector<IconPng> DesktopIconSet(const std::vector<IconPng>& icons);

// One icon image: a DIB (BITMAPINFOHEADER, 1, 4, 8, 24 or 32 bits per pixel,
// uncompressed, XOR then AND mask) or a PNG. Nullopt for anything else or for bytes too
// short for the sizes the header gives.
std::optional<IconPng> IconImageToPng(Bytes image);

// RGBA pixels, rows top to bottom, as a PNG (deflate's stored blocks: icons are small).
std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::uint8_t>& rgba);

// Every square size the icon holds, smallest first, one PNG each (the image with the
// most bits per pixel where a size comes twice). Images that do not decode are left out.
std::vector<IconPng> IconPngsFromIco(Bytes ico);
// The same from a package's icon group (GROUP_ICON 1 and the ICON entries it names).
std::vector<IconPng> IconPngsFromPackage(const ResourcePackage& package);

} // namespace vellumo

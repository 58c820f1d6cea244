// libFuzzer target: a book's icon as bookpack and --install read it, on arbitrary bytes:
// the .ico directory and its DIB and PNG images (our own inflate among them), and the
// scaling to the desktop's sizes. Bytes that start like a PNG go to the PNG reader too.

#include <cstddef>
#include <cstdint>

#include "book/icon_png.h"
#include "book/png_decode.h"

namespace {

volatile std::uint8_t sink;

void Touch(const std::vector<std::uint8_t>& bytes) {
    std::uint8_t x = 0;
    for (const std::uint8_t b : bytes) {
        x ^= b;
    }
    sink = x;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vellumo::Bytes bytes(data, size);
    if (const auto image = vellumo::DecodePng(bytes)) {
        Touch(image->pixels);
    }
    if (const auto one = vellumo::IconImageToPng(bytes)) {
        Touch(one->png);
    }
    for (const vellumo::IconPng& icon : vellumo::DesktopIconSet(vellumo::IconPngsFromIco(bytes))) {
        Touch(icon.png);
    }
    return 0;
}

// Reading PNGs as an icon's large image comes: against ImageMagick's encoder (every
// colour type, its own filters and compression) and decoder, on our own encoder's output,
// and on damaged bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "book/icon_png.h"
#include "book/png_decode.h"

namespace vellumo {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

class PngDecode : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vellumo-png-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// A picture with gradients, transparency and detail, written by ImageMagick as each kind
// of PNG; our pixels must be what ImageMagick reads back from the same file.
TEST_F(PngDecode, ReadsWhatImageMagickWrites) {
    const fs::path source = dir_ / "source.png";
    ASSERT_EQ(Shell("/usr/bin/convert -size 37x29 gradient:'#ff8000-#0040c0' \\( -size 37x29 "
                    "radial-gradient:white-black \\) -alpha off -compose copy_opacity -composite "
                    "-fill '#20a040' -draw 'circle 18,14 24,14' '" +
                    source.string() + "'"),
              0);
    struct Kind {
        const char* name;
        const char* options; // the last word goes right before the file name
        int colour_type, depth;
    };
    for (const Kind& k : std::vector<Kind>{
             {"rgba", "PNG32:", 6, 8},
             {"rgb", "-background white -flatten PNG24:", 2, 8},
             {"grey",
              "-background white -flatten -colorspace gray -define png:color-type=0 "
              "-define png:bit-depth=8 PNG:",
              0, 8},
             {"grey-alpha",
              "-colorspace gray -define png:color-type=4 -define png:bit-depth=8 PNG:", 4, 8},
             {"palette", "-colors 60 PNG8:", 3, 8},
             {"palette-4bit", "-colors 12 -define png:color-type=3 -define png:bit-depth=4 PNG:", 3,
              4}}) {
        const fs::path file = dir_ / (std::string(k.name) + ".png");
        const fs::path raw = dir_ / (std::string(k.name) + ".rgba");
        // "PNG32:" and the like go right before the file name.
        std::string options = k.options;
        const auto colon = options.rfind(' ');
        const std::string prefix = colon == std::string::npos ? options : options.substr(colon + 1);
        const std::string rest = colon == std::string::npos ? "" : options.substr(0, colon);
        ASSERT_EQ(Shell("/usr/bin/convert '" + source.string() + "' " + rest + " " + prefix + "'" +
                        file.string() + "'"),
                  0)
            << k.name;
        ASSERT_EQ(
            Shell("/usr/bin/convert '" + file.string() + "' -depth 8 rgba:'" + raw.string() + "'"),
            0)
            << k.name;
        const std::vector<std::uint8_t> bytes = ReadAll(file);
        ASSERT_GT(bytes.size(), 26U) << k.name;
        EXPECT_EQ(bytes[25], k.colour_type) << k.name << ": ImageMagick wrote another kind";
        EXPECT_EQ(bytes[24], k.depth) << k.name;
        const auto image = DecodePng(bytes);
        ASSERT_TRUE(image.has_value()) << k.name;
        EXPECT_EQ(image->width, 37U) << k.name;
        EXPECT_EQ(image->height, 29U) << k.name;
        std::vector<std::uint8_t> want = ReadAll(raw);
        ASSERT_EQ(image->pixels.size(), want.size()) << k.name;
        // ImageMagick reports fully transparent pixels' colour as it likes; compare alpha
        // there and everything elsewhere.
        std::size_t differ = 0;
        for (std::size_t i = 0; i < want.size(); i += 4) {
            const bool clear = want[i + 3] == 0 && image->pixels[i + 3] == 0;
            for (std::size_t c = clear ? 3 : 0; c < 4; ++c) {
                differ += image->pixels[i + c] != want[i + c] ? 1 : 0;
            }
        }
        EXPECT_EQ(differ, 0U) << k.name;
    }
}

TEST_F(PngDecode, ReadsOurOwnEncoderAndRefusesDamage) {
    std::vector<std::uint8_t> rgba(5 * 3 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        rgba[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    const std::vector<std::uint8_t> png = EncodePng(5, 3, rgba);
    const auto image = DecodePng(png);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixels, rgba);
    // Cut anywhere, or with its data bytes flipped, it is refused or still gives an image
    // of the declared size; never more.
    for (std::size_t cut = 0; cut < png.size(); ++cut) {
        const std::vector<std::uint8_t> shorter(png.begin(), png.begin() + static_cast<long>(cut));
        const auto got = DecodePng(shorter);
        if (got) {
            EXPECT_EQ(got->pixels.size(), rgba.size()) << cut;
        }
    }
    for (std::size_t at = 8; at < png.size(); ++at) {
        std::vector<std::uint8_t> flipped = png;
        flipped[at] ^= 0x5A;
        if (const auto got = DecodePng(flipped)) {
            EXPECT_EQ(got->pixels.size(), std::size_t{got->width} * got->height * 4) << at;
            EXPECT_LE(got->width, 1024U) << at;
        }
    }
    EXPECT_FALSE(DecodePng(std::vector<std::uint8_t>{}));
    EXPECT_FALSE(DecodePng(std::vector<std::uint8_t>(100, 0)));
}

// An icon whose 256-pixel image is a PNG: the sizes below 256 are scaled from it.
TEST_F(PngDecode, AnIconsPngImageServesTheSmallerSizes) {
    std::vector<std::uint8_t> white(256 * 256 * 4, 255);
    const auto png = IconImageToPng(EncodePng(256, 256, white));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->rgba, white);
    EXPECT_EQ(DesktopIconSet({*png}).size(), kDesktopIconSizes.size());
}

} // namespace
} // namespace vellumo

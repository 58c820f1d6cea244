/*
 * Checks the CRC-32 against known values, both in one call and continued across two pieces.
 */
#include "platform/base/crc32.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vellumo {
namespace {

Bytes Of(std::string_view s) {
    return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

TEST(Crc32, GivesTheStandardCheckValues) {
    const struct {
        std::string_view text;
        std::uint32_t crc;
    } cases[] = {
        {"", 0x00000000},
        {"a", 0xE8B7BE43},
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Crc32(Of(c.text)), c.crc) << c.text;
    }
}

TEST(Crc32, GoesOnFromWhereAnEarlierPieceEnded) {
    const std::string_view text = "The quick brown fox jumps over the lazy dog";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        // The CRC of the first piece is passed as the starting value for the second. The end cuts
        // cover empty pieces: at 0 the first call sees no bytes, and at 43 the second must return
        // its starting value unchanged.
        EXPECT_EQ(Crc32(Of(text.substr(cut)), Crc32(Of(text.substr(0, cut)))), 0x414FA339U)
            << "cut at " << cut;
    }
}

} // namespace
} // namespace vellumo

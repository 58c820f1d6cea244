/*
 * Checks reading and writing of integers in byte buffers at explicit positions. Reads that run
 * past the end give nullopt, while a patch past the end throws. The writer test reads its last
 * patch back through the reader, so the two must agree on byte order.
 */
#include "platform/base/bytes.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vellumo {
namespace {

TEST(LeReader, ReadsLittleEndianAndRefusesWhatRunsPastTheEnd) {
    const std::uint8_t raw[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    const LeReader in(raw);
    EXPECT_EQ(in.u8(0), 0x01);
    EXPECT_EQ(in.u16(1), 0x0302);
    EXPECT_EQ(in.u32(1), 0x05040302u);
    EXPECT_EQ(in.u64(1), 0x0908070605040302u);
    EXPECT_EQ(in.be32(0), 0x01020304u);
    // The last byte is readable, one past it is not, whatever the width.
    EXPECT_EQ(in.u8(8), 0x09);
    EXPECT_EQ(in.u8(9), std::nullopt);
    EXPECT_EQ(in.u16(8), std::nullopt);
    EXPECT_EQ(in.u32(6), std::nullopt);
    EXPECT_EQ(in.u64(2), std::nullopt);
    EXPECT_EQ(in.be32(6), std::nullopt);
    // A position near the top of size_t must not wrap round into the view.
    EXPECT_EQ(in.u32(SIZE_MAX - 1), std::nullopt);
    // The sum of offset and length wraps to 1 here, so a plain end check would accept it.
    EXPECT_EQ(in.view(SIZE_MAX, 2), std::nullopt);
    // An empty view may start exactly at the end.
    EXPECT_EQ(in.view(9, 0)->size(), 0u);
    EXPECT_EQ(in.view(2, 8), std::nullopt);
}

TEST(LeWriter, AppendsPadsAndPatchesWhatItWrote) {
    std::vector<std::uint8_t> out;
    LeWriter w(out);
    w.u8(0xAA);
    w.u16(0x0201);
    // Three bytes are written so far, so one zero is added and the next value starts at offset 4.
    w.align(4);
    w.u32(0);
    w.be32(0x0A0B0C0D);
    w.u64(0x1122334455667788u);
    w.patch_u32(4, 0xDDCCBBAA);
    w.patch_u16(1, 0xBEEF);
    const std::vector<std::uint8_t> want = {
        0xAA, 0xEF, 0xBE, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x0A, 0x0B,
        0x0C, 0x0D, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,
    };
    EXPECT_EQ(out, want);
    w.patch_u64(12, 0x0102030405060708u);
    EXPECT_EQ(LeReader(out).u64(12), 0x0102030405060708u);
    // Offset 17 plus 4 bytes is 21, one past the 20 written.
    EXPECT_THROW(w.patch_u32(out.size() - 3, 0), std::out_of_range);
}

} // namespace
} // namespace vellumo

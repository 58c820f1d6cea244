/*
 * Checks SHA-256 against known digests, then checks that feeding a message in pieces gives the
 * same result as hashing it whole. The one-shot function supplies the expected value for the
 * piecewise test, so that test relies on the known digests holding.
 */
#include "platform/base/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumo {
namespace {

// The result points into the string without owning it. The temporaries passed below live until the
// end of the full expression, which is long enough for a call but not for a stored view.
Bytes View(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The examples of FIPS 180-2 (appendix B) and NIST's, then lengths round the padding's
// edges: 55 bytes still fit the length in the last block, 56 need another.
TEST(Sha256, GivesTheStandardDigests) {
    struct Case {
        std::string message;
        const char* digest;
    };
    // Lengths 119 and 120 repeat the 55 and 56 edge one block later (64 + 55 and 64 + 56), and 63
    // to 65 straddle the block size itself.
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopq"
         "rlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexDigest(Sha256Of(View(c.message))), c.digest) << c.message.size() << " bytes";
    }
    // The second argument limits the digest bytes shown: 8 bytes give 16 hex digits.
    EXPECT_EQ(HexDigest(Sha256Of(View("abc")), 8), "ba7816bf8f01cfea");
}

// Pieces of every size, cut anywhere, give the digest of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string message;
    for (int i = 0; i < 300; ++i) {
        // Since 7 is odd, the values modulo 256 don't repeat within 256 bytes, so a block that is
        // dropped, doubled or swapped changes the input. 300 bytes fill four blocks and leave 44
        // over.
        message += static_cast<char>(i * 7 + 3);
    }
    const Sha256Digest whole = Sha256Of(View(message));
    for (std::size_t cut = 0; cut <= message.size(); ++cut) {
        // After the first cut the rest arrives byte by byte, in pieces one short of a block, or in
        // whole blocks, so the buffered remainder takes many different lengths.
        for (const std::size_t second : {std::size_t{1}, std::size_t{63}, std::size_t{64}}) {
            Sha256 h;
            h.update(View(message.substr(0, cut)));
            for (std::size_t at = cut; at < message.size(); at += second) {
                // substr stops at the end of the message, so the last piece may be shorter: from
                // cut 0 in steps of 64 it has 44 bytes.
                h.update(View(message.substr(at, second)));
            }
            ASSERT_EQ(h.finish(), whole) << "cut at " << cut << ", then " << second;
        }
    }
}

} // namespace
} // namespace vellumo

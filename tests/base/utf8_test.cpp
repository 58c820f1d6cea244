/*
 * Pins down how the UTF-8 helpers treat bytes that are not UTF-8: each becomes one U+FFFD, and
 * decoding goes on at the very next byte. The first test runs four functions over one table, so
 * decoding, counting, validating and repairing have to agree on where characters begin. The others
 * cover encoding and cutting a string by characters.
 */
#include "platform/base/utf8.h"

#include <gtest/gtest.h>

namespace vellumo {
namespace {

TEST(Utf8, DecodesEachInvalidByteAsOneReplacementAndKeepsWhatFollows) {
    struct Case {
        const char* what;
        std::string in;
        std::u32string out;
    };
    const Case cases[] = {
        {"ascii", "Ab", U"Ab"},
        {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u00E9\u20AC\U0001F600"},
        {"stray continuation keeps the next character",
         "a\x80"
         "b",
         U"a\uFFFDb"},
        {"lead cut short by ascii",
         "\xC3"
         "A",
         U"\uFFFDA"},
        {"lead at the end", "x\xE2\x82", U"x\uFFFD\uFFFD"},
        {"overlong", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"not a lead",
         "\xFF"
         "z",
         U"\uFFFDz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.what;
        EXPECT_EQ(Utf8CharCount(c.in), c.out.size()) << c.what;
        // Validity is read off the expected output, so a row whose input holds a well-formed
        // U+FFFD (EF BF BD) would be judged wrongly here.
        EXPECT_EQ(IsValidUtf8(c.in), c.out.find(U'\uFFFD') == std::u32string::npos) << c.what;
        EXPECT_EQ(MakeValidUtf8(c.in), EncodeUtf8(c.out)) << c.what;
    }
}

TEST(Utf8, EncodesEveryRangeAndReplacesWhatIsNoCodePoint) {
    // The input stands on both sides of each change of length: 7F takes one byte, 80 and 7FF two,
    // 800 and FFFF three, 10000 and 10FFFF four.
    EXPECT_EQ(EncodeUtf8(U"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF"),
              "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
    std::string out;
    // Appending keeps what the string already holds, so the two replacements add up to six bytes.
    AppendUtf8(out, 0xD800);
    AppendUtf8(out, 0x110000);
    EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// A prefix counts characters, not bytes, and never ends inside one.
TEST(Utf8, APrefixTakesWholeCharacters) {
    struct Case {
        std::string in;
        std::size_t characters;
        std::string out;
    };
    const Case cases[] = {
        {"abc", 2, "ab"},
        {"abc", 3, "abc"},
        {"abc", 9, "abc"},
        {"abc", 0, ""},
        {"", 4, ""},
        {"\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t"},           // é t: three bytes
        {"\xE7\x81\xAF\xE5\x8F\xB0", 1, "\xE7\x81\xAF"}, // 灯台
        {"\xF0\x9F\x98\x80x", 1, "\xF0\x9F\x98\x80"},    // an emoji: four bytes
        {"a\xE2\x82", 2, "a\xE2"},                       // invalid bytes: one each
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8Prefix(c.in, c.characters), c.out) << c.in << " " << c.characters;
    }
}

} // namespace
} // namespace vellumo

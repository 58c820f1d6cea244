/*
 * Checks the two converters between UTF-16 and UTF-8, which treat bad input differently. The way
 * to UTF-8 returns a plain string and puts U+FFFD where a surrogate has no partner, while the way
 * back returns an optional that is empty for malformed bytes. The table sends whatever the strict
 * direction accepts back through the other one.
 */
#include "platform/base/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace vellumo {
namespace {

TEST(Utf16ToUtf8, ConvertsPairsAndReplacesLoneSurrogates) {
    EXPECT_EQ(Utf16ToUtf8(u"CAF\u00C9"), "CAFÉ");
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    // The expected literal is split because A is a hex digit and would otherwise join the escape
    // before it.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'A'}), "\xEF\xBF\xBD"
                                                                   "A");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD800), u'A'}), "\xEF\xBF\xBD"
                                                                   "A");
}

struct Utf8Case {
    std::string in;
    bool valid;
};

class Utf8ToUtf16Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16Table, AcceptsOnlyWellFormedUtf8) {
    const auto out = Utf8ToUtf16(GetParam().in);
    EXPECT_EQ(out.has_value(), GetParam().valid);
    if (out) {
        // Accepted input must come back byte for byte, so a wrong conversion fails even where
        // acceptance is right.
        EXPECT_EQ(Utf16ToUtf8(*out), GetParam().in);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8ToUtf16Table,
                         ::testing::Values(Utf8Case{"plain", true}, Utf8Case{"CAFÉ", true},
                                           Utf8Case{"\xF0\x9F\x98\x80", true},
                                           Utf8Case{"\xF4\x8F\xBF\xBF", true},
                                           Utf8Case{"\xC3", false},             // cut short
                                           Utf8Case{"\xC0\xAF", false},         // overlong
                                           Utf8Case{"\xED\xA0\x80", false},     // surrogate
                                           Utf8Case{"\xF4\x90\x80\x80", false}, // > U+10FFFF
                                           Utf8Case{"\x80", false}, Utf8Case{"\xFF", false},
                                           Utf8Case{"a\xE2\x82", false}));

} // namespace
} // namespace vellumo

/*
 * Checks the letter-case mappings used for names, from single code points up to whole UTF-8
 * strings. One table of ranges drives two sweeps: the first compares the mappings with the C
 * library, the second checks that upper-casing a character leaves its comparison key unchanged.
 * Between them, two parameterized suites pin down chosen strings, including letters whose case
 * pairs are irregular and bytes that are not UTF-8.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>
#include <string>
#include <wctype.h>

#include "platform/base/case.h"
#include "platform/base/utf8.h"

namespace vellumo {
namespace {

// Both ends are inclusive, and the loops over a range rely on it by testing with <=.
struct CaseRange {
    char32_t first, last;
};

// The blocks our tables claim to cover completely.
constexpr CaseRange kCovered[] = {
    {0x0000, 0x017F}, {0x01C4, 0x0233}, {0x0246, 0x024F}, {0x0370, 0x03FF},
    {0x0400, 0x052F}, {0x0531, 0x0586}, {0x1E00, 0x1EFF}, {0xFF21, 0xFF5A},
};

// glibc's C.UTF-8 carries the Unicode case tables; where it exists, our own tables
// must agree with it on every code point they claim.
TEST(CaseTables, AgreeWithTheCLibraryOnEveryCoveredCodePoint) {
    // Only the character-type category is loaded, and it is passed explicitly to the _l functions,
    // so the process's global locale stays untouched. A null result means the system lacks this
    // locale, and the test is then skipped rather than failed.
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (utf8 == nullptr) {
        GTEST_SKIP() << "no C.UTF-8 locale to compare with";
    }
    int mismatches = 0;
    for (const CaseRange& r : kCovered) {
        for (char32_t c = r.first; c <= r.last; ++c) {
            // U+0130 lower-cases to i with a dot above in full mapping; both agree on i.
            const auto up = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), utf8));
            const auto low = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
            if (SimpleUpper(c) != up || SimpleLower(c) != low) {
                // Only the first 20 mismatches are printed, so a shifted table doesn't flood the
                // log, but counting goes on and the final check reports the full number.
                if (++mismatches <= 20) {
                    ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << ": upper "
                                  << static_cast<unsigned>(SimpleUpper(c)) << " vs "
                                  << static_cast<unsigned>(up) << ", lower "
                                  << static_cast<unsigned>(SimpleLower(c)) << " vs "
                                  << static_cast<unsigned>(low);
                }
            }
        }
    }
    freelocale(utf8);
    EXPECT_EQ(mismatches, 0);
}

struct UpperCase {
    const char* in;
    const char* upper;
};

class UpperCaseUtf8Table : public ::testing::TestWithParam<UpperCase> {};

TEST_P(UpperCaseUtf8Table, UpperCases) {
    EXPECT_EQ(UpperCaseUtf8(GetParam().in), GetParam().upper) << GetParam().in;
}

// Upper-casing maps one character to one character: ß stays as it is instead of becoming SS, and ά
// keeps its accent. A result may lie in another block, as the micro sign becomes the Greek capital
// Μ, and ǆ becomes the full capital Ǆ, not the title-case form.
INSTANTIATE_TEST_SUITE_P(
    Table, UpperCaseUtf8Table,
    ::testing::Values(UpperCase{"chapter1.htm", "CHAPTER1.HTM"}, UpperCase{"café.htm", "CAFÉ.HTM"},
                      UpperCase{"ÿ", "Ÿ"}, UpperCase{"µ", "Μ"}, UpperCase{"ß", "ß"},
                      UpperCase{"straße.htm", "STRAßE.HTM"}, UpperCase{"łódź", "ŁÓDŹ"},
                      UpperCase{"ελληνικά", "ΕΛΛΗΝΙΚΆ"}, UpperCase{"ς", "Σ"},
                      UpperCase{"ёлка.htm", "ЁЛКА.HTM"}, UpperCase{"ǆ", "Ǆ"}, UpperCase{"ı", "I"},
                      UpperCase{"ſ", "S"}, UpperCase{"ạ", "Ạ"}, UpperCase{"ｂ", "Ｂ"},
                      UpperCase{"日本.htm", "日本.HTM"},
                      // Bytes that are not UTF-8 pass through unchanged.
                      UpperCase{"a\xFF"
                                "b",
                                "A\xFF"
                                "B"},
                      UpperCase{"\xC3", "\xC3"}, UpperCase{"", ""}));

struct SameCase {
    const char* a;
    const char* b;
    bool equal;
};

class CaseKeyTable : public ::testing::TestWithParam<SameCase> {};

TEST_P(CaseKeyTable, ComparesWithoutLetterCase) {
    const SameCase& c = GetParam();
    EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

// Lower-casing alone would keep σ and ς apart, since both are already lower case; they meet only
// through their shared capital Σ, and ſ meets s through S in the same way. Accents and trailing
// spaces still count as differences.
INSTANTIATE_TEST_SUITE_P(
    Table, CaseKeyTable,
    ::testing::Values(SameCase{"café.htm", "CAFÉ.HTM", true},
                      SameCase{"Cover.GIF", "cover.gif", true}, SameCase{"σ", "ς", true},
                      SameCase{"Σ", "ς", true}, SameCase{"ſ", "s", true}, SameCase{"ß", "ẞ", true},
                      SameCase{"K", "k", true} /* kelvin sign */,
                      SameCase{"Ω", "ω", true} /* ohm sign */, SameCase{"ЁЖ", "ёж", true},
                      SameCase{"cafe.htm", "café.htm", false}, SameCase{"a", "b", false},
                      SameCase{"a.htm", "a.htm ", false}, SameCase{"", "", true}));

// A name and the upper-cased form bookpack stores must always be found by each other.
TEST(CaseKey, NameAndItsUpperCaseShareAKey) {
    for (const CaseRange& r : kCovered) {
        for (char32_t c = r.first; c <= r.last; ++c) {
            // Surrogates are not characters and have no valid UTF-8 form, so a range that spans
            // them must step over them.
            if (c >= 0xD800 && c <= 0xDFFF) {
                continue;
            }
            std::string s;
            AppendUtf8(s, c);
            // Upper-casing can change which lower-case letter results: ς becomes Σ, whose plain
            // lower case is σ. The key has to absorb that, or a stored name would be missed. The
            // first failure ends the test.
            ASSERT_EQ(CaseKey(s), CaseKey(UpperCaseUtf8(s))) << "U+" << std::hex << (unsigned)c;
        }
    }
}

} // namespace
} // namespace vellumo

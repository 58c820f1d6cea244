/*
 * Checks how the raw bytes of a book record turn into a BookRecord, and how that record is found
 * in a resource package. The parsing tests start from one well-formed list of fields, change or
 * cut it, join it with ";" and compare what ParseBookRecord makes of the bytes. Tables drive the
 * text fields, the back colour and the button flags, so a new case there is usually one more row.
 * Further tests store records through ResWriter and load them back, and the last group covers
 * UTF-8 records and the entry made from an author's file.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "book/record.h"
#include "platform/error.h"
#include "platform/resource/res_writer.h"

namespace vellumo {
namespace {

// The length comes from size(), not from a terminator, so a NUL byte inside the text would still
// be passed on.
Bytes AsBytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The 27 fields of a record in order, with overrides; joined with ";" by Join.
std::vector<std::string> Fields() {
    // The starting list and the three inserts fill indexes 0-3, 4-8, 9-16 and 17-18. The tests
    // address fields by these numbers, so an item added in the middle would shift every later
    // index.
    std::vector<std::string> f = {"Title", "Author", "index.htm", "2024-05-01"};
    f.insert(f.end(), {"a@b.c", "https://b.c", "C1", "C2", "C3"});
    f.insert(f.end(), {"Back", "Forward", "Reload", "Home", "Stop", "Find", "Print", "About"});
    f.insert(f.end(), {"14737632", "-2147483630"});
    f.resize(27); // and eight empty button flags
    return f;
}

std::string Join(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The separator goes before each field but the first, so 27 fields get 26 separators. An
        // empty last field therefore shows as a trailing ";": the default record ends in eight of
        // them, one for each empty flag.
        out += (i == 0 ? "" : ";") + fields[i];
    }
    return out;
}

// Field by index as the record holds it, so one table can check any field.
std::string FieldText(const BookRecord& r, int i) {
    if (i <= 5) {
        const std::string* first[] = {&r.Title,       &r.Author, &r.HomePage,
                                      &r.CompileDate, &r.Email,  &r.WebSite};
        return *first[i];
    }
    if (i <= 8) {
        return r.CopyrightLines[i - 6];
    }
    if (i <= 16) {
        return r.ButtonCaptions[i - 9];
    }
    if (i == 17) {
        return std::to_string(r.ToolbarBackColor);
    }
    if (i == 18) {
        return std::to_string(r.ToolbarForeColor);
    }
    return r.ButtonFlags[i - 19];
}

struct FieldCase {
    const char* what;
    std::string record;
    int index;
    // Compared with decoded text, so it is written as UTF-8 even where the record's bytes are
    // Windows-1252.
    std::string expected;
};

class RecordFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(RecordFields, FieldHoldsExpectedText) {
    const FieldCase& c = GetParam();
    const BookRecord r = ParseBookRecord(AsBytes(c.record));
    EXPECT_EQ(FieldText(r, c.index), c.expected) << c.what << "\nrecord: " << c.record;
}

// The index must be within 0 to 26. The value goes in unescaped, so a ";" in it would split the
// field and shift the ones after it.
std::string With(int index, const std::string& value) {
    auto f = Fields();
    f[index] = value;
    return Join(f);
}

// Keeps fields 0 to from - 1 and drops the rest with their separators. Without(12) ends right
// after field 11 with no trailing ";", so field 12 is absent, not merely empty.
std::string Without(int from) {
    auto f = Fields();
    f.resize(from);
    return Join(f);
}

// The expected bytes follow from the code point: E9 is U+00E9, which is C3 A9 in UTF-8, while 80
// is U+20AC and takes three bytes, E2 82 AC. Test names use the row's position because the
// descriptions hold blanks and punctuation, which GoogleTest does not accept in names; inserting a
// row thus renumbers the later ones.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordFields,
    ::testing::Values(
        FieldCase{"plain title", Join(Fields()), 0, "Title"},
        FieldCase{"home page kept as written", With(2, "Index.HTM"), 2, "Index.HTM"},
        FieldCase{"trailing ; gives empty field 26", Join(Fields()), 26, ""},
        FieldCase{"false as last field, no ; after it", With(26, "false"), 26, "false"},
        FieldCase{"fields after 26 ignored", Join(Fields()) + ";extra;more", 26, ""},
        FieldCase{"fields after 26 ignored, last flag kept", With(26, "false") + ";x", 26, "false"},
        FieldCase{"adjacent ; keep an empty author", "T;;index.htm;d", 1, ""},
        FieldCase{"adjacent ; do not shift later fields", "T;;index.htm;d", 2, "index.htm"},
        FieldCase{"blanks in captions kept", With(9, "  Back "), 9, "  Back "},
        FieldCase{"case kept", With(0, "tITLE"), 0, "tITLE"},
        FieldCase{"byte E9 is e acute", With(0, "Caf\xE9"), 0, "Caf\xC3\xA9"},
        FieldCase{"byte 80 is the euro sign", With(0, "\x80"), 0, "\xE2\x82\xAC"},
        FieldCase{"undefined byte 81 keeps its value", With(0, "\x81"), 0, "\xC2\x81"},
        FieldCase{"undefined byte 9D keeps its value", With(0, "\x9D"), 0, "\xC2\x9D"},
        FieldCase{"byte 9F is Y diaeresis", With(0, "\x9F"), 0, "\xC5\xB8"},
        FieldCase{"byte FF is y diaeresis", With(0, "\xFF"), 0, "\xC3\xBF"},
        FieldCase{"too few fields: missing caption empty", Without(12), 12, ""},
        FieldCase{"too few fields: missing flag empty", Without(12), 26, ""},
        FieldCase{"empty record: title empty", "", 0, ""},
        FieldCase{"no separator at all: whole text is the title", "Only", 0, "Only"},
        FieldCase{"no separator at all: author empty", "Only", 1, ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct ColourCase {
    std::string text;
    std::uint32_t back;
};

class RecordColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(RecordColours, BackColourConvertsOrKeepsDefault) {
    const ColourCase& c = GetParam();
    const BookRecord r = ParseBookRecord(AsBytes(With(17, c.text)));
    EXPECT_EQ(r.ToolbarBackColor, c.back) << "colour text \"" << c.text << "\"";
}

// Negative numbers keep their 32-bit pattern: -2147483630 + 4294967296 = 2147483666, which is
// 0x80000012. Both ends of the signed range convert, and one step beyond either end falls back to
// the default.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordColours,
    ::testing::Values(
        ColourCase{"14737632", 0x00E0E0E0}, ColourCase{"-2147483630", 0x80000012},
        ColourCase{"-2147483648", 0x80000000}, ColourCase{"2147483647", 0x7FFFFFFF},
        ColourCase{"0", 0}, ColourCase{"-0", 0}, ColourCase{"007", 7}, ColourCase{"-1", 0xFFFFFFFF},
        // Not a signed 32-bit decimal: the default stays.
        ColourCase{"12a", kDefaultToolbarBackColor}, ColourCase{"", kDefaultToolbarBackColor},
        ColourCase{"+5", kDefaultToolbarBackColor},
        ColourCase{"2147483648", kDefaultToolbarBackColor},
        ColourCase{"-2147483649", kDefaultToolbarBackColor},
        ColourCase{" 5", kDefaultToolbarBackColor}, ColourCase{"5 ", kDefaultToolbarBackColor},
        ColourCase{"-", kDefaultToolbarBackColor}, ColourCase{"0x10", kDefaultToolbarBackColor},
        ColourCase{"99999999999999999999", kDefaultToolbarBackColor}));

// Text that is no number and a field that is absent must give the same default. Without(18) still
// holds the back colour but ends before the fore colour; Without(17) ends before both.
TEST(RecordColours, ForeColourHasItsOwnDefault) {
    EXPECT_EQ(ParseBookRecord(AsBytes(With(18, "red"))).ToolbarForeColor, kDefaultToolbarForeColor);
    EXPECT_EQ(ParseBookRecord(AsBytes(Without(18))).ToolbarForeColor, kDefaultToolbarForeColor);
    EXPECT_EQ(ParseBookRecord(AsBytes(Without(17))).ToolbarBackColor, kDefaultToolbarBackColor);
    EXPECT_EQ(ParseBookRecord(AsBytes(With(18, "255"))).ToolbarForeColor, 255U);
}

struct FlagCase {
    std::string flag;
    bool hidden;
};

class RecordFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(RecordFlags, OnlyExactFalseHides) {
    const FlagCase& c = GetParam();
    // Tries all 64 pairs of flag set and button asked, so a flag read from a neighbour's field
    // would show. With button 3 the text goes into field 22, and only IsButtonHidden(3) may then
    // answer true.
    for (int button = 0; button < 8; ++button) {
        const BookRecord r = ParseBookRecord(AsBytes(With(19 + button, c.flag)));
        for (int other = 0; other < 8; ++other) {
            EXPECT_EQ(r.IsButtonHidden(other), other == button && c.hidden)
                << "flag \"" << c.flag << "\" on button " << button << ", asking " << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RecordFlags,
                         ::testing::Values(FlagCase{"false", true}, FlagCase{"False", false},
                                           FlagCase{"FALSE", false}, FlagCase{"false ", false},
                                           FlagCase{" false", false}, FlagCase{"", false},
                                           FlagCase{"true", false}, FlagCase{"0", false}));

TEST(RecordFlags, IndexOutsideTheToolbarIsNotHidden) {
    auto f = Fields();
    // Every flag is set to hide, so the false answers for -1 and 8 can come only from the index
    // being out of range, not from an empty flag.
    for (int i = 19; i <= 26; ++i) {
        f[i] = "false";
    }
    const BookRecord r = ParseBookRecord(AsBytes(Join(f)));
    EXPECT_TRUE(r.IsButtonHidden(0));
    EXPECT_TRUE(r.IsButtonHidden(7));
    EXPECT_FALSE(r.IsButtonHidden(-1));
    EXPECT_FALSE(r.IsButtonHidden(8));
}

TEST(LoadBookRecord, ReadsTheCustomEntry) {
    res::ResWriter w;
    const std::string record = With(0, "Lighthouses");
    w.add(ResId::text("CUSTOM"), ResId::number(101), AsBytes(record));
    const auto package = ResourcePackage::parse(w.bytes());
    EXPECT_EQ(LoadBookRecord(package).Title, "Lighthouses");
}

TEST(LoadBookRecord, TypeNameMatchesInAnyCase) {
    res::ResWriter w;
    // Two fields are enough for a record; the lower-case type name is what this case is about.
    w.add(ResId::text("custom"), ResId::number(101), AsBytes(std::string("T;A")));
    EXPECT_EQ(LoadBookRecord(ResourcePackage::parse(w.bytes())).Author, "A");
}

TEST(LoadBookRecord, MissingRecordIsABadPackage) {
    res::ResWriter w;
    // Two near misses: the right type with the wrong number, then the right number under a numeric
    // type. The lookup must match type and number together.
    w.add(ResId::text("CUSTOM"), ResId::number(102), AsBytes(std::string("T")));
    w.add(ResId::number(10), ResId::number(101), AsBytes(std::string("T")));
    const auto package = ResourcePackage::parse(w.bytes());
    // Caught by hand because both the code and the exact message are checked. FAIL ends the test
    // if nothing is thrown, and an exception of another type passes this handler and fails the
    // test in GoogleTest.
    try {
        LoadBookRecord(package);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::BadPackage);
        EXPECT_STREQ(e.what(), "the book package holds no book record");
    }
}

// A record that starts with the UTF-8 byte-order mark is UTF-8: titles and captions in
// any script. Without the mark the same bytes are Windows-1252 as ever (stored books
// rely on it), mojibake and all.
TEST(Utf8Record, TheMarkMakesItUtf8AndOnlyTheMark) {
    auto f = Fields();
    f[0] = "\xD9\x85\xD9\x86\xD8\xA7\xD8\xB1\xD8\xA9 \xE7\x81\xAF\xE5\x8F\xB0"; // Arabic, Japanese
    f[1] = "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0";                                  // Cyrillic
    f[9] = "\xD8\xB1\xD8\xAC\xD9\x88\xD8\xB9";                                  // Back
    f[16] = "\xE6\x83\x85\xE5\xA0\xB1";                                         // About
    const std::string text = Join(f);
    // The mark goes once before the whole record, directly ahead of the title, so the title check
    // also shows that the mark does not become part of the text.
    const BookRecord marked = ParseBookRecord(AsBytes(std::string(kUtf8ByteOrderMark) + text));
    EXPECT_EQ(marked.Title, f[0]);
    EXPECT_EQ(marked.Author, f[1]);
    EXPECT_EQ(marked.ButtonCaptions[0], f[9]);
    EXPECT_EQ(marked.ButtonCaptions[7], f[16]);
    EXPECT_EQ(marked.HomePage, "index.htm");
    EXPECT_EQ(marked.ToolbarBackColor, 0x00E0E0E0u);
    // The same bytes without the mark: Windows-1252, byte by byte.
    const BookRecord plain = ParseBookRecord(AsBytes(text));
    EXPECT_EQ(plain.Title, DecodeWindows1252(AsBytes(f[0])));
    // Spelled out in bytes so that this check does not lean on DecodeWindows1252 as the one above
    // does. Byte 88, for example, is U+02C6 in Windows-1252 and so becomes CB 86.
    EXPECT_EQ(plain.ButtonCaptions[0],
              "\xC3\x98\xC2\xB1\xC3\x98\xC2\xAC\xC3\x99\xCB\x86\xC3\x98\xC2\xB9");
    // A Windows-1252 record keeps reading as it always did.
    EXPECT_EQ(ParseBookRecord(AsBytes("Caf\xE9;\x80 \x81")).Title, "Caf\xC3\xA9");
    EXPECT_EQ(ParseBookRecord(AsBytes("Caf\xE9;\x80 \x81")).Author, "\xE2\x82\xAC \xC2\x81");
    // Bytes that are not UTF-8 after the mark become U+FFFD, never raw bytes.
    EXPECT_EQ(ParseBookRecord(AsBytes(std::string(kUtf8ByteOrderMark) + "a\xFF"
                                                                        "b;x"))
                  .Title,
              "a\xEF\xBF\xBD"
              "b");
    // The mark alone, or a mark cut short.
    EXPECT_EQ(ParseBookRecord(AsBytes(std::string(kUtf8ByteOrderMark))).Title, "");
    // Two of the mark's three bytes do not count as a mark, so they read as the Windows-1252
    // characters U+00EF and U+00BB.
    EXPECT_EQ(ParseBookRecord(AsBytes("\xEF\xBB;x")).Title, "\xC3\xAF\xC2\xBB");
}

// Plain ASCII reads the same in both encodings, so it gives no sign of UTF-8. One bad byte spoils
// the whole text: C3 A9 alone would pass, but C3 A9 FF does not.
TEST(Utf8Record, LooksLikeUtf8OnlyWithoutTheMarkAndBeyondAscii) {
    struct Case {
        std::string bytes;
        bool looks;
    };
    for (const Case& c :
         std::vector<Case>{{"Plain;ASCII", false},
                           {"Caf\xE9", false},                         // Windows-1252
                           {"Caf\xC3\xA9", true},                      // UTF-8
                           {"\xD8\xB1\xD8\xAC\xD9\x88\xD8\xB9", true}, // Arabic in UTF-8
                           {std::string(kUtf8ByteOrderMark) + "Caf\xC3\xA9", false},
                           {"\xC3\xA9\xFF", false}, // not UTF-8 after all
                           {"", false}}) {
        EXPECT_EQ(LooksLikeUtf8(AsBytes(c.bytes)), c.looks) << c.bytes;
    }
}

// What bookpack stores for an author's record file, with and without --record-encoding.
TEST(Utf8Record, TheEntryFromTheAuthorsFile) {
    const std::string bom(kUtf8ByteOrderMark);
    struct Case {
        std::string file;
        std::optional<RecordEncoding> encoding;
        std::optional<std::string> entry; // nullopt: refused
        std::string problem;
    };
    for (const Case& c : std::vector<Case>{
             {"T;A\r\n", std::nullopt, "T;A", ""},
             {"T;A\n\n", std::nullopt, "T;A\n", ""},
             {bom + "\xE7\x81\xAF;A\n", std::nullopt, bom + "\xE7\x81\xAF;A", ""},
             {"\xE7\x81\xAF;A", RecordEncoding::Utf8, bom + "\xE7\x81\xAF;A", ""},
             {bom + "T", RecordEncoding::Utf8, bom + "T", ""},
             {"Caf\xC3\xA9", RecordEncoding::Windows1252, "Caf\xC3\xA9", ""},
             {"Caf\xE9", RecordEncoding::Utf8, std::nullopt, "not UTF-8 text"},
             {bom + "Caf\xE9", std::nullopt, std::nullopt, "not UTF-8 text"},
             {bom + "T", RecordEncoding::Windows1252, std::nullopt, "byte-order mark"}}) {
        // Fresh for each row, so a message left by an earlier refusal cannot satisfy a later one.
        std::string problem;
        const auto entry = RecordEntryFromFile(AsBytes(c.file), c.encoding, problem);
        if (c.entry) {
            // ASSERT, not EXPECT, because the next line dereferences the entry; a failure here
            // also skips the remaining rows.
            ASSERT_TRUE(entry) << c.file << ": " << problem;
            EXPECT_EQ(std::string(entry->begin(), entry->end()), *c.entry) << c.file;
        } else {
            EXPECT_FALSE(entry) << c.file;
            // Only a part of the message is required, so the wording around it can change without
            // breaking the row.
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
    }
}

} // namespace
} // namespace vellumo

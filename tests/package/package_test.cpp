/*
 * Builds resource packages in memory, some with ResWriter and some byte by byte, and checks how
 * they are parsed, searched and found inside a program file. The small builder functions yield
 * byte vectors that the table-driven tests damage in one chosen way, then compare the refusal with
 * the expected message. Later tests put program bytes in front and a trailer behind, with or
 * without an index, and open the result from a temporary folder. Package entries are views into
 * the bytes they were parsed from, so those bytes have to stay alive while the entries are in use.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/error.h"
#include "platform/resource/package.h"
#include "platform/resource/res_writer.h"

namespace vellumo {
namespace {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

// Returns a view, not a copy. A string literal passed here becomes a temporary std::string that
// lives until the end of the full expression, which is long enough for a call to add() but not for
// keeping the view.
Bytes AsBytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The callers aim this at size fields that OneRecord has already written: 0 is the opener's data
// size, kEntry2 the second entry's data size and kEntry2 + 4 its header size.
void Put32(ByteVector& b, std::size_t at, std::uint32_t v) {
    LeWriter(b).patch_u32(at, v);
}
void Append16(ByteVector& b, std::uint16_t v) {
    LeWriter(b).u16(v);
}
void Append32(ByteVector& b, std::uint32_t v) {
    LeWriter(b).u32(v);
}

// The empty opener, then CUSTOM/101 "hello!!!" (header at 32, 44 bytes; data at 76).
ByteVector OneRecord() {
    // The header comes to 44 bytes: 8 for the two sizes, 14 for "CUSTOM" with its terminator, 2 of
    // padding, 4 for the number 101 and 16 for the fixed fields. With 8 bytes of data the package
    // ends at 84, a figure that several expected messages depend on.
    res::ResWriter w;
    w.add(ResId::text("CUSTOM"), ResId::number(101), AsBytes("hello!!!"));
    return w.bytes();
}

// The empty opener takes bytes 0 to 31, so the second entry starts here with its data size,
// followed by its header size at offset 4.
constexpr std::size_t kEntry2 = 32;

// An entry header written by hand, for shapes ResWriter refuses to make.
ByteVector Opener() {
    // Cuts the opener from a package the writer made, so that hand-written entries follow a valid
    // first entry and the parser gets as far as the entry under test.
    const ByteVector b = OneRecord();
    return {b.begin(), b.begin() + 32};
}

// Turns the outcome into text so that a table can compare it. Accepted input gives "(parsed)",
// which matches no expected message and so fails the test. The error code check is not fatal, so
// the message is still returned when the code differs.
std::string ParseError(Bytes res) {
    try {
        ResourcePackage::parse(res);
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::BadPackage);
        return e.what();
    }
    return "(parsed)";
}

// The bytes come from a function, so a package is built when its test runs and not when the table
// is registered.
struct BadCase {
    const char* what;
    std::function<ByteVector()> make;
    const char* message; // a part of the expected message
};

class MalformedPackage : public ::testing::TestWithParam<BadCase> {};

// Two checks on one message: the common prefix shows that the fault is reported as package damage,
// and the case's own part shows that it was refused for the intended reason and not for some other
// one.
TEST_P(MalformedPackage, IsRefusedWithAClearMessage) {
    const BadCase& c = GetParam();
    const ByteVector bytes = c.make();
    const std::string message = ParseError(bytes);
    EXPECT_NE(message.find("the book package is damaged ("), std::string::npos) << message;
    EXPECT_NE(message.find(c.message), std::string::npos)
        << c.what << "\n  got: " << message << "\n  want part: " << c.message;
}

// Cuts OneRecord's 84 bytes down to the given size. A size above 84 would add zero bytes instead
// of cutting.
ByteVector Truncated(std::size_t size) {
    ByteVector b = OneRecord();
    b.resize(size);
    return b;
}

// Changes the declared header size while the true header stays at 44 bytes. With 40, the names
// would have to end at 40 - 16 = 24, but they end at 28, so they run into the fixed part.
ByteVector WithHeaderSize(std::uint32_t size) {
    ByteVector b = OneRecord();
    Put32(b, kEntry2 + 4, size);
    return b;
}

// A header whose type is a text that fills the whole 32-byte header.
ByteVector UnterminatedType() {
    ByteVector b = Opener();
    Append32(b, 0);
    Append32(b, 32);
    // Twelve 16-bit units take 24 bytes, and with the 8 bytes of sizes they use up the declared
    // 32. No zero unit is left inside the header.
    for (int i = 0; i < 12; ++i) {
        Append16(b, 'A');
    }
    return b;
}

// The type's terminator is the header's last word, so the name has no room.
ByteVector NameOutsideHeader() {
    ByteVector b = Opener();
    Append32(b, 0);
    Append32(b, 32);
    // Eleven letters and one zero unit make 24 bytes, so the type ends properly at exactly byte 32
    // of the header and reading the name would start outside it.
    for (int i = 0; i < 11; ++i) {
        Append16(b, 'A');
    }
    Append16(b, 0);
    return b;
}

// Everything but the length of the name is well formed, so that the length limit is what refuses
// it: 2000 characters against the 1024 allowed.
ByteVector LongName() {
    ByteVector b = Opener();
    const std::size_t units = 2000;
    // Sizes, numeric type and the name with its terminator take 8 + 4 + 4002 = 4014 bytes.
    // Rounding up to a multiple of four gives 4016, and the 16 bytes of fixed fields make 4032.
    // Without the rounding, the alignment check could refuse the header first.
    const std::size_t header = (8 + 4 + (units + 1) * 2 + 3) / 4 * 4 + 16;
    Append32(b, 0);
    Append32(b, static_cast<std::uint32_t>(header));
    Append16(b, 0xFFFF);
    Append16(b, 2110);
    for (std::size_t i = 0; i < units; ++i) {
        Append16(b, 'N');
    }
    Append16(b, 0);
    // Fills the padding and the fixed fields with zeros, up to the end of the declared header. The
    // entry has no data, so the package ends here.
    b.resize(32 + header);
    return b;
}

// Drops the first 32 bytes, so that the CUSTOM entry, valid in itself, stands where the empty
// entry is required.
ByteVector WithoutOpener() {
    ByteVector b = OneRecord();
    return {b.begin() + 32, b.end()};
}

ByteVector OpenerWithData() {
    ByteVector b = OneRecord();
    Put32(b, 0, 4); // the opener now claims the first 4 bytes of entry 2 as its data
    return b;
}

// A writer that forgot the padding: entry 3 starts 3 bytes early.
ByteVector UnpaddedData() {
    res::ResWriter w;
    w.add(ResId::number(2110), ResId::text("A.HTM"), AsBytes("12345"));
    ByteVector first = w.bytes();
    // The 5 bytes of data are padded to 8. Removing the 3 padding bytes makes the next header
    // start at byte 77, while the parser looks for it at the aligned byte 80.
    first.resize(first.size() - 3);
    res::ResWriter second;
    second.add(ResId::number(2110), ResId::text("B.HTM"), AsBytes("x"));
    // Skips the second package's own opener, since a package has one, at its start.
    first.insert(first.end(), second.bytes().begin() + 32, second.bytes().end());
    return first;
}

// The two names differ in letter case alone, including the accented letter. Lookup ignores case,
// so one of the files could not be reached by name. The message quotes the second spelling.
ByteVector DuplicateBookFile() {
    res::ResWriter w;
    w.add(ResId::number(2110), ResId::text("CAFÉ.HTM"), AsBytes("1"));
    w.add(ResId::number(2110), ResId::text("café.htm"), AsBytes("2"));
    return w.bytes();
}

// The data of entry 2 ends at 84, which is already aligned, so the 4 extra bytes are read as the
// start of entry 3. They are fewer than the 8 bytes its two sizes need.
ByteVector TrailingBytes() {
    ByteVector b = OneRecord();
    Append32(b, 0xDEADBEEF);
    return b;
}

// Messages count entries from 1 with the opener included, so the CUSTOM record is entry 2 at byte
// 32. The cuts fall at chosen places in it: 6 bytes leaves its sizes incomplete, 20 ends inside
// its names, and 44 + 7 leaves 7 of its 8 data bytes. Tests are named by index, because GoogleTest
// does not accept the spaces in the descriptions as part of a test name.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedPackage,
    ::testing::Values(
        BadCase{"empty", [] { return ByteVector{}; }, "it is empty"},
        BadCase{"opener cut short", [] { return Truncated(6); }, "entry 1, at byte 0, is cut off"},
        BadCase{"second header cut before its sizes", [] { return Truncated(kEntry2 + 6); },
                "entry 2, at byte 32, is cut off in its header"},
        BadCase{"second header cut inside its names", [] { return Truncated(kEntry2 + 20); },
                "entry 2, at byte 32, is cut off in its header"},
        BadCase{"data cut short", [] { return Truncated(kEntry2 + 44 + 7); },
                "entry 2, at byte 32, runs past the end of the package (it declares 8 bytes of "
                "data, 7 are left)"},
        BadCase{"huge declared data size",
                [] {
                    ByteVector b = OneRecord();
                    // The largest 32-bit size. Added to the data offset 76 in 32 bits it would
                    // wrap round to 75 and seem to fit, so the bounds check must not depend on
                    // such a sum.
                    Put32(b, kEntry2, 0xFFFFFFFF);
                    return b;
                },
                "runs past the end of the package (it declares 4294967295 bytes"},
        BadCase{"header size below the fixed part", [] { return WithHeaderSize(24); },
                "declares a header of 24 bytes, less than the 32"},
        BadCase{"header size zero", [] { return WithHeaderSize(0); }, "less than the 32"},
        BadCase{"header size not aligned", [] { return WithHeaderSize(45); },
                "not a multiple of four"},
        BadCase{"huge header size", [] { return WithHeaderSize(0xFFFFFFF0); },
                "declares a header of 4294967280 bytes"},
        BadCase{"header past the end", [] { return WithHeaderSize(1024); },
                "is cut off in its header"},
        BadCase{"names overlap the fixed fields and data", [] { return WithHeaderSize(40); },
                "has names that run into its data"},
        BadCase{"type text without terminator", UnterminatedType,
                "has a type without a terminating zero"},
        BadCase{"name outside its header", NameOutsideHeader,
                "has a name that runs past its header"},
        BadCase{"name too long", LongName, "has a name longer than 1024 characters"},
        BadCase{"no empty opener", WithoutOpener, "does not start with the empty entry"},
        BadCase{"opener with data", OpenerWithData, "does not start with the empty entry"},
        BadCase{"unpadded data misaligns the next entry", UnpaddedData, "entry 3"},
        BadCase{"book file twice under different case", DuplicateBookFile,
                "repeats the book file name café.htm"},
        BadCase{"trailing bytes shorter than a header", TrailingBytes,
                "entry 3, at byte 84, is cut off in its header"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ResourcePackage, IndexesEntriesInPlace) {
    res::ResWriter w;
    w.add(ResId::text("CUSTOM"), ResId::number(101), AsBytes("T;A;index.htm"));
    w.add(ResId::number(2110), ResId::text("CAFÉ.HTM"), AsBytes("<p>café</p>"), 0);
    w.add(ResId::number(2110), ResId::text("COVER.GIF"), AsBytes("GIF89a"));
    w.add(ResId::number(2), ResId::number(102), AsBytes("BMP"));
    // Held in a variable that outlives the package, because the entries point into it and the
    // checks below compare addresses with it.
    const ByteVector bytes = w.bytes();
    const auto package = ResourcePackage::parse(bytes);

    // Four entries for four calls to add(): the opener is not listed, so index 0 is the first real
    // entry.
    ASSERT_EQ(package.entries().size(), 4U);
    const ResEntry& page = package.entries()[1];
    EXPECT_TRUE(page.type.is_number());
    EXPECT_EQ(page.type.number_value(), 2110);
    EXPECT_EQ(page.name.text_value(), "CAFÉ.HTM");
    EXPECT_EQ(page.language, 0);
    // This entry was added without a language, so it has the writer's default, whereas the page
    // above was given 0 explicitly.
    EXPECT_EQ(package.entries()[0].language, 0x0409);
    EXPECT_EQ(package.entries()[0].type.to_string(), "CUSTOM");
    EXPECT_EQ(package.entries()[3].name.to_string(), "102");
    // Views into the caller's bytes, not copies.
    for (const ResEntry& e : package.entries()) {
        EXPECT_GE(e.data.data(), bytes.data());
        EXPECT_LE(e.data.data() + e.data.size(), bytes.data() + bytes.size());
    }
    EXPECT_EQ(std::string(page.data.begin(), page.data.end()), "<p>café</p>");
}

// The data under each name differs, so comparing the data shows which entry the lookup chose.
struct LookupCase {
    std::string asked;
    const char* found; // nullptr: not found
};

class BookFileLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(BookFileLookup, FindsNamesInAnyLetterCase) {
    res::ResWriter w;
    w.add(ResId::number(2110), ResId::text("CAFÉ.HTM"), AsBytes("cafe"));
    w.add(ResId::number(2110), ResId::text("COVER.GIF"), AsBytes("gif"));
    w.add(ResId::number(2110), ResId::text("ЁЛКА.JPG"), AsBytes("jpg"));
    // A file name under another type than 2110. The table asks for "other.htm" and expects
    // nothing, which shows that the book file lookup is limited to type 2110.
    w.add(ResId::number(10), ResId::text("OTHER.HTM"), AsBytes("other type"));
    const auto package = ResourcePackage::parse(w.bytes());
    const auto found = package.find_book_file(GetParam().asked);
    if (GetParam().found == nullptr) {
        EXPECT_FALSE(found.has_value()) << GetParam().asked;
    } else {
        ASSERT_TRUE(found.has_value()) << GetParam().asked;
        EXPECT_EQ(std::string(found->begin(), found->end()), GetParam().found);
        // The general lookup with type 2110 must reach the same entry. Comparing addresses is
        // stricter than comparing contents, as equal bytes elsewhere would not pass.
        const ResEntry* entry = package.find(ResId::number(2110), ResId::text(GetParam().asked));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->data.data(), found->data());
    }
}

// Case is ignored for accented and Cyrillic letters too, but nothing else is loosened: "cafe.htm"
// does not find "CAFÉ.HTM", and a trailing space makes a different name.
INSTANTIATE_TEST_SUITE_P(
    Table, BookFileLookup,
    ::testing::Values(LookupCase{"café.htm", "cafe"}, LookupCase{"CAFÉ.HTM", "cafe"},
                      LookupCase{"Café.Htm", "cafe"}, LookupCase{"cover.gif", "gif"},
                      LookupCase{"ёлка.jpg", "jpg"}, LookupCase{"cafe.htm", nullptr},
                      LookupCase{"cover.gif ", nullptr}, LookupCase{"other.htm", nullptr},
                      LookupCase{"", nullptr}));

TEST(ResourcePackage, FindsByTypeAndName) {
    res::ResWriter w;
    w.add(ResId::text("CUSTOM"), ResId::number(101), AsBytes("record"));
    w.add(ResId::number(2), ResId::number(102), AsBytes("logo"));
    w.add(ResId::number(3), ResId::number(30001), AsBytes("icon"));
    w.add(ResId::text("MYTYPE"), ResId::text("ÉTÉ"), AsBytes("text"));
    const auto package = ResourcePackage::parse(w.bytes());
    // Gives "(none)" for a missing entry, so that a failed lookup shows up as text in the
    // comparison instead of as a null pointer being read.
    const auto data = [&](const ResId& type, const ResId& name) -> std::string {
        const ResEntry* e = package.find(type, name);
        return e == nullptr ? "(none)" : std::string(e->data.begin(), e->data.end());
    };
    EXPECT_EQ(data(ResId::text("custom"), ResId::number(101)), "record");
    EXPECT_EQ(data(ResId::number(2), ResId::number(102)), "logo");
    EXPECT_EQ(data(ResId::number(3), ResId::number(30001)), "icon");
    EXPECT_EQ(data(ResId::text("mytype"), ResId::text("été")), "text");
    // Numbers and texts are separate kinds of identifier. The text "101" does not find the number
    // 101, nor does the type text "2" find type 2.
    EXPECT_EQ(data(ResId::text("CUSTOM"), ResId::text("101")), "(none)");
    EXPECT_EQ(data(ResId::number(2), ResId::number(101)), "(none)");
    EXPECT_EQ(data(ResId::text("2"), ResId::number(102)), "(none)");
}

TEST(ResourcePackage, AcceptsALastEntryWithoutPadding) {
    res::ResWriter w;
    w.add(ResId::number(2110), ResId::text("A.HTM"), AsBytes("12345"));
    ByteVector b = w.bytes();
    // Takes off the 3 bytes that pad 5 bytes of data to 8. Padding matters for placing a following
    // entry, and there is none here, so the package still parses with its data whole.
    b.resize(b.size() - 3);
    const auto package = ResourcePackage::parse(b);
    ASSERT_EQ(package.entries().size(), 1U);
    EXPECT_EQ(package.entries()[0].data.size(), 5U);
}

TEST(ResourcePackage, LoneSurrogateInANameBecomesAReplacementCharacter) {
    ByteVector b = Opener();
    Append32(b, 1);
    // The header is 32 bytes: 8 for the sizes, 4 for the numeric type, 4 for a name of one unit
    // and its terminator, and 16 for the fixed fields.
    Append32(b, 8 + 4 + 4 + 16);
    Append16(b, 0xFFFF);
    Append16(b, 2110);
    Append16(b, 0xD800);
    Append16(b, 0);
    for (int i = 0; i < 16; ++i) {
        b.push_back(0);
    }
    b.push_back('x');
    const auto package = ResourcePackage::parse(b);
    ASSERT_EQ(package.entries().size(), 1U);
    // These three bytes are U+FFFD in UTF-8. 0xD800 is half of a surrogate pair and has no UTF-8
    // form of its own, so it is replaced and the package is still accepted.
    EXPECT_EQ(package.entries()[0].name.text_value(), "\xEF\xBF\xBD");
}

// A number and a text do not match even when they print alike, as 5 and "5" do. Texts must agree
// in their whole length, so "CUSTOM" does not match "CUSTOMS".
TEST(ResId, MatchesNumbersByValueAndTextsWithoutCase) {
    EXPECT_TRUE(ResId::number(5).matches(ResId::number(5)));
    EXPECT_FALSE(ResId::number(5).matches(ResId::number(6)));
    EXPECT_FALSE(ResId::number(5).matches(ResId::text("5")));
    EXPECT_TRUE(ResId::text("Custom").matches(ResId::text("CUSTOM")));
    EXPECT_TRUE(ResId::text("ÀÉ").matches(ResId::text("àé")));
    EXPECT_FALSE(ResId::text("CUSTOM").matches(ResId::text("CUSTOMS")));
    EXPECT_EQ(ResId::number(2110).to_string(), "2110");
}

// A file: some program bytes, a package, its index, a trailer.
ByteVector PackedFile(const ByteVector& res, std::size_t program_size = 100) {
    return res::PackBook(ByteVector(program_size, 0x7F), res);
}

// A file as an older bookpack made it: program bytes, a package, the 24-byte trailer.
ByteVector LegacyPackedFile(const ByteVector& res, std::size_t program_size = 100) {
    ByteVector file(program_size, 0x7F);
    file.insert(file.end(), res.begin(), res.end());
    // The package starts right after the program bytes, so its offset equals program_size. Both
    // figures must agree with the two inserts above.
    const auto trailer = res::EncodeLegacyTrailer(program_size, res.size());
    file.insert(file.end(), trailer.begin(), trailer.end());
    return file;
}

// Puts any offset and size behind file_size zero bytes. The numbers need not describe a real
// package, which lets tests try the bounds checks alone.
ByteVector WithLegacyTrailer(std::size_t file_size, std::uint64_t offset, std::uint64_t size) {
    ByteVector file(file_size, 0);
    const auto trailer = res::EncodeLegacyTrailer(offset, size);
    file.insert(file.end(), trailer.begin(), trailer.end());
    return file;
}

ByteVector WithTrailer(std::size_t file_size, std::uint64_t offset, std::uint64_t size,
                       std::uint64_t index_offset, std::uint64_t index_size) {
    ByteVector file(file_size, 0);
    const auto trailer = res::EncodeTrailer(offset, size, index_offset, index_size);
    file.insert(file.end(), trailer.begin(), trailer.end());
    return file;
}

TEST(PackageTrailer, LocatesThePackageAndItsIndex) {
    const ByteVector res = OneRecord();
    const ByteVector file = PackedFile(res);
    const auto where = find_package_trailer(file);
    ASSERT_TRUE(where.has_value());
    EXPECT_EQ(where->offset, 100U);
    EXPECT_EQ(where->size, res.size());
    EXPECT_TRUE(where->has_index);
    EXPECT_EQ(where->index_offset, 100U + res.size());
    // Package, index and trailer lie end to end: the index starts where the package stops, at 100
    // + 84 = 184, and the trailer takes up the rest of the file.
    EXPECT_EQ(where->index_offset + where->index_size + kTrailerSize, file.size());
    EXPECT_EQ(where->start(), 100U);

    const auto legacy = find_package_trailer(LegacyPackedFile(res));
    ASSERT_TRUE(legacy.has_value());
    EXPECT_FALSE(legacy->has_index);
    EXPECT_EQ(legacy->offset, 100U);
    EXPECT_EQ(legacy->size, res.size());
}

TEST(PackageTrailer, AbsentWhenTooShortOrWithoutMagic) {
    EXPECT_FALSE(find_package_trailer(ByteVector{}).has_value());
    // One byte less than the 24-byte trailer, and on the next line one less than the 40-byte one.
    // A file too short for a trailer counts as having none and is not an error.
    EXPECT_FALSE(find_package_trailer(ByteVector(23, 0)).has_value());
    EXPECT_FALSE(find_package_trailer(ByteVector(39, 0)).has_value());
    ByteVector file = WithLegacyTrailer(10, 0, 10);
    // The magic stands at the end of the trailer, so changing the last byte is enough to make the
    // file look like one without a package.
    file.back() = 'X';
    EXPECT_FALSE(find_package_trailer(file).has_value());
    file = WithTrailer(10, 0, 5, 5, 5);
    file.back() = 'X';
    EXPECT_FALSE(find_package_trailer(file).has_value());
    // Magic alone, in a file exactly as long as the trailer.
    EXPECT_TRUE(find_package_trailer(WithLegacyTrailer(0, 0, 0)).has_value());
    EXPECT_TRUE(find_package_trailer(WithTrailer(0, 0, 0, 0, 0)).has_value());
    // The new magic needs all 40 bytes: its tail alone is not a trailer.
    const auto tail = res::EncodeTrailer(0, 0, 0, 0);
    EXPECT_FALSE(find_package_trailer(ByteVector(tail.end() - 39, tail.end())).has_value());
}

// The offsets count from the start of the file, and "before" is the number of bytes in front of
// the trailer. The package and the index must both end within them.
struct TrailerCase {
    std::size_t before;
    std::uint64_t offset, size;
    bool with_index;
    std::uint64_t index_offset, index_size;
    const char* fault; // nullptr: accepted
};

class TrailerBounds : public ::testing::TestWithParam<TrailerCase> {};

constexpr const char* kPastEnd = "its trailer points past the end of the program file";
constexpr const char* kOverlap = "its trailer places the index inside the package";

TEST_P(TrailerBounds, PackageAndIndexMustLieApartBeforeTheTrailer) {
    const TrailerCase& c = GetParam();
    // The index fields are used when with_index is set. For the older trailer they are ignored and
    // stand as 0 in the table.
    const ByteVector file =
        c.with_index ? WithTrailer(c.before, c.offset, c.size, c.index_offset, c.index_size)
                     : WithLegacyTrailer(c.before, c.offset, c.size);
    if (c.fault == nullptr) {
        EXPECT_TRUE(find_package_trailer(file).has_value());
        return;
    }
    try {
        find_package_trailer(file);
        // Reached when a bad trailer was accepted. FAIL records a failure and returns, so it does
        // not end up in the handler below.
        FAIL() << "accepted offset " << c.offset << " size " << c.size << " index "
               << c.index_offset << " size " << c.index_size;
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::BadPackage);
        EXPECT_EQ(e.what(), "the book package is damaged (" + std::string(c.fault) + ")");
    }
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// With 100 bytes before the trailer, 60 + 40 just fits and 60 + 41 is one too many. Offset kMax
// with size 2 would wrap round to 1 in a plain sum, yet must be refused. For overlap, a package at
// 0 to 60 and an index from 59 share one byte, as do an index of 11 bytes from 0 and a package
// from 10. Touching ends are accepted, in either order.
INSTANTIATE_TEST_SUITE_P(Table, TrailerBounds,
                         ::testing::Values(
                             // The older trailer.
                             TrailerCase{100, 0, 100, false, 0, 0, nullptr},
                             TrailerCase{100, 60, 40, false, 0, 0, nullptr},
                             TrailerCase{100, 100, 0, false, 0, 0, nullptr},
                             TrailerCase{100, 60, 41, false, 0, 0, kPastEnd},
                             TrailerCase{100, 101, 0, false, 0, 0, kPastEnd},
                             TrailerCase{100, 0, 124, false, 0, 0, kPastEnd},
                             TrailerCase{100, kMax, 2, false, 0, 0, kPastEnd},
                             TrailerCase{100, 2, kMax, false, 0, 0, kPastEnd},
                             TrailerCase{100, kMax, kMax, false, 0, 0, kPastEnd},
                             // With an index.
                             TrailerCase{100, 0, 60, true, 60, 40, nullptr},
                             TrailerCase{100, 50, 50, true, 0, 50,
                                         nullptr}, // index first: still apart
                             TrailerCase{100, 0, 60, true, 60, 41, kPastEnd},
                             TrailerCase{100, 0, 60, true, 101, 0, kPastEnd},
                             TrailerCase{100, 0, 60, true, kMax, 2, kPastEnd},
                             TrailerCase{100, 0, 60, true, 2, kMax, kPastEnd},
                             TrailerCase{100, 0, 101, true, 0, 0, kPastEnd},
                             TrailerCase{100, 0, 60, true, 59, 41, kOverlap},
                             TrailerCase{100, 10, 60, true, 0, 11, kOverlap},
                             TrailerCase{100, 0, 100, true, 20, 10, kOverlap}));

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vellumo-package-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, so it needs a writable buffer,
        // and the real folder name is in pattern afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The stream is a temporary that is flushed and closed at the end of its statement, so the
    // file is complete before the path is returned and opened by a test.
    fs::path Write(const std::string& name, const ByteVector& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Counterpart of ParseError for whole files: gives the message, or "(opened)" if the file was
    // accepted. An unreadable file is also expected to carry the BadPackage code here.
    static std::string OpenError(const fs::path& path) {
        try {
            BookImage::open(path);
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::BadPackage) << e.what();
            return e.what();
        }
        return "(opened)";
    }

    fs::path dir_;
};

using BookImageOpen = TempDir;

TEST_F(BookImageOpen, ServesEntriesFromTheMappedFile) {
    res::ResWriter w;
    w.add(ResId::text("CUSTOM"), ResId::number(101), AsBytes("T;A;index.htm"));
    w.add(ResId::number(2110), ResId::text("INDEX.HTM"), AsBytes("<html>home</html>"));
    // The same package goes through both file layouts and must behave the same. With 4099 program
    // bytes it starts neither on a 4096-byte boundary nor on a multiple of four, so its alignment
    // has to be counted from its own start.
    for (const auto& [name, file] : {std::pair{"indexed", PackedFile(w.bytes(), 4096 + 3)},
                                     std::pair{"legacy", LegacyPackedFile(w.bytes(), 4096 + 3)}}) {
        const auto image = BookImage::open(Write(name, file));
        const auto page = image->package().find_book_file("index.htm");
        ASSERT_TRUE(page.has_value()) << name;
        EXPECT_EQ(std::string(page->begin(), page->end()), "<html>home</html>") << name;
        const ResEntry* record = image->package().find(ResId::text("custom"), ResId::number(101));
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(std::string(record->data.begin(), record->data.end()), "T;A;index.htm");
        EXPECT_EQ(image->package().entries().size(), 2U) << name;
        EXPECT_NO_THROW(image->package().verify()) << name;
    }
}

// Start-up asks only for the record, the logo, the icon and pages; none of that may
// walk the package, so a fault the walk alone would see stays unseen.
TEST_F(BookImageOpen, StartUpLookupsDoNotWalkThePackage) {
    res::ResWriter w;
    w.add(ResId::text("CUSTOM"), ResId::number(101), AsBytes("T;A;index.htm"));
    w.add(ResId::number(2110), ResId::text("INDEX.HTM"), AsBytes("<html>home</html>"));
    w.add(ResId::number(2), ResId::number(102), AsBytes("logo"));
    w.add(ResId::number(3), ResId::number(30001), AsBytes("icon"));
    w.add(ResId::number(14), ResId::number(1), AsBytes("group"));
    // Built before the damage below, so the index describes sound entries while the package itself
    // has a bad tail.
    const ByteVector index = BuildPackageIndex(w.bytes());
    ByteVector res = w.bytes();
    Append32(res, 0xDEADBEEF); // a walk stops here: shorter than any entry header
    ByteVector file;
    file.reserve(64 + res.size() + index.size() + kTrailerSize);
    file.resize(64, 0x7F);
    file.insert(file.end(), res.begin(), res.end());
    file.insert(file.end(), index.begin(), index.end());
    // The package size includes the 4 extra bytes, so the trailer is consistent and the fault lies
    // inside the package, where a walk meets it.
    const auto trailer = res::EncodeTrailer(64, res.size(), 64 + res.size(), index.size());
    file.insert(file.end(), trailer.begin(), trailer.end());

    const auto image = BookImage::open(Write("book", file));
    const ResourcePackage& p = image->package();
    for (const auto& [type, name] : {std::pair{ResId::text("CUSTOM"), ResId::number(101)},
                                     std::pair{ResId::number(2), ResId::number(102)},
                                     std::pair{ResId::number(3), ResId::number(30001)},
                                     std::pair{ResId::number(14), ResId::number(1)}}) {
        EXPECT_NE(p.find(type, name), nullptr) << type.to_string() << "/" << name.to_string();
    }
    EXPECT_TRUE(p.find_book_file("index.htm").has_value());
    EXPECT_FALSE(p.find_book_file("missing.htm").has_value());
    // Shows that the damage is really there: listing the entries walks the package and throws,
    // although the lookups before it succeeded on the same image.
    EXPECT_THROW(p.entries(), Error);
}

TEST_F(BookImageOpen, FileWithoutPackage) {
    EXPECT_EQ(OpenError(Write("plain", ByteVector(5000, 1))), "the program holds no book package");
    EXPECT_EQ(OpenError(Write("empty", {})), "the program holds no book package");
}

TEST_F(BookImageOpen, UnreadableFile) {
    // rfind with position 0 can match at the very start alone, so this tests for a prefix. The
    // rest of the message holds the system's reason, which varies.
    EXPECT_EQ(OpenError(dir_ / "missing").rfind("the program file cannot be read (", 0), 0U);
    EXPECT_NE(OpenError(dir_ / "missing").find("No such file"), std::string::npos);
    EXPECT_EQ(OpenError(dir_).rfind("the program file cannot be read (", 0), 0U);
}

TEST_F(BookImageOpen, DamagedPackagesNameTheFault) {
    ByteVector res = OneRecord();
    // Entry 2 now declares 1000 bytes of data where 8 are left.
    Put32(res, kEntry2, 1000);
    // Without an index the walk at open finds the fault.
    EXPECT_NE(
        OpenError(Write("damaged", LegacyPackedFile(res))).find("entry 2, at byte 32, runs past"),
        std::string::npos);
    EXPECT_NE(OpenError(Write("far", WithLegacyTrailer(10, 5, 100))).find("trailer points past"),
              std::string::npos);
    EXPECT_EQ(OpenError(Write("zero", WithLegacyTrailer(10, 5, 0))),
              "the book package is damaged (it is empty)");
    EXPECT_EQ(OpenError(Write("zero-indexed", WithTrailer(10, 5, 0, 5, 0))),
              "the book package is damaged (it is empty)");
    // The trailer is in order, with a package at 0 to 32 and an index at 32 to 40, but both are
    // zeros. The message names entry 1, so the opener is checked at open even when an index is
    // present.
    EXPECT_EQ(OpenError(Write("zeros", WithTrailer(40, 0, 32, 32, 8))),
              "the book package is damaged (entry 1, at byte 0, declares a header of 0 bytes, "
              "less than the 32 every header needs)");
    // A good .res, and the trailer names an empty index.
    ByteVector opener_only = Opener();
    // The opener alone fills bytes 0 to 31 and passes its check, so opening goes on to the index,
    // which has no bytes.
    const auto trailer = res::EncodeTrailer(0, 32, 32, 0);
    opener_only.insert(opener_only.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(OpenError(Write("index-missing", opener_only)),
              "the book package is damaged (its index is cut off at 0 bytes)");
}

TEST(BookImageFromRes, ParsesTheCallersBytes) {
    const ByteVector res = OneRecord();
    const auto image = BookImage::from_res(res);
    const ResEntry* e = image->package().find(ResId::text("CUSTOM"), ResId::number(101));
    ASSERT_NE(e, nullptr);
    // The data lies 76 bytes into the caller's vector, so the image made no copy and res must
    // outlive it.
    EXPECT_EQ(e->data.data(), res.data() + 76);
    EXPECT_THROW(BookImage::from_res(Truncated(40)), Error);
}

using MappedFileTest = TempDir;

// Moving hands over the mapping itself: the address stays the same and the source is left empty,
// so one object owns it at a time. After the resident pages are released, the bytes can still be
// read with the same values.
TEST_F(MappedFileTest, MapsAndMoves) {
    const fs::path path = Write("f", ByteVector{1, 2, 3});
    MappedFile a = MappedFile::open(path);
    ASSERT_EQ(a.bytes().size(), 3U);
    const std::uint8_t* data = a.bytes().data();
    MappedFile b = std::move(a);
    EXPECT_EQ(b.bytes().data(), data);
    EXPECT_EQ(b.bytes()[2], 3);
    EXPECT_TRUE(a.bytes().empty()); // NOLINT(bugprone-use-after-move): moved-from is empty
    b.release_resident_pages();
    EXPECT_EQ(b.bytes()[1], 2);
    try {
        MappedFile::open(dir_ / "none");
        FAIL();
    } catch (const Error& e) {
        // A missing file gives the general code Failed at this level, whereas BookImage::open
        // reports a missing path as BadPackage.
        EXPECT_EQ(e.code(), ErrorCode::Failed);
    }
}

} // namespace
} // namespace vellumo

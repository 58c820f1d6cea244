// The package's lookup index: its layout, lookups in place, and every way a damaged
// index must be refused instead of read past.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/base/crc32.h"
#include "platform/error.h"
#include "platform/resource/package.h"
#include "platform/resource/res_writer.h"

namespace vellumo {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// Near this value, adding a size to an offset wraps round to a small number that would pass a
// plain end check.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The terminating zero is not part of the view. A literal passed here becomes a temporary string
// that dies at the end of the full expression, so the callee must be done with the bytes by then.
Bytes AsBytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Fields of an index under test; a field outside it fails the test instead of reading
// past it (std::bad_optional_access, std::out_of_range).
std::uint32_t Get32(const ByteVector& b, std::size_t at) {
    return LeReader(b).u32(at).value();
}
std::uint64_t Get64(const ByteVector& b, std::size_t at) {
    return LeReader(b).u64(at).value();
}
// Overwrites four bytes in place; the index keeps its size, so the other fields stay where they
// are.
void Set32(ByteVector& b, std::size_t at, std::uint32_t v) {
    LeWriter(b).patch_u32(at, v);
}
void Set64(ByteVector& b, std::size_t at, std::uint64_t v) {
    LeWriter(b).patch_u64(at, v);
}

// Field offsets within one index record.
enum Field : std::size_t {
    // Counted from the start of the key area, which follows the last record, and not from the
    // start of the index.
    KeyOffset = 0,
    KeySize = 4,
    // This offset and the next are 64-bit and count from the start of the .res, not of the index.
    HeaderAt = 8,
    DataAt = 16,
    DataSize = 24,
    Check = 28
};

// Record 0 starts at byte 16 and records are 32 bytes apart. RecordAt(Count(index)) is therefore
// the start of the key area; for the eight records of Book that is 16 + 8 * 32 = 272.
std::size_t RecordAt(std::uint32_t i) {
    return kIndexHeaderSize + kIndexRecordSize * i;
}

// The count follows the 8-byte magic and the 4-byte version. It is read afresh from the bytes, so
// a test that changes the field changes the answer.
std::uint32_t Count(const ByteVector& index) {
    return Get32(index, 12);
}

// The index of a small book and the .res it describes. Sorted, its records are:
// 0 BITMAP 102, 1 ICON 30001, 2 GROUP_ICON 1, 3 CAFÉ.HTM, 4 COVER.GIF, 5 INDEX.HTM,
// 6 ЁЛКА.JPG, 7 CUSTOM 101.
struct Book {
    // Packages opened from a Book hand out views into this buffer, so the Book has to outlive
    // them.
    ByteVector res;
    ByteVector index;

    // The entries are added out of key order on purpose: CUSTOM 101 goes in first but ends up as
    // record 7. Without that, an index that was never sorted could pass the tests.
    Book() {
        res::ResWriter w;
        w.add(ResId::text("CUSTOM"), ResId::number(101), AsBytes("T;A;index.htm"));
        w.add(ResId::number(2110), ResId::text("CAFÉ.HTM"), AsBytes("<p>café</p>"));
        w.add(ResId::number(2110), ResId::text("COVER.GIF"), AsBytes("GIF89a"));
        w.add(ResId::number(2110), ResId::text("INDEX.HTM"), AsBytes("hello!!!"));
        w.add(ResId::number(2110), ResId::text("ЁЛКА.JPG"), AsBytes("jpg"));
        w.add(ResId::number(2), ResId::number(102), AsBytes("BMP"));
        w.add(ResId::number(3), ResId::number(30001), AsBytes("icon"));
        w.add(ResId::number(14), ResId::number(1), AsBytes("group"));
        res = w.bytes();
        index = BuildPackageIndex(res);
    }

    // Uses the bytes as they are at the time of the call, so a test has to damage res or index
    // before it opens the package.
    ResourcePackage Open() const { return ResourcePackage::with_index(res, index); }
};

// Positions in the sorted index, not in the .res. Adding an entry to Book can shift them, and with
// them the record numbers in the expected messages below.
constexpr std::uint32_t kBitmap = 0, kCafe = 3, kCover = 4, kIndexPage = 5, kRecord = 7;

std::string Text(Bytes b) {
    return {b.begin(), b.end()};
}

TEST(PackageIndex, HasTheDocumentedLayout) {
    res::ResWriter w;
    w.add(ResId::text("Custom"), ResId::number(101), AsBytes("hello!!!"));
    const ByteVector index = BuildPackageIndex(w.bytes());
    // The key is the type and then the name. Text is the marker 1, the text in lower case and a
    // zero; a number is the marker 0 and two bytes, high byte first, so 101 is 00 65. That makes 1
    // + 6 + 1 + 3 = 11 bytes. The length is passed because the key contains zeros, and the literal
    // is split because "\x01c" would be read as the single character 0x1C.
    const std::string key("\x01"
                          "custom\x00\x00\x00\x65",
                          11);
    ByteVector want{'V', 'L', 'M', 'O', 'I', 'N', 'D', 'X', 1, 0, 0, 0, 1, 0, 0, 0};
    // The new record is filled with zeros, so Check is expected to be 0 without being set.
    want.resize(want.size() + kIndexRecordSize);
    Set32(want, RecordAt(0) + KeyOffset, 0);
    Set32(want, RecordAt(0) + KeySize, 11);
    // A .res opens with an empty 32-byte entry, so the first real header is at 32.
    Set64(want, RecordAt(0) + HeaderAt, 32);
    // The header takes 44 bytes: two sizes (8), CUSTOM in UTF-16 with its zero (14) and the
    // numeric name (4) make 26, padded to 28, and the fixed fields add 16.
    Set64(want, RecordAt(0) + DataAt, 32 + 44);
    Set32(want, RecordAt(0) + DataSize, 8);
    want.insert(want.end(), key.begin(), key.end());
    EXPECT_EQ(index, want);
}

struct KeyOrderCase {
    ResId type_a, name_a, type_b, name_b;
    int order; // -1: a sorts first, 0: same key, 1: b sorts first
};

// GoogleTest finds this overload by argument type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const KeyOrderCase& c, std::ostream* os) {
    *os << c.type_a.to_string() << "/" << c.name_a.to_string() << " against "
        << c.type_b.to_string() << "/" << c.name_b.to_string();
}

class PackageIndexKeyOrder : public ::testing::TestWithParam<KeyOrderCase> {};

TEST_P(PackageIndexKeyOrder, SortsLikeTypeThenName) {
    const KeyOrderCase& c = GetParam();
    const std::string a = PackageIndexKey(c.type_a, c.name_a);
    const std::string b = PackageIndexKey(c.type_b, c.name_b);
    // The difference of the two comparisons gives -1, 0 or 1. std::string compares its characters
    // as unsigned bytes, so bytes from 0x80 up, as in UTF-8 text, sort after ASCII.
    EXPECT_EQ((a > b) - (a < b), c.order)
        << c.type_a.to_string() << "/" << c.name_a.to_string() << " against "
        << c.type_b.to_string() << "/" << c.name_b.to_string();
}

ResId N(std::uint16_t n) {
    return ResId::number(n);
}
// Takes a C string, so the text ends at the first zero; a name with a zero inside has to go
// through ResId::text with a std::string.
ResId T(const char* t) {
    return ResId::text(t);
}

// The rows pin down details of the key. 255 sorts before 256 because the high byte comes first (00
// FF against 01 00); low byte first would reverse them. Even the largest number sorts before empty
// text because of the marker. Type A with name 1 sorts before type AB with name 0 because the zero
// that ends A is lower than the b. Names that differ in case give equal keys, and that includes
// the long s, which folds to s.
INSTANTIATE_TEST_SUITE_P(
    Table, PackageIndexKeyOrder,
    ::testing::Values(KeyOrderCase{N(2110), N(255), N(2110), N(256), -1},
                      KeyOrderCase{N(2110), N(0xFFFF), N(2110), T(""), -1},
                      KeyOrderCase{N(2), N(0xFFFF), N(3), N(0), -1},
                      KeyOrderCase{N(0xFFFF), N(0), T("A"), N(0), -1},
                      KeyOrderCase{N(2110), T("AB"), N(2110), T("ABC"), -1},
                      KeyOrderCase{T("A"), N(1), T("AB"), N(0), -1},
                      KeyOrderCase{N(2110), T("café.htm"), N(2110), T("CAFÉ.HTM"), 0},
                      KeyOrderCase{N(2110), T("ſ.htm"), N(2110), T("S.HTM"), 0},
                      KeyOrderCase{T("custom"), N(101), T("CUSTOM"), N(101), 0},
                      KeyOrderCase{N(2110), T("101"), N(2110), N(101), 1},
                      KeyOrderCase{N(2110), T("b"), N(2110), T("A"), 1}));

TEST(PackageIndex, LooksUpEveryEntryInPlace) {
    const Book book;
    const ResourcePackage package = book.Open();
    // The empty entry that opens the .res is not counted.
    EXPECT_EQ(package.indexed_count(), 8U);
    // True if the data lies within book.res, which shows that the package hands out views and not
    // copies.
    const auto inside = [&](Bytes data) {
        return data.data() >= book.res.data() &&
               data.data() + data.size() <= book.res.data() + book.res.size();
    };
    struct Want {
        ResId type, name;
        const char* data;
    };
    // Several names are asked for in another case than they were stored in, so these lookups
    // depend on folding as well as on the search.
    for (const Want& w :
         {Want{T("custom"), N(101), "T;A;index.htm"}, Want{N(2110), T("Café.htm"), "<p>café</p>"},
          Want{N(2110), T("cover.GIF"), "GIF89a"}, Want{N(2110), T("ёлка.jpg"), "jpg"},
          Want{N(2), N(102), "BMP"}, Want{N(3), N(30001), "icon"}, Want{N(14), N(1), "group"}}) {
        // A null result has to end the test here, because the lines below dereference e.
        const ResEntry* e = package.find(w.type, w.name);
        ASSERT_NE(e, nullptr) << w.name.to_string();
        EXPECT_EQ(Text(e->data), w.data);
        EXPECT_TRUE(inside(e->data)) << w.name.to_string();
        EXPECT_EQ(package.find(w.type, w.name), e) << "a second lookup hands out the same entry";
        EXPECT_EQ(e->language, res::kLanguageEnUs);
    }
    // The entry keeps the name as stored, not as asked.
    EXPECT_EQ(package.find(N(2110), T("café.htm"))->name.text_value(), "CAFÉ.HTM");
    // This lookup takes no type; INDEX.HTM was stored under type 2110.
    const auto page = package.find_book_file("INDEX.htm");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(Text(*page), "hello!!!");
    EXPECT_TRUE(inside(*page));

    // Near misses, which must give null and not an exception. A name one letter short or one space
    // too long is another name, and a zero inside a name must not cut it to index.htm. Text "2" is
    // not the number 2, and text "101" is not the number 101.
    for (const auto& [type, name] :
         {std::pair{N(2110), T("index.ht")}, std::pair{N(2110), T("index.htm ")},
          std::pair{N(2110), ResId::text(std::string("index.htm\0x", 11))},
          std::pair{N(2110), N(5)}, std::pair{N(2), N(101)}, std::pair{T("2"), N(102)},
          std::pair{T("CUSTOM"), T("101")}, std::pair{N(0), N(0)}}) {
        EXPECT_EQ(package.find(type, name), nullptr) << type.to_string() << "/" << name.to_string();
    }
    // Ten characters, the last of them a zero: the name must be compared over its whole length.
    EXPECT_FALSE(package.find_book_file(std::string("index.htm\0", 10)).has_value());
    EXPECT_FALSE(package.find_book_file("").has_value());
    EXPECT_NO_THROW(package.verify());
}

TEST(PackageIndex, OpeningDoesNotWalkTheEntries) {
    Book book;
    // Bytes after the last entry that the walk refuses; the index never points there.
    book.res.insert(book.res.end(), {0xEF, 0xBE, 0xAD, 0xDE});
    // Opening must succeed even though the .res now ends in bytes that are no entry. Lookups go
    // through the index and work as before.
    const ResourcePackage package = book.Open();
    ASSERT_NE(package.find(T("CUSTOM"), N(101)), nullptr);
    EXPECT_TRUE(package.find_book_file("cover.gif").has_value());
    try {
        package.entries();
        FAIL() << "the damaged tail was not noticed by the walk";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::BadPackage);
        // Entries are counted from 1 and the empty opening entry is included: 1 + 8 entries come
        // before the tail, so the tail is number 10.
        EXPECT_NE(std::string(e.what()).find("entry 10, at byte"), std::string::npos) << e.what();
    }
    // The full check reads the whole package too, so it must fail even though the index itself is
    // sound.
    EXPECT_THROW(package.verify(), Error);
}

// The language is not part of the key, so these two entries have equal keys. The index has to keep
// them in file order, and the search has to return the first of the equal records, not just
// whichever one it meets.
TEST(PackageIndex, RepeatedKeysFindTheFirstInTheFile) {
    res::ResWriter w;
    w.add(N(2), N(102), AsBytes("first"), 0x0409);
    w.add(N(2), N(102), AsBytes("second"), 0x0407);
    const ByteVector res = w.bytes();
    const ByteVector index = BuildPackageIndex(res);
    const ResourcePackage package = ResourcePackage::with_index(res, index);
    const ResEntry* e = package.find(N(2), N(102));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Text(e->data), "first");
    EXPECT_EQ(e->language, 0x0409);
    // Equal keys are no fault as long as the records stand for different entries.
    EXPECT_NO_THROW(package.verify());
}

// Without any data, lookups report a miss and the walk ends at once; none of the calls may throw.
TEST(PackageIndex, DefaultPackageIsEmpty) {
    const ResourcePackage package;
    EXPECT_EQ(package.find(T("CUSTOM"), N(101)), nullptr);
    EXPECT_FALSE(package.find_book_file("index.htm").has_value());
    EXPECT_TRUE(package.entries().empty());
}

// Damages every record, so a case does not depend on which records the search visits on its way to
// the key. The count is read again on each pass, so damage must leave it alone.
void EachRecord(ByteVector& index, const std::function<void(std::size_t at)>& damage) {
    for (std::uint32_t i = 0; i < Count(index); ++i) {
        damage(RecordAt(i));
    }
}

// Moves only the 32-byte records. Key offsets travel with them and the key area stays put, so both
// records remain valid and just the order is broken. a and b must differ, because swap_ranges
// needs ranges that do not overlap.
void SwapRecords(ByteVector& index, std::uint32_t a, std::uint32_t b) {
    std::swap_ranges(index.begin() + static_cast<std::ptrdiff_t>(RecordAt(a)),
                     index.begin() + static_cast<std::ptrdiff_t>(RecordAt(a) + kIndexRecordSize),
                     index.begin() + static_cast<std::ptrdiff_t>(RecordAt(b)));
}

// Open: with_index must already throw, and getting past it is a failure. Lookup: the test goes on
// to look up the case's type and name.
enum class Stage { Open, Lookup };

struct DamageCase {
    const char* what;
    // Receives the .res as well, so that a case can derive an offset or size from its length.
    std::function<void(ByteVector& index, const ByteVector& res)> damage;
    Stage stage;
    ResId type, name; // looked up at Stage::Lookup
    // Part of the expected message. The start that these messages share is checked separately by
    // the test.
    const char* message;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.what;
}

class DamagedIndex : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedIndex, IsABadPackageNeverARead) {
    const DamageCase& c = GetParam();
    Book book;
    c.damage(book.index, book.res);
    // This text stays if nothing throws, so an accepted index fails the two checks at the end and
    // shows up by name in their output.
    std::string message = "(accepted)";
    try {
        const ResourcePackage package = book.Open();
        if (c.stage == Stage::Open) {
            FAIL() << c.what << ": opened";
        }
        package.find(c.type, c.name);
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::BadPackage);
        message = e.what();
    }
    // rfind with position 0 can match only at the very start, so this checks that the message
    // begins with these words.
    EXPECT_EQ(message.rfind("the book package", 0), 0U) << message;
    EXPECT_NE(message.find(c.message), std::string::npos)
        << c.what << "\n  got: " << message << "\n  want part: " << c.message;
}

// Wording shared by several cases. The second text is for ranges that leave the .res; the third is
// for ranges that stay inside it but disagree with the entry's own header.
const char* const kOutsideKeys = "names a key outside the index";
const char* const kPastPackage = "points past the end of the package";
const char* const kElsewhere = "the index places its data elsewhere";

// Cases at Stage::Open damage the header or the size of the index, and their N(0), N(0) are
// fillers that are not looked up. Cases at Stage::Lookup damage records, keys or their order, and
// name the entry whose lookup has to report it.
INSTANTIATE_TEST_SUITE_P(Table, DamagedIndex,
                         ::testing::
                             Values(DamageCase{"missing", [](ByteVector& x, auto&) { x.clear(); },
                                               Stage::Open, N(0), N(0),
                                               "its index is cut off at 0 bytes"},
                                    DamageCase{"cut inside its header",
                                               [](ByteVector& x, auto&) { x.resize(15); },
                                               Stage::Open, N(0), N(0),
                                               "its index is cut off at 15 bytes"},
                                    DamageCase{"wrong magic",
                                               [](ByteVector& x, auto&) { x[7] = 'Y'; },
                                               Stage::Open, N(0), N(0),
                                               "its index does not start with VLMOINDX"},
                                    DamageCase{
                                        "newer version",
                                        [](ByteVector& x, auto&) { Set32(x, 8, 2); }, Stage::Open,
                                        N(0), N(0),
                                        "its index has version 2; this reader reads version 1"},
                                    DamageCase{
                                        "count above any book",
                                        [](ByteVector& x, auto&) { Set32(x, 12, 0xFFFFFFFF); },
                                        Stage::Open, N(0), N(0),
                                        "counts 4294967295 entries, more than 1000000"},
                                    DamageCase{"count too large for the size",
                                               [](ByteVector& x, auto&) {
                                                   // One more record than would fit if everything after
                                                   // the 16-byte header were records, so the count is
                                                   // too large even with no room left for keys.
                                                   Set32(x, 12,
                                                         static_cast<std::uint32_t>(
                                                             (x.size() - 16) / 32 + 1));
                                               },
                                               Stage::Open, N(0), N(0), "bytes can hold"},
                                    DamageCase{
                                        "table cut off",
                                        [](ByteVector& x, auto&) {
                                            // One byte short of the full table: 16 + 8 * 32 - 1 =
                                            // 271, the size in the expected message.
                                            x.resize(RecordAt(Count(x)) - 1);
                                        },
                                        Stage::Open, N(0), N(0),
                                        "counts 8 entries, more than its 271 bytes can hold"},
                                    DamageCase{"key offsets outside the key area",
                                               [](ByteVector& x, auto&) {
                                                   EachRecord(x, [&](std::size_t at) {
                                                       // Close to the 32-bit limit. Added in 32 bits to the
                                                       // start of the key area, 272, it would wrap to 256
                                                       // and seem to lie inside the index.
                                                       Set32(x, at + KeyOffset, 0xFFFFFFF0);
                                                   });
                                               },
                                               Stage::Lookup, N(2110), T("cover.gif"),
                                               kOutsideKeys},
                                    DamageCase{"key sizes past the key area",
                                               [](ByteVector& x, auto&) {
                                                   EachRecord(x, [&](std::size_t at) {
                                                       // The offsets stay valid here, so the size has to be
                                                       // checked against what is left of the key area.
                                                       Set32(x, at + KeySize, 0x7FFFFFFF);
                                                   });
                                               },
                                               Stage::Lookup, N(2110), T("cover.gif"),
                                               kOutsideKeys},
                                    DamageCase{"key area cut off",
                                               [](ByteVector& x, auto&) { x.pop_back(); },
                                               Stage::Lookup, T("CUSTOM"), N(101),
                                               "index record 7 names a key outside the index"},
                                    DamageCase{"header offsets past the package",
                                               [](ByteVector& x, const ByteVector& r) {
                                                   EachRecord(x, [&](std::size_t at) {
                                                       // The smallest offset that is outside the package,
                                                       // one past its last byte, tests the exact boundary.
                                                       Set64(x, at + HeaderAt, r.size());
                                                   });
                                               },
                                               Stage::Lookup, N(2110), T("cover.gif"),
                                               kPastPackage},
                                    DamageCase{"header offsets near the 64-bit limit",
                                               [](ByteVector& x, auto&) {
                                                   EachRecord(x, [&](std::size_t at) {
                                                       // Adding even a small header size to this offset
                                                       // wraps, so a check of the sum alone would accept
                                                       // it.
                                                       Set64(x, at + HeaderAt, kMax);
                                                   });
                                               },
                                               Stage::Lookup, T("CUSTOM"), N(101), kPastPackage},
                                    DamageCase{"data sizes past the package",
                                               [](ByteVector& x, const ByteVector& r) {
                                                   EachRecord(x, [&](std::size_t at) {
                                                       // As long as the whole .res. Data starts after at
                                                       // least one header, so its end must fall outside
                                                       // even though its start is valid.
                                                       Set32(x, at + DataSize,
                                                             static_cast<std::uint32_t>(r.size()));
                                                   });
                                               },
                                               Stage::Lookup, N(2), N(102), kPastPackage},
                                    DamageCase{"data offsets that wrap around",
                                               [](ByteVector& x, auto&) {
                                                   EachRecord(x, [&](std::size_t at) {
                                                       // For the 3 bytes of BMP the end would be kMax - 1 +
                                                       // 3, which wraps to 1 and looks like a position
                                                       // inside the package.
                                                       Set64(x, at + DataAt, kMax - 1);
                                                   });
                                               },
                                               Stage::Lookup, N(2), N(102), kPastPackage},
                                    DamageCase{"data offsets beside the header's",
                                               [](ByteVector& x, auto&) {
                                                   EachRecord(x, [&](std::size_t at) {
                                                       // Four bytes further on, the data of this entry
                                                       // still lies inside the package and is still
                                                       // aligned, so the fault shows only by comparison
                                                       // with the entry's header.
                                                       Set64(x, at + DataAt,
                                                             Get64(x, at + DataAt) + 4);
                                                   });
                                               },
                                               Stage::Lookup, N(2110), T("café.htm"), kElsewhere},
                                    DamageCase{"data sizes unlike the header's",
                                               [](ByteVector& x, auto&) {
                                                   EachRecord(x, [&](std::size_t at) {
                                                       // One byte less keeps the range inside the package:
                                                       // 12 instead of the 13 bytes of T;A;index.htm. The
                                                       // header still says 13.
                                                       Set32(x, at + DataSize,
                                                             Get32(x, at + DataSize) - 1);
                                                   });
                                               },
                                               Stage::Lookup, T("custom"), N(101), kElsewhere},
                                    DamageCase{
                                        "record pointing at another entry",
                                        [](ByteVector& x, auto&) {
                                            // Both offsets and the size are copied together, so
                                            // the record describes a real entry correctly. The key
                                            // stays, so the search still finds record 5, and only
                                            // comparing the key with the entry's own names shows
                                            // the mismatch.
                                            for (const std::size_t field : {HeaderAt, DataAt}) {
                                                Set64(x, RecordAt(kIndexPage) + field,
                                                      Get64(x, RecordAt(kCover) + field));
                                            }
                                            Set32(x, RecordAt(kIndexPage) + DataSize,
                                                  Get32(x, RecordAt(kCover) + DataSize));
                                        },
                                        Stage::Lookup, N(2110), T("index.htm"),
                                        "the book package's index does not match the entry at "
                                        "byte"},
                                    DamageCase{"record pointing into data",
                                               [](ByteVector& x, auto&) {
                                                   // The data hello!!! is then read as an entry header.
                                                   // Its second four bytes, o!!!, are taken as the
                                                   // header size 0x2121216F, which leaves 3 when
                                                   // divided by four. The expected message depends on
                                                   // this text.
                                                   Set64(x, RecordAt(kIndexPage) + HeaderAt,
                                                         Get64(x, RecordAt(kIndexPage) + DataAt));
                                               },
                                               Stage::Lookup, N(2110), T("index.htm"),
                                               "declares a header size that is not a multiple of "
                                               "four"},
                                    DamageCase{"key text unlike the entry's name",
                                               [](ByteVector& x, auto&) {
                                                   // A key offset is relative, so the start of the key
                                                   // area has to be added to find the key in the index.
                                                   const std::size_t key =
                                                       RecordAt(Count(x)) +
                                                       Get32(x, RecordAt(kIndexPage) + KeyOffset);
                                                   // The key starts with 3 bytes for type 2110 and 1
                                                   // marker byte, so index.htm fills bytes 4 to 12 and
                                                   // its last letter is at 12. The check stops the case
                                                   // if the key layout changes.
                                                   ASSERT_EQ(x[key + 12], 'm');
                                                   // With n in place of m the key still sorts between
                                                   // its neighbours, so the search finds index.htn and
                                                   // the order check has nothing to report. The stored
                                                   // name INDEX.HTM then gives the fault away.
                                                   x[key + 12] = 'n';
                                               },
                                               Stage::Lookup, N(2110), T("index.htn"),
                                               "the index names another entry than 2110 INDEX.HTM"},
                                    DamageCase{"first and last records swapped",
                                               [](ByteVector& x, auto&) {
                                                   // The key looked up is the lowest in the index, and
                                                   // its record now stands last. The lookup must report
                                                   // the broken order and not a plain miss.
                                                   SwapRecords(x, kBitmap, kRecord);
                                               },
                                               Stage::Lookup, N(2), N(102),
                                               "its index is not in order"},
                                    DamageCase{
                                        "neighbours swapped",
                                        [](ByteVector& x, auto&) { SwapRecords(x, kCafe, kCover); },
                                        Stage::Lookup, N(2110), T("café.htm"),
                                        "its index is not in order (record 3)"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

struct VerifyCase {
    const char* what;
    // Unlike in DamageCase, the damage gets no .res, because the cases here change the index
    // alone.
    std::function<void(ByteVector& index)> damage;
    const char* message; // nullptr: the index is sound
};

void PrintTo(const VerifyCase& c, std::ostream* os) {
    *os << c.what;
}

class IndexVerify : public ::testing::TestWithParam<VerifyCase> {};

// Faults a lookup may not come across, which the full check finds.
TEST_P(IndexVerify, ComparesTheIndexWithTheWholePackage) {
    const VerifyCase& c = GetParam();
    Book book;
    c.damage(book.index);
    // Opened outside the try block: these faults must not stop the package from opening, and an
    // exception here fails the test.
    const ResourcePackage package = book.Open();
    if (c.message == nullptr) {
        EXPECT_NO_THROW(package.verify()) << c.what;
        return;
    }
    try {
        package.verify();
        FAIL() << c.what << ": passed";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::BadPackage);
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
            << c.what << "\n  got: " << e.what() << "\n  want part: " << c.message;
    }
}

// Lowering the count to 7 also moves the start of the key area 32 bytes forward, into the last
// record, so the keys no longer line up; the expected message is still the one about the count.
// For the swapped neighbours, the full check names record 4, the later of the pair, where the
// lookup case above names record 3.
INSTANTIATE_TEST_SUITE_P(
    Table, IndexVerify,
    ::testing::Values(
        VerifyCase{"sound", [](ByteVector&) {}, nullptr},
        VerifyCase{"one record left out", [](ByteVector& x) { Set32(x, 12, Count(x) - 1); },
                   "its index lists 7 entries, the package holds 8"},
        VerifyCase{"one entry listed twice",
                   [](ByteVector& x) {
                       // Record 4 becomes a copy of record 3, so the count stays at 8. Equal keys
                       // in a row are allowed, as with repeated entries, so this has to be caught
                       // by checking that the records cover the entries one to one.
                       std::copy_n(x.begin() + static_cast<std::ptrdiff_t>(RecordAt(kCafe)),
                                   kIndexRecordSize,
                                   x.begin() + static_cast<std::ptrdiff_t>(RecordAt(kCover)));
                   },
                   "exactly once"},
        VerifyCase{"neighbours swapped", [](ByteVector& x) { SwapRecords(x, kCafe, kCover); },
                   "its index is not in order (record 4)"},
        VerifyCase{"a record past the key area", [](ByteVector& x) { x.pop_back(); },
                   kOutsideKeys}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(PackageIndex, DamagedBookFileLookupsThrowToo) {
    Book book;
    // Only the header offset is changed; key, data offset and size still belong to INDEX.HTM.
    Set64(book.index, RecordAt(kIndexPage) + HeaderAt,
          Get64(book.index, RecordAt(kCover) + HeaderAt));
    const ResourcePackage package = book.Open();
    // A damaged record must throw and not come back as an empty optional, which would look like a
    // missing page.
    EXPECT_THROW(package.find_book_file("index.htm"), Error);
    // Records the search does not reach still serve their entries.
    EXPECT_TRUE(package.find_book_file("café.htm").has_value());
}

TEST(PackageIndex, FromAPackedFile) {
    const Book book;
    // The package is appended to the program bytes, so the offsets in the index have to be applied
    // from the start of the .res and not from the start of the file.
    const ByteVector file = res::PackBook(AsBytes("program"), book.res);
    const ResourcePackage package = ResourcePackage::from_file(file);
    const auto page = package.find_book_file("cover.gif");
    ASSERT_TRUE(page.has_value());
    // A view into the file's .res, after the 7 program bytes.
    EXPECT_GE(page->data(), file.data() + 7);
    // The upper bound keeps the view out of whatever follows the .res in the packed file.
    EXPECT_LE(page->data() + page->size(), file.data() + 7 + book.res.size());
    EXPECT_EQ(Text(*page), "GIF89a");
    EXPECT_NO_THROW(package.verify());
    try {
        // A file that is just a program has its own exact message, compared in full below, so it
        // can be told apart from a damaged package.
        ResourcePackage::from_file(AsBytes("program"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "the program holds no book package");
    }
}

// The search index's record keeps the CRC-32 of its data, whichever way the package was
// written (whole entries, streamed ones, an index built from a .res); every other record
// keeps 0, and a package indexed as it is parsed has no checks to go by.
TEST(PackageIndex, KeepsTheChecksOfTheSearchIndex) {
    const std::string index_data = "SQLite format 3, or so";
    const std::string other = "<p>page</p>";
    const auto search = [](const ResourcePackage& p) {
        // The returned entry belongs to p, so p has to outlive it.
        return p.find(ResId::number(kResTypeSearchIndex), ResId::number(kResSearchIndexName));
    };
    const auto page = [](const ResourcePackage& p) {
        return p.find(ResId::number(kResTypeBookFile), ResId::text("A.HTM"));
    };
    const std::uint32_t crc = Crc32(AsBytes(index_data));
    // A check of 0 stands for none, so test data whose CRC happened to be 0 would prove nothing.
    ASSERT_NE(crc, 0U);

    res::ResWriter whole;
    whole.add(ResId::number(kResTypeBookFile), ResId::text("A.HTM"), AsBytes(other));
    whole.add(ResId::number(kResTypeSearchIndex), ResId::number(kResSearchIndexName),
              AsBytes(index_data));
    ByteVector streamed_res;
    // The stream passes its output on in pieces, and the callback joins them in order into one
    // .res.
    res::ResStream streamed(
        [&](Bytes b) { streamed_res.insert(streamed_res.end(), b.begin(), b.end()); });
    // The entries and their order match those given to whole, which the comparison of the two
    // indexes below relies on.
    streamed.add(ResId::number(kResTypeBookFile), ResId::text("A.HTM"), AsBytes(other));
    // The size is given up front, while the data arrives in two pieces of 5 and 17 bytes.
    streamed.add_streamed(ResId::number(kResTypeSearchIndex), ResId::number(kResSearchIndexName),
                          index_data.size(), [&](const res::ResStream::Sink& sink) {
                              // The substring is a temporary that lives until the call returns, so
                              // the sink has to finish with the bytes by then.
                              sink(AsBytes(index_data.substr(0, 5)));
                              sink(AsBytes(index_data.substr(5)));
                          });
    // The search index was added last. Its check has to be carried across both pieces to equal the
    // CRC of the whole text.
    EXPECT_EQ(streamed.entries().back().check, crc);
    EXPECT_EQ(streamed.entries().front().check, 0U);

    const ByteVector from_stream = EncodePackageIndex(streamed.entries());
    const ByteVector built = BuildPackageIndex(whole.bytes());
    // Encoding the entries noted while streaming and indexing a finished .res must give the same
    // bytes, key order and checks included.
    EXPECT_EQ(from_stream, built);
    const ByteVector packed = res::PackBook(AsBytes("program"), whole.bytes());
    // The check must come through both ways of opening: with a separate index, and with the one
    // stored in the packed file.
    for (const ResourcePackage& p :
         {ResourcePackage::with_index(whole.bytes(), built), ResourcePackage::from_file(packed)}) {
        ASSERT_NE(search(p), nullptr);
        EXPECT_EQ(search(p)->check, crc);
        EXPECT_EQ(page(p)->check, 0U);
    }
    // The field is the record's last: 0 in every record but the index's.
    std::size_t nonzero = 0;
    for (std::uint32_t i = 0; i < Count(built); ++i) {
        // Reads the raw field of each record, so the result does not depend on the lookup code
        // tested above.
        nonzero += Get32(built, RecordAt(i) + Check) != 0 ? 1 : 0;
    }
    EXPECT_EQ(nonzero, 1U);

    const ResourcePackage parsed = ResourcePackage::parse(whole.bytes());
    // The same entry and data as above, but no index was supplied, so there is no stored check to
    // report.
    EXPECT_EQ(search(parsed)->check, 0U);
}

} // namespace
} // namespace vellumo

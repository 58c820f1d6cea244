// The application id a book gets from its title and package.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef HAVE_GIO
#include <gio/gio.h>
#endif

#include "book/app_id.h"
#include "platform/resource/res_writer.h"

namespace vellumo {
namespace {

struct IdCase {
    const char* title; // UTF-8
    const char* id;
};

void PrintTo(const IdCase& c, std::ostream* os) {
    *os << '"' << c.title << '"';
}

// 01 23 45 ... ef, twice over.
Sha256Digest Digest() {
    Sha256Digest d{};
    for (std::size_t i = 0; i < d.size(); ++i) {
        d[i] = static_cast<std::uint8_t>(0x01 + 0x22 * (i % 8));
    }
    return d;
}

class AppId : public ::testing::TestWithParam<IdCase> {};

TEST_P(AppId, FollowsTheSlugRuleAndIsValid) {
    const std::string id = BookApplicationId(GetParam().title, Digest());
    EXPECT_EQ(id, GetParam().id);
    EXPECT_TRUE(IsValidApplicationId(id)) << id;
#ifdef HAVE_GIO
    EXPECT_TRUE(g_application_id_is_valid(id.c_str())) << id;
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppId,
    ::testing::Values(
        IdCase{"A Little Guide to Lighthouses",
               "org.vellumo.book.a-little-guide-to-lighthouses-0123456789abcdef0123"},
        IdCase{"", "org.vellumo.book.book-0123456789abcdef0123"},
        IdCase{"   ...;;  ", "org.vellumo.book.book-0123456789abcdef0123"},
        IdCase{"1001 Nights", "org.vellumo.book.book-1001-nights-0123456789abcdef0123"},
        IdCase{"Caf\xC3\xA9 cr\xC3\xA8me \xC3\x86sop Stra\xC3\x9F"
               "e \xC5\x92uvre",
               "org.vellumo.book.cafe-creme-aesop-strasse-oeuvre-0123456789abcdef0123"},
        IdCase{"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
               "org.vellumo.book.book-0123456789abcdef0123"},
        IdCase{"\xE6\x97\xA5 2 \xE6\x9C\xAC", "org.vellumo.book.book-2-0123456789abcdef0123"},
        IdCase{"C++ & Rust: a_b.c", "org.vellumo.book.c-rust-a-b-c-0123456789abcdef0123"},
        IdCase{"Bad \xFF\xFE bytes", "org.vellumo.book.bad-bytes-0123456789abcdef0123"},
        IdCase{"--Leading and trailing--",
               "org.vellumo.book.leading-and-trailing-0123456789abcdef0123"},
        IdCase{"\xC3\x97\xC3\xB7 signs", "org.vellumo.book.signs-0123456789abcdef0123"},
        // Cut at 48 characters, then without the "-" the cut left at its end.
        IdCase{"aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeee ff",
               "org.vellumo.book.aaaaaaaaaa-bbbbbbbbbb-cccccccccc-dddddddddd-eeee-"
               "0123456789abcdef0123"},
        IdCase{"aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeee",
               "org.vellumo.book.aaaaaaaaaa-bbbbbbbbbb-cccccccccc-dddddddddd-eeee-"
               "0123456789abcdef0123"},
        IdCase{"aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eee ffff",
               "org.vellumo.book.aaaaaaaaaa-bbbbbbbbbb-cccccccccc-dddddddddd-eee-"
               "0123456789abcdef0123"}));

TEST(AppIdRule, RefusesWhatDesktopsRefuse) {
    for (const char* bad : {"", "org", "org.", ".org.x", "org..x", "org.1x", "org.x y", "org.x/y",
                            "org.caf\xC3\xA9"}) {
        EXPECT_FALSE(IsValidApplicationId(bad)) << bad;
#ifdef HAVE_GIO
        EXPECT_FALSE(g_application_id_is_valid(bad)) << bad;
#endif
    }
    EXPECT_FALSE(IsValidApplicationId("org." + std::string(252, 'x')));
    EXPECT_TRUE(IsValidApplicationId("org." + std::string(251, 'x')));
    EXPECT_TRUE(IsValidApplicationId("org.x_1.y-2"));
}

std::vector<std::uint8_t> Res(const std::vector<std::pair<std::string, std::string>>& files) {
    res::ResWriter w;
    for (const auto& [name, data] : files) {
        w.add(ResId::number(kResTypeBookFile), ResId::text(name),
              Bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    }
    return w.bytes();
}

// The digest, and so the id and the reading state's name, come from the index: every
// entry's name, size and place. The bytes of the pages never count, so two books with the
// same index (here the same names and sizes, other page bytes) share them, and the reader
// never reads a page to name the book.
TEST(PackageDigest, DependsOnTheIndexAndNothingElse) {
    const auto digest = [](const std::vector<std::uint8_t>& res) {
        return ResourcePackage::parse(res).index_digest();
    };
    const auto base = Res({{"A.HTM", "one"}, {"B.GIF", "xy"}});
    EXPECT_EQ(digest(base), digest(Res({{"A.HTM", "one"}, {"B.GIF", "xy"}})));
    EXPECT_EQ(digest(base), digest(Res({{"A.HTM", "two"}, {"B.GIF", "zz"}})));
    EXPECT_NE(digest(base), digest(Res({{"A.HTM", "one"}, {"C.GIF", "xy"}})));
    EXPECT_NE(digest(base), digest(Res({{"A.HTM", "one!"}, {"B.GIF", "xy"}})));
    EXPECT_NE(digest(base), digest(Res({{"A.HTM", "one"}})));
    EXPECT_NE(digest(base), digest(Res({{"B.GIF", "xy"}, {"A.HTM", "one"}}))); // places
    // Through a packed file's own index too: the reader's way and bookpack's agree.
    const auto packed = res::PackBook(std::vector<std::uint8_t>(100, 0), base);
    EXPECT_EQ(ResourcePackage::from_file(packed).index_digest(), digest(base));
    // The id's hash is the digest's first 80 bits.
    const Sha256Digest d = digest(base);
    EXPECT_EQ(BookApplicationId("T", d), "org.vellumo.book.t-" + HexDigest(d).substr(0, 20));
}

// The id earlier readers gave a book, to find what they installed: 32 bits of FNV-1a
// (64-bit, over the records and then the keys), checked against the hash's published
// values ("foobar" is 0x85944171f73967e8, "" 0xcbf29ce484222325).
TEST(LegacyAppId, IsTheSlugAndThirtyTwoBitsOfFnv1a) {
    const auto view = [](const char* s) {
        return Bytes(reinterpret_cast<const std::uint8_t*>(s), std::char_traits<char>::length(s));
    };
    EXPECT_EQ(LegacyBookApplicationId("A Little Guide", view("fooba"), view("r")),
              "org.vellumo.book.a-little-guide-85944171");
    EXPECT_EQ(LegacyBookApplicationId("", view(""), view("")), "org.vellumo.book.book-cbf29ce4");
}

} // namespace
} // namespace vellumo

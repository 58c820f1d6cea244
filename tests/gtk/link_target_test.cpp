// The line that says where the link under the pointer leads: what it says of each kind of
// address, how it shows what a hostile page puts into one, and where it goes over the
// page.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/gtk/link_target.h"

namespace vellumo::gtk {
namespace {

// Follows an address from raw bytes to a line on the page: it is named or escaped, cut to a
// bounded length, kept as the current text while the pointer stays, and given a box in a bottom
// corner or none. Naming, escaping and placing are static and fed from tables. The current text is
// state, so its test is one sequence in which the result of a call depends on those before it.
constexpr const char* kEllipsis = "\u2026";

TEST(LinkTarget, SaysWhereEachKindOfLinkLeads) {
    // A res: address, its scheme in either case, shrinks to the last part of its path: percent
    // escapes are decoded, the query goes and the fragment stays. With nothing after the last
    // slash there is no name to show.
    const struct {
        const char* uri;
        const char* shown;
    } cases[] = {
        // The book's own pages by their names, with the part of the page.
        {"res:///opt/books/Book.exe/keepers.htm", "keepers.htm"},
        {"RES:///opt/books/Book.exe/images/Keepers.HTM#lamps", "Keepers.HTM#lamps"},
        {"res:///opt/books/Book.exe/caf%C3%A9.htm?x=1", "caf\u00e9.htm"},
        // An address in the book that names no page is shown as it is.
        {"res:///opt/books/Book.exe/", "res:///opt/books/Book.exe/"},
        // Web addresses in full, mailto: as it is, anything else too.
        {"https://example.org/a/b?c=d#e", "https://example.org/a/b?c=d#e"},
        {"mailto:eve@example.org?subject=Hi", "mailto:eve@example.org?subject=Hi"},
        {"javascript:void(0)", "javascript:void(0)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkTarget::Describe(c.uri), c.shown) << c.uri;
}

TEST(LinkTarget, ShowsWhatAPageHidesInAnAddress) {
    // Escapes are made byte by byte from the UTF-8: U+202E is E2 80 AE and so reads %E2%80%AE. A
    // stray byte is escaped alone, which leaves the z after \xc3 as it is. The NUL case passes its
    // length, 4, because a plain literal would end at the NUL.
    const struct {
        const char* what;
        std::string text;
        const char* shown;
    } cases[] = {
        {"line breaks and a tab", "a\nb\r\tc", "a%0Ab%0D%09c"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a%00b%7F"},
        {"a C1 control", "a\u0085b", "a%C2%85b"},
        {"a right-to-left override", "\u202Egpj.exe", "%E2%80%AEgpj.exe"},
        {"an isolate and a mark", "a\u2067b\u200Fc", "a%E2%81%A7b%E2%80%8Fc"},
        {"the line and paragraph separators", "a\u2028b\u2029c", "a%E2%80%A8b%E2%80%A9c"},
        {"a zero-width space and a byte-order mark", "a\u200Bb\uFEFFc", "a%E2%80%8Bb%EF%BB%BFc"},
        {"a tag character", "a\U000E0041b", "a%F3%A0%81%81b"},
        {"bytes that are not UTF-8", "a\xff\xc3z", "a%FF%C3z"},
        {"letters of any script stay", "\u05e9\u05dc\u05d5\u05dd.htm caf\u00e9",
         "\u05e9\u05dc\u05d5\u05dd.htm caf\u00e9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkTarget::Printable(c.text), c.shown) << c.what;
}

TEST(LinkTarget, CutsALongAddressInTheMiddle) {
    // The 1 is the ellipsis, one character though it takes three bytes.
    constexpr std::size_t kMost = LinkTarget::kHeadChars + 1 + LinkTarget::kTailChars;
    const std::string start = "https://example.org/";
    for (const std::size_t length : {kMost, kMost + 1, std::size_t{5000}, std::size_t{8} << 20}) {
        SCOPED_TRACE(length);
        // The padding makes the address exactly length bytes: 20 for the start and 4 for the end
        // are taken off first, so a length below 24 would wrap round.
        std::string uri = start + std::string(length - start.size() - 4, 'x') + "/end";
        const std::string shown = LinkTarget::Printable(uri);
        EXPECT_TRUE(IsValidUtf8(shown));
        EXPECT_LE(Utf8CharCount(shown), kMost);
        EXPECT_EQ(shown.rfind(start, 0), 0u);
        EXPECT_EQ(shown.substr(shown.size() - 4), "/end");
        EXPECT_EQ(shown.find(kEllipsis) != std::string::npos, length > kMost);
    }
    // Cut between the bytes of a character, and of one the line escapes: still UTF-8.
    for (const char* unit : {"\u00e9", "\u202E", "\xff"}) {
        SCOPED_TRACE(unit);
        std::string huge;
        for (int i = 0; i < 100000; ++i)
            huge += unit;
        // The x in front moves the two-byte characters to odd offsets, so a cut at an even one
        // would split a character. The limit holds for the escaped text: one U+202E becomes nine
        // characters, and 100000 of them still have to fit in kMost.
        const std::string shown = LinkTarget::Printable("x" + huge + "yy");
        EXPECT_TRUE(IsValidUtf8(shown));
        EXPECT_LE(Utf8CharCount(shown), kMost);
    }
}

TEST(LinkTarget, ChangesOnlyWhenThePointerMovesToAnotherLink) {
    LinkTarget line;
    // Nothing was shown and nothing is to be shown, so this is no change.
    EXPECT_FALSE(line.PointAt(""));
    EXPECT_TRUE(line.PointAt("https://example.org/"));
    EXPECT_EQ(line.text(), "https://example.org/");
    EXPECT_FALSE(line.PointAt("https://example.org/"));
    EXPECT_TRUE(line.PointAt("res:///b/Book.exe/next.htm"));
    EXPECT_EQ(line.text(), "next.htm");
    // Two addresses of the same page read the same: nothing changes.
    EXPECT_FALSE(line.PointAt("res:///b/Book.exe/images/next.htm"));
    EXPECT_TRUE(line.PointAt(""));
    EXPECT_EQ(line.text(), "");
    EXPECT_TRUE(line.PointAt("mailto:eve@example.org"));
    EXPECT_TRUE(line.Clear());
    EXPECT_EQ(line.text(), "");
    EXPECT_FALSE(line.Clear());
    // After a clear, the same link shows again.
    EXPECT_TRUE(line.PointAt("mailto:eve@example.org"));
}

TEST(LinkTarget, GoesToTheBottomCornerThatNothingCovers) {
    using Pointer = std::optional<std::pair<int, int>>;
    const PixelBox find_bar{400, 0, 600, 60}; // at the top right
    const struct {
        const char* what;
        // On a 1000 by 800 page a 300 by 24 line goes to y = 800 - 24 = 776, at x = 0 or, with the
        // pointer there, at x = 1000 - 300 = 700. On a page 70 high y is 46, above the find bar's
        // lower edge at 60, so the right corner is taken, and a pointer on the left leaves none. A
        // missing pointer rules out no corner.
        int area_w, area_h, w, h;
        Pointer pointer;
        std::vector<PixelBox> avoid;
        std::optional<PixelBox> place;
    } cases[] = {
        {"bottom left", 1000, 800, 300, 24, {}, {find_bar}, PixelBox{0, 776, 300, 24}},
        {"the pointer elsewhere",
         1000,
         800,
         300,
         24,
         Pointer{{500, 500}},
         {find_bar},
         PixelBox{0, 776, 300, 24}},
        {"the pointer on its place: bottom right",
         1000,
         800,
         300,
         24,
         Pointer{{10, 790}},
         {find_bar},
         PixelBox{700, 776, 300, 24}},
        {"just above its place",
         1000,
         800,
         300,
         24,
         Pointer{{10, 775}},
         {},
         PixelBox{0, 776, 300, 24}},
        {"wider than the page: cut to it", 500, 800, 900, 24, {}, {}, PixelBox{0, 776, 500, 24}},
        {"a short page, the find bar on the right: left",
         1000,
         70,
         300,
         24,
         {},
         {find_bar},
         PixelBox{0, 46, 300, 24}},
        {"a short page, the pointer on the left: over the find bar, nowhere",
         1000,
         70,
         300,
         24,
         Pointer{{10, 60}},
         {find_bar},
         std::nullopt},
        {"a short and narrow page under the find bar: nowhere",
         500,
         70,
         300,
         24,
         {},
         {PixelBox{0, 0, 500, 60}},
         std::nullopt},
        {"the find bar's results down to the bottom on the right: left",
         1000,
         300,
         300,
         24,
         {},
         {PixelBox{560, 0, 440, 300}},
         PixelBox{0, 276, 300, 24}},
        {"a page lower than the line: nowhere", 1000, 20, 300, 24, {}, {}, std::nullopt},
        {"no page: nowhere", 0, 0, 300, 24, {}, {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkTarget::Place(c.area_w, c.area_h, c.w, c.h, c.pointer, c.avoid), c.place)
            << c.what;
}

} // namespace
} // namespace vellumo::gtk

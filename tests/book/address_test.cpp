// Which book file a res: address names.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "book/address.h"
#include "book/reference.h"
#include "book/res_answer.h"
#include "platform/resource/res_writer.h"

namespace vellumo {
namespace {

// An empty optional means the address is refused, which is not the same as an empty name.
struct NameCase {
    const char* url;
    std::optional<std::string> name;
};

// The rows fix an order of steps. Query and fragment must go before the last slash is looked for,
// or "page.htm?x=1/2#y/z" would give "z". Escapes must be decoded after the split, or
// "%2Fetc%2Fpasswd" would give "passwd" instead of being refused for the slash in its name.
TEST(ResEntryName, TakesTheLastSegmentAndRefusesEverythingElse) {
    const NameCase cases[] = {
        // What the engine hands over for the reader's own URLs.
        {"res:///opt/books\\Book.exe/chapter1.htm", "chapter1.htm"},
        {"res:///opt/my%20books\\Book.exe/index.htm", "index.htm"},
        {"res:///opt/books\\Book.exe/Cover.GIF", "Cover.GIF"},
        {"res:///opt/books\\Book.exe/images/cover.gif", "cover.gif"},
        // Query and fragment are not part of the name.
        {"res:///b\\B.exe/page.htm#top", "page.htm"},
        {"res:///b\\B.exe/page.htm?x=1/2#y/z", "page.htm"},
        // Percent escapes decode, to UTF-8 too.
        {"res:///b\\B.exe/caf%C3%A9.htm", "caf\xC3\xA9.htm"},
        {"res:///b\\B.exe/a%20b.htm", "a b.htm"},
        // Nothing that could name a file elsewhere.
        {"res:///b\\B.exe/..", std::nullopt},
        {"res:///b\\B.exe/.", std::nullopt},
        {"res:///b\\B.exe/..%2F..%2Fetc%2Fpasswd", std::nullopt},
        {"res:///b\\B.exe/..%5Csecret.txt", std::nullopt},
        {"res:///b\\B.exe/%2Fetc%2Fpasswd", std::nullopt},
        {"res:///b\\B.exe/page%00.htm", std::nullopt},
        // Malformed or empty names.
        {"res:///b\\B.exe/", std::nullopt},
        {"res:///b\\B.exe/?q", std::nullopt},
        {"res:///b\\B.exe/bad%zz.htm", std::nullopt},
        {"res:///b\\B.exe/cut%4", std::nullopt},
        {"res:///b\\B.exe/cut%", std::nullopt},
        {"res:///b\\B.exe/%C3.htm", std::nullopt},          // truncated sequence
        {"res:///b\\B.exe/%C0%AF.htm", std::nullopt},       // overlong "/"
        {"res:///b\\B.exe/%ED%A0%80.htm", std::nullopt},    // surrogate
        {"res:///b\\B.exe/%F4%90%80%80.htm", std::nullopt}, // past U+10FFFF
        {"no-slash-at-all", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResEntryName(c.url), c.name) << c.url;
}

// Whole-book search opens a hit at this address: beside the page on show, found again by
// its name.
TEST(SiblingAddress, IsBesideThePageAndNamesTheFile) {
    // The folder part already holds an escape, which must stay as written: escaping it again would
    // make %2520 of %20. The page's own name, query and fragment have to go.
    const std::string page = "res:///opt/my%20books\\Book.exe/sub/index.htm?q=1#top";
    // Unescaped, the # and ? would cut the name short and the %E would be a broken escape. "..."
    // is an ordinary name, unlike "." and "..", and the + must not come back as a space.
    for (const char* name : {"CHAPTER.HTM", "A B#C?D%E;F&G.HTM", "CAF\xC3\x89.HTM", "...", "A+B"}) {
        const std::string address = SiblingAddress(page, name);
        EXPECT_TRUE(address.starts_with("res:///opt/my%20books\\Book.exe/sub/")) << address;
        // SiblingAddress and ResEntryName have to be inverses for the name, or a search hit would
        // open the wrong file or none.
        EXPECT_EQ(ResEntryName(address), name) << address;
    }
    // A page address with no res: folder to stand beside falls back to the root.
    EXPECT_EQ(SiblingAddress("about:blank", "A.HTM"), "res:///A.HTM");
    EXPECT_EQ(SiblingAddress("", "A.HTM"), "res:///A.HTM");
}

// The length comes from the string_view, so a literal passed here ends at its first NUL.
Bytes AsBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The handler's answer: the file with its content type, or the words of the page shown
// instead.
TEST(AnswerResRequest, ServesTheNamedFileOrSaysWhyNot) {
    // Both entries are stored under upper-case names and asked for in lower case below, so the
    // lookup has to ignore case, for É and é as well as for ASCII letters.
    res::ResWriter w;
    w.add(ResId::number(kResTypeBookFile), ResId::text("CAF\xC3\x89.HTM"), AsBytes("<p>caf\xE9"));
    w.add(ResId::number(kResTypeBookFile), ResId::text("TOWER.XHT"), AsBytes("<p/>"));
    const ResourcePackage package = ResourcePackage::parse(w.bytes());

    // The request carries an escaped name and a fragment, so the name must be taken from the
    // address before the package is searched.
    const ResAnswer page = AnswerResRequest(package, "res:///b\\B.exe/caf%C3%A9.htm#top");
    // This has to stop the test on failure, since the next check dereferences the body.
    ASSERT_TRUE(page.body.has_value());
    EXPECT_EQ(std::string(page.body->begin(), page.body->end()), "<p>caf\xE9");
    // The answer names the file as the address wrote it, not as the package stores it.
    EXPECT_EQ(page.name, "caf\xC3\xA9.htm");
    // The page declares no charset and its last byte, a lone E9, is not UTF-8, so the type says
    // windows-1252. The XHTML file after it gets no charset at all.
    EXPECT_EQ(page.content_type, "text/html; charset=windows-1252");
    EXPECT_EQ(AnswerResRequest(package, "res:///b\\B.exe/tower.xht").content_type,
              "application/xhtml+xml");

    // Two failures are told apart. Here the address gives a proper name that no entry has, so the
    // message can quote it; below, the address gives no name, so the name stays empty and the
    // message is a general one.
    const ResAnswer missing = AnswerResRequest(package, "res:///b\\B.exe/gone.gif");
    EXPECT_FALSE(missing.body.has_value());
    EXPECT_EQ(missing.problem, "This book has no page or picture named \"gone.gif\".");
    const ResAnswer refused = AnswerResRequest(package, "res:///b\\B.exe/..%2Fetc%2Fpasswd");
    EXPECT_FALSE(refused.body.has_value());
    EXPECT_EQ(refused.name, "");
    EXPECT_EQ(refused.problem, "The address names no page of this book.");
}

// Where a reference leads, apart from which file (the agreement table covers those).
TEST(ResolveReference, SaysWhatKindOfPlaceAReferenceNames) {
    using Kind = ReferenceTarget::Kind;
    // Fields that do not apply to a kind are expected empty, and a fault is expected only with
    // Refused. Absolute is apart from the kind: "/images/x.gif" is an entry and "C:\book\a.htm" is
    // refused, yet both are absolute.
    struct Case {
        const char* written;
        Kind kind;
        bool absolute;
        const char* name;
        const char* fragment;
        const char* fault;
    } cases[] = {
        {"Chapter.htm#Part%202", Kind::Entry, false, "Chapter.htm", "Part 2", ""},
        {"#bad%zz", Kind::SamePage, false, "", "bad%zz", ""},
        {"?q#top", Kind::SamePage, false, "", "top", ""},
        {"/images/x.gif", Kind::Entry, true, "x.gif", "", ""},
        {"https://example.org/", Kind::Outside, false, "", "", ""},
        {"FILE:///c:/book/a.htm", Kind::FileUrl, false, "", "", ""},
        {"C:\\book\\a.htm", Kind::Refused, true, "", "",
         "it names a drive of the author's computer"},
        {"\\\\server\\share\\a.htm", Kind::Refused, true, "", "", "it names another computer"},
        {"images/", Kind::Refused, false, "", "", "it names a folder, not a file"},
        {"a%2fb.htm", Kind::Refused, false, "", "",
         "the reader takes an escaped / as part of a file name, and no file name holds one"},
        {"a%5cb.htm", Kind::Refused, false, "", "",
         "the reader takes an escaped \\ as part of a file name, and no file name holds one"},
        {"100%.htm", Kind::Refused, false, "", "",
         "a % in it starts no escape of two hex digits (write %25 for a %)"},
        {"a%00.htm", Kind::Refused, false, "", "", "it holds a NUL byte"},
        {"%C0%AF.htm", Kind::Refused, false, "", "", "it is not UTF-8 text"},
    };
    for (const Case& c : cases) {
        const ReferenceTarget t = ResolveReference(c.written);
        EXPECT_EQ(t.kind, c.kind) << c.written;
        EXPECT_EQ(t.absolute, c.absolute) << c.written;
        EXPECT_EQ(t.name, c.name) << c.written;
        // A fragment is decoded, so "Part%202" gives "Part 2", but a broken escape leaves it as
        // written: "bad%zz" stays. In a file name the same mistake, as in "100%.htm", refuses the
        // whole reference.
        EXPECT_EQ(t.fragment, c.fragment) << c.written;
        EXPECT_EQ(t.fault, c.fault) << c.written;
    }
}

} // namespace
} // namespace vellumo

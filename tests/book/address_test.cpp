// Which book file a res: address names.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "book/address.h"

namespace vellumo {
namespace {

struct NameCase {
    const char* url;
    std::optional<std::string> name;
};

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

} // namespace
} // namespace vellumo

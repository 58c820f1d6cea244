// Which names bookpack packs, against the names the reader's res: handler serves.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "book/address.h"
#include "book/entry_name.h"

namespace vellumo {
namespace {

struct NameCase {
    std::string name;
    std::optional<std::string> fault;
};

// Every byte escaped, so the handler sees the name exactly as a page would ask for it.
std::string EscapedUrl(const std::string& name) {
    std::string url = "res:///home/me/books/Book/";
    for (const unsigned char c : name) {
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", c);
        url += escape;
    }
    return url;
}

TEST(BookFileName, RefusesWhatTheReaderCannotServeAndWhatBreaksAListing) {
    const NameCase cases[] = {
        {"index.htm", std::nullopt},
        {"CAFÉ.HTM", std::nullopt},
        {"a b#c?d%e;f.htm", std::nullopt}, // escaped in links, served
        {"...", std::nullopt},
        {".htaccess", std::nullopt}, // a dotfile is a name like any other; bookpack skips it
        {"", "it is empty"},
        {".", "it names a folder"},
        {"..", "it names a folder"},
        {"a/b", "it holds a /"},
        {"a\\b.htm", "it holds a backslash"},
        {std::string("a\0b", 3), "it holds a NUL byte"},
        {"caf\xE9.htm", "it is not UTF-8 text"},
        {"\xC0\xAE.htm", "it is not UTF-8 text"},     // overlong "."
        {"\xED\xA0\x80.htm", "it is not UTF-8 text"}, // a surrogate
        {"two\nlines.htm", "it holds a control character (a line break, a tab...)"},
        {"tab\t.htm", "it holds a control character (a line break, a tab...)"},
        {"cr\r.htm", "it holds a control character (a line break, a tab...)"},
        {"del\x7F.htm", "it holds a control character (a line break, a tab...)"},
    };
    for (const NameCase& c : cases) {
        const auto fault = BookFileNameFault(c.name);
        EXPECT_EQ(fault, c.fault) << c.name;
        // Nothing bookpack packs is out of the reader's reach, and nothing the reader
        // refuses is packed.
        const bool served = ResEntryName(EscapedUrl(c.name)) == c.name;
        if (!fault) {
            EXPECT_TRUE(served) << c.name;
        }
        if (!served) {
            EXPECT_TRUE(fault.has_value()) << c.name;
        }
    }
}

} // namespace
} // namespace vellumo

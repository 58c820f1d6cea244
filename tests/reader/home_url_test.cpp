// Escaping the file-system parts of the home URL.

#include <gtest/gtest.h>

#include <string>

#include "reader/home_url.h"

namespace vellumo {
namespace {

TEST(EscapeUrlPathPart, EncodesWhatWouldChangeTheUrlAndKeepsTheRest) {
    struct Case {
        std::string text;
        bool keep_slashes;
        std::string escaped;
    } cases[] = {
        {"/opt/books", true, "/opt/books"},
        {"/opt/d#x", true, "/opt/d%23x"},
        {"/opt/a?b", true, "/opt/a%3Fb"},
        {"/opt/100%", true, "/opt/100%25"},
        // An escape already in the name is a name, not an escape.
        {"/opt/%41", true, "/opt/%2541"},
        {"/opt/\xC3\xA9 \xC3\xBC", true, "/opt/%C3%A9 %C3%BC"},
        // Not UTF-8: each byte on its own.
        {"/opt/caf\xE9", true, "/opt/caf%E9"},
        // The engine drops tabs and line breaks from a URL.
        {"a\tb\nc\rd", true, "a%09b%0Ac%0Dd"},
        {"del\x7F", true, "del%7F"},
        // A base name is one segment.
        {"Book#1", false, "Book%231"},
        {"a/b", false, "a%2Fb"},
        {"a/b", true, "a/b"},
        // Blanks, backslashes and the other printable bytes are left to the engine,
        // which keeps their meaning.
        {"C:\\My Books", true, "C:\\My Books"},
        {"a&b=c;d+e@f:g!$'()*,~[]", true, "a&b=c;d+e@f:g!$'()*,~[]"},
        {"", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeUrlPathPart(c.text, c.keep_slashes), c.escaped) << c.text;
}

} // namespace
} // namespace vellumo

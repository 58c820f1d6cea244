/*
 * Checks the two functions that turn a contact field into a link, one for mail and one for the
 * web. Each returns the link, or an empty string when the field is to stay plain text. Outer
 * blanks are dropped and the scheme comes out in lower case; the rest keeps its spelling. A field
 * with anything unexpected in it is refused whole, not repaired. After its table each test tries a
 * length limit from both sides.
 */
#include <gtest/gtest.h>

#include <string>

#include "book/contact_links.h"

namespace vellumo {
namespace {

// A field may bring its own "mailto:" in any case, and the link still has just one. A ? is refused
// because in a mailto link it starts header fields, which would add to the message more than an
// address.
TEST(ContactLinks, OnlyAPlainAddressBecomesAMailLink) {
    struct Case {
        const char* field;
        const char* link; // "" for plain text
    } cases[] = {
        {"ann@example.org", "mailto:ann@example.org"},
        {"  Ann.Author+books@mail.Example-Press.co.uk ",
         "mailto:Ann.Author+books@mail.Example-Press.co.uk"},
        {"MAILTO:ann@example.org", "mailto:ann@example.org"},
        {"first_last-1@x.io", "mailto:first_last-1@x.io"},
        {"", ""},
        {"ann", ""},
        {"ann@", ""},
        {"@example.org", ""},
        {"ann@localhost", ""}, // no dotted domain
        {"ann@@example.org", ""},
        {"ann@bob@example.org", ""},
        {"ann@example..org", ""},
        {"ann@-example.org", ""},
        {"ann@example-.org", ""},
        {".ann@example.org", ""},
        {"an..n@example.org", ""},
        {"ann @example.org", ""},
        {"ann@example.org?attach=/etc/passwd", ""}, // no headers
        {"ann@example.org?subject=Hi", ""},
        {"ann%40evil.org@example.org", ""},
        {"ann@example.org#x", ""},
        {"\"ann\"@example.org", ""},
        {"ann@ex\xC3\xA4mple.org", ""}, // beyond ASCII
        {"ann\n@example.org", ""},
        {"javascript:alert(1)@example.org", ""},
        {"https://example.org", ""},
        {"mailto:", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailLinkFor(c.field), c.link) << c.field;
    // The part before the @ may have 64 characters: 65 are refused here and 64 accepted next.
    const std::string long_local(65, 'a');
    EXPECT_EQ(MailLinkFor(long_local + "@example.org"), "");
    EXPECT_EQ(MailLinkFor(std::string(64, 'a') + "@example.org"),
              "mailto:" + std::string(64, 'a') + "@example.org");
    // The part before the @ is a single letter, so only the 64-character domain label can be the
    // cause.
    EXPECT_EQ(MailLinkFor("a@" + std::string(64, 'b') + ".org"), "") << "a label over 63";
}

// The host must be there and plain: user names, bracketed addresses and labels starting with a
// hyphen are refused. A colon needs a port, so 8443 passes while an empty one, "80a" and "123456"
// do not. Each % needs two hex digits after it.
TEST(ContactLinks, OnlyAnHttpOrHttpsAddressBecomesAWebLink) {
    struct Case {
        const char* field;
        const char* link;
    } cases[] = {
        {"https://example.org", "https://example.org"},
        {"http://example.org/", "http://example.org/"},
        {" HTTPS://Example.org/Books/index.html?a=1&b=2#top ",
         "https://Example.org/Books/index.html?a=1&b=2#top"},
        {"https://example.org:8443/x", "https://example.org:8443/x"},
        {"http://192.168.1.10/", "http://192.168.1.10/"},
        {"http://localhost/", "http://localhost/"},
        {"https://example.org/a%20b", "https://example.org/a%20b"},
        {"https://example.org/~ann/(c)", "https://example.org/~ann/(c)"},
        {"", ""},
        {"www.example.org", ""}, // no scheme: text
        {"example.org", ""},
        {"ftp://example.org", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"data:text/html,hi", ""},
        {"mailto:ann@example.org", ""},
        {"https://", ""},
        {"https:///path", ""},
        {"https://user:pw@example.org/", ""}, // no user name before the host
        {"https://trusted.org@evil.org/", ""},
        {"https://example.org:/", ""},
        {"https://example.org:123456/", ""},
        {"https://example.org:80a/", ""},
        {"https://exa mple.org/", ""},
        {"https://example.org/a b", ""},
        {"https://example.org/\"x\"", ""},
        {"https://example.org/<script>", ""},
        {"https://example.org/a\\b", ""},
        {"https://example.org/%", ""},
        {"https://example.org/%2", ""},
        {"https://example.org/%zz", ""},
        {"https://ex\xC3\xA4mple.org/", ""},
        {"https://example.org/\xC3\xA4", ""},
        {"https://example.org/a\nb", ""},
        {"https://-example.org/", ""},
        {"https://[::1]/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebLinkFor(c.field), c.link) << c.field;
    const std::string base = "https://example.org/";
    // The base has 20 characters, so 2,028 more reach the limit of 2,048 exactly, and the next
    // check goes one over.
    EXPECT_EQ(WebLinkFor(base + std::string(2048 - base.size(), 'a')),
              base + std::string(2048 - base.size(), 'a'));
    EXPECT_EQ(WebLinkFor(base + std::string(2049 - base.size(), 'a')), "") << "too long";
}

} // namespace
} // namespace vellumo

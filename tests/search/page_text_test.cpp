/*
 * Pins down what ParseHtmlPage gives for a page's bytes and its file name: the title, the
 * searchable text, the encoding, the links and the anchors. The expected values sit mostly in
 * tables of small pages, and the parser alone is exercised, with no index or worker. Later tests
 * turn from exact values to properties that must hold for damaged or random bytes, for several
 * threads parsing at once and for markup that names a local file. The file name matters as well as
 * the bytes: it is the last source for a title, and its extension can change how a charset
 * declaration is read.
 */
#include "search/page_text.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/utf8.h"

namespace vellumo {
namespace {

// Headings are taken in page order, not by rank: with an empty h1, then an h3 "Second", then an h1
// "Third", the title is "Second". A blank title element counts as none, so the search moves on to
// the headings and then to the file name, which loses its folders whether they are split by / or
// \.
TEST(PageText, TitleComesFromTitleElseFirstHeadingElseFileName) {
    struct Case {
        const char* what;
        std::string html;
        std::string name;
        std::string title;
        TitleSource source;
    };
    const Case cases[] = {
        {"title, whitespace collapsed", "<title>\n A \t Title </title><h1>Head</h1>", "p.htm",
         "A Title", TitleSource::TitleElement},
        {"entities in the title", "<title>Fish &amp; Chips</title>", "p.htm", "Fish & Chips",
         TitleSource::TitleElement},
        {"blank title gives the heading", "<title> </title><p>x</p><h2>The <b>Head</b></h2>",
         "p.htm", "The Head", TitleSource::Heading},
        {"empty heading skipped", "<h1> </h1><h3>Second</h3><h1>Third</h1>", "p.htm", "Second",
         TitleSource::Heading},
        {"an svg title is not the page's", "<svg><title>icon</title></svg><h1>Real</h1>", "p.htm",
         "Real", TitleSource::Heading},
        {"file name without folders", "<p>no title</p>", "dir/sub/page one.htm", "page one.htm",
         TitleSource::FileName},
        {"backslash folders", "<p>x</p>", "dir\\x.html", "x.html", TitleSource::FileName},
        {"empty page", "", "empty.htm", "empty.htm", TitleSource::FileName},
        {"blocks inside a heading stay apart", "<h1>One<div>Two</div></h1>", "p.htm", "One Two",
         TitleSource::Heading},
    };
    for (const auto& c : cases) {
        const ParsedPage page = ParseHtmlPage(c.html, c.name);
        EXPECT_EQ(page.title, c.title) << c.what;
        // The text alone would not tell a real title from a fallback that happens to read the
        // same, so the source is compared too.
        EXPECT_EQ(page.title_source, c.source) << c.what;
    }
}

TEST(PageText, TextLeavesOutScriptsStylesAndTemplatesAndTheTitle) {
    const ParsedPage page = ParseHtmlPage(
        "<html><head><title>T</title><style>p { color: red }</style>"
        "<script>var s = '<p>hidden</p>';</script></head>"
        "<body><p>One</p><script type=\"text/javascript\">document.write('two')</script>"
        "<p>Three</p><template><p>inert</p></template><style>.x{}</style><p>Four</p></body>",
        "p.htm");
    // The pieces left out leave no extra spaces behind, and the title "T" is absent because it is
    // reported separately from the text.
    EXPECT_EQ(page.text, "One Three Four");
}

TEST(PageText, SeparatesBlocksButNotInlineElementsAndCollapsesWhitespace) {
    struct Case {
        std::string html;
        std::string text;
    };
    // Blocks, list items, table cells and br end a word, while b and i do not. Otherwise "foo" and
    // "bar" from two paragraphs would be indexed as one word, or a word partly in bold would be
    // split. The unclosed li shows that the break comes from the element, not from a written end
    // tag.
    const Case cases[] = {
        {"<p>foo</p><p>bar</p>", "foo bar"},
        {"<b>foo</b>bar<i>baz</i>", "foobarbaz"},
        {"a<br>b", "a b"},
        {"<ul><li>x<li>y</ul>", "x y"},
        {"<table><tr><td>1</td><td>2</td></tr></table>", "1 2"},
        {"  a \n\t b  \r\n", "a b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHtmlPage(c.html, "p.htm").text, c.text) << c.html;
    }
}

TEST(PageText, DecodesEntities) {
    const ParsedPage page = ParseHtmlPage(
        "<p>caf&eacute; &lt;tag&gt; &#x263A;&#233; a&nbsp;b &copy; R&amp;D &quot;q&quot;</p>",
        "p.htm");
    // Escaped angle brackets stay text and do not become an element, and the no-break space comes
    // out as an ordinary space, so it separates words like any other.
    EXPECT_EQ(page.text, "caf\u00E9 <tag> \u263A\u00E9 a b \u00A9 R&D \"q\"");
}

// A byte order mark outranks a declaration, a usable declaration outranks sniffing, and sniffing
// takes UTF-8 if the bytes are valid as such, else windows-1252. A label that cannot be used
// leaves the source as Sniffed, except utf-16: a page whose meta tag is readable as ASCII cannot
// be UTF-16, so it is read as UTF-8 and still counts as declared.
TEST(PageText, HonoursTheDeclaredCharsetAndSniffsWhenThereIsNone) {
    struct Case {
        const char* what;
        std::string html;
        std::string text;
        std::string encoding;
        CharsetSource source;
        // Last and defaulted, so that only the XHTML case has to name its page.
        const char* name = "p.htm";
    };
    // Longer than 1024 bytes, so a meta tag after it lies beyond that limit. Inside a style in the
    // head the tag is still found; after the same padding in a body paragraph it is not.
    const std::string padding(1100, ' ');
    // Two literals need care when edited. "\x81" is split from "b" because a hex escape takes
    // every hex digit that follows. The UTF-16 page contains zero bytes, so its length is given: 2
    // for the mark and 2 for each of 5 characters make 12.
    const Case cases[] = {
        {"meta charset", "<meta charset=\"windows-1252\"><p>caf\xE9</p>", "caf\u00E9",
         "windows-1252", CharsetSource::Declared},
        {"http-equiv latin-1 reads as windows-1252",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">"
         "<p>\x93q\x94</p>",
         "\u201Cq\u201D", "windows-1252", CharsetSource::Declared},
        {"another charset", "<meta charset=koi8-r><p>\xF0\xD2\xC9\xD7\xC5\xD4</p>",
         "\u041F\u0440\u0438\u0432\u0435\u0442", "koi8-r", CharsetSource::Declared},
        {"xml declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><html><p>\xA4</p>",
         "\u20AC", "iso-8859-15", CharsetSource::Declared},
        {"declared utf-8 with a bad byte keeps the rest", "<meta charset=utf-8><p>caf\xE9 ok</p>",
         "caf\uFFFD ok", "UTF-8", CharsetSource::Declared},
        {"utf-16 declared in an ascii page", "<meta charset=utf-16><p>caf\xC3\xA9</p>", "caf\u00E9",
         "UTF-8", CharsetSource::Declared},
        {"utf-32 declared counts as none", "<meta charset=utf-32><p>caf\xC3\xA9</p>", "caf\u00E9",
         "UTF-8", CharsetSource::Sniffed},
        {"unknown label counts as none", "<meta charset=no-such-thing><p>caf\xE9</p>", "caf\u00E9",
         "windows-1252", CharsetSource::Sniffed},
        {"none, valid utf-8", "<p>caf\xC3\xA9</p>", "caf\u00E9", "UTF-8", CharsetSource::Sniffed},
        {"none, not utf-8", "<p>caf\xE9 \x80</p>", "caf\u00E9 \u20AC", "windows-1252",
         CharsetSource::Sniffed},
        {"undefined windows-1252 byte",
         "<p>a\x81"
         "b</p>",
         "a b", "windows-1252", CharsetSource::Sniffed},
        {"meta in a comment is not a declaration",
         "<!-- <meta charset=koi8-r> --><p>caf\xC3\xA9</p>", "caf\u00E9", "UTF-8",
         CharsetSource::Sniffed},
        {"meta after a style past the first 1024 bytes, still in the head",
         "<head><style>" + padding + "</style><meta charset=koi8-r></head><p>\xF0\xD2\xC9</p>",
         "\u041F\u0440\u0438", "koi8-r", CharsetSource::Declared},
        {"meta in an XHTML page is not a declaration", "<meta charset=koi8-r><p>caf\xC3\xA9</p>",
         "caf\u00E9", "UTF-8", CharsetSource::Sniffed, "p.xhtml"},
        {"meta past the first 1024 bytes is not read",
         "<p>" + padding + "<meta charset=koi8-r>\xE9</p>", "\u00E9", "windows-1252",
         CharsetSource::Sniffed},
        {"utf-8 byte order mark wins", "\xEF\xBB\xBF<meta charset=koi8-r><p>\xC3\xA9</p>", "\u00E9",
         "UTF-8", CharsetSource::ByteOrderMark},
        {"utf-16 byte order mark", std::string("\xFF\xFE<\0p\0>\0h\0\xE9\0", 12), "h\u00E9",
         "UTF-16LE", CharsetSource::ByteOrderMark},
    };
    for (const auto& c : cases) {
        const ParsedPage page = ParseHtmlPage(c.html, c.name);
        EXPECT_EQ(page.text, c.text) << c.what;
        EXPECT_EQ(page.encoding, c.encoding) << c.what;
        EXPECT_EQ(page.encoding_source, c.source) << c.what;
    }
}

TEST(PageText, RepairsMalformedPagesWithoutFailing) {
    const ParsedPage page = ParseHtmlPage(
        "<html><body><p>Unclosed <b>bold <i>both</p><div>after</b> &bogus; x < y end<", "p.htm");
    // What cannot be read as markup survives as text: the unknown entity, the lone < between
    // spaces and the one that ends the page.
    EXPECT_EQ(page.text, "Unclosed bold both after &bogus; x < y end<");

    const char raw[] = "\0\0<<<>>></></p><!--<![CDATA[\xFF\xFE\x01<title>T";
    // The bytes start with zeros, so the length comes from the array, less its terminator; built
    // from the pointer alone, the string would be empty.
    const std::string junk(raw, sizeof raw - 1);
    const ParsedPage damaged = ParseHtmlPage(junk, "junk.htm");
    EXPECT_EQ(damaged.text.find('\0'), std::string::npos);
    EXPECT_EQ(damaged.text.find('\x01'), std::string::npos);
}

TEST(PageText, AnyBytesGiveTextWithoutControlCharacters) {
    // Markup fragments in random order and random bytes between them.
    const char* const pieces[] = {"<p>",         "</p>",      "<title>",
                                  "</title>",    "<script>",  "</script",
                                  "<!--",        "-->",       "&amp",
                                  "&#x",         ";",         "<meta charset=koi8-r>",
                                  "<h1>",        "\xC3",      "\xE9",
                                  "\x00",        "\x81",      "\"",
                                  "<a href=",    "<![CDATA[", "<?xml encoding=\"utf-16\"?>",
                                  "\xEF\xBB\xBF"};
    // A fixed seed gives the same 300 pages on each run, so a failing round number can be
    // reproduced.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after very few steps (the lowest just
        // alternates), so they are dropped before the remainders below are taken.
        return state >> 8;
    };
    for (int round = 0; round < 300; ++round) {
        std::string html;
        // From 0 to 39 parts, so an empty page can occur too.
        const std::uint32_t parts = next() % 40;
        for (std::uint32_t i = 0; i < parts; ++i) {
            if (next() % 3 == 0) {
                html.push_back(static_cast<char>(next() & 0xFF));
            } else {
                const char* piece = pieces[next() % std::size(pieces)];
                // strlen gives 0 for the piece that is a single zero byte, which would then never
                // reach a page; its length is set to 1 by hand.
                html.append(piece, piece[0] == '\0' ? 1 : std::strlen(piece));
            }
        }
        const ParsedPage page = ParseHtmlPage(html, "r.htm");
        for (const std::string* text : {&page.text, &page.title}) {
            EXPECT_TRUE(std::none_of(text->begin(), text->end(), [](char c) {
                // Where char is signed, the bytes of any non-ASCII letter are negative (0xC3 is
                // -61) and would pass for control characters without the cast.
                return static_cast<unsigned char>(c) < 0x20;
            })) << round;
        }
        // Holds even for an empty page, since the title falls back to the file name.
        EXPECT_FALSE(page.title.empty()) << round;
    }
}

TEST(PageText, ListsLinksAndAnchorsWithTheirLines) {
    const ParsedPage page = ParseHtmlPage("<p id=top>x</p>\n"
                                          "<a href=\"b.htm#s\">b</a>\n"
                                          "<img alt=\"\"\n src=\"i.png\">\n"
                                          "<a name=\"n1\" href=\"q.htm?x=1&amp;y=2\"></a>\n"
                                          "<a href=\"\">empty</a>",
                                          "p.htm");
    // Both id and name make an anchor. The counts are asserted, not just expected, because the
    // lines below index into the lists.
    ASSERT_EQ(page.anchors.size(), 2u);
    EXPECT_EQ(page.anchors[0].name, "top");
    EXPECT_EQ(page.anchors[0].element, "p");
    EXPECT_EQ(page.anchors[0].line, 1);
    EXPECT_EQ(page.anchors[1].name, "n1");
    EXPECT_EQ(page.anchors[1].line, 5);
    ASSERT_EQ(page.links.size(), 4u);
    EXPECT_EQ(page.links[0].element, "a");
    EXPECT_EQ(page.links[0].attribute, "href");
    EXPECT_EQ(page.links[0].target, "b.htm#s");
    EXPECT_EQ(page.links[0].line, 2);
    EXPECT_EQ(page.links[1].element, "img");
    EXPECT_EQ(page.links[1].target, "i.png");
    EXPECT_EQ(page.links[1].line, 4); // the start tag ends on line 4
    // Entities in an attribute are decoded, so the target is the address itself and not its
    // spelling in the markup.
    EXPECT_EQ(page.links[2].target, "q.htm?x=1&y=2");
    // An empty href is still listed, not skipped.
    EXPECT_EQ(page.links[3].target, "");
}

TEST(PageText, ParsesOnSeveralThreadsAtOnce) {
    const std::string pages[] = {
        "<meta charset=koi8-r><title>\xF0\xD2\xC9</title><p>\xD7\xC5\xD4</p>",
        "<title>caf\xE9</title><p>na\xEFve</p>",
        "<title>T</title><p>caf&eacute;<script>x</script> end</p>",
    };
    // Parsed on one thread before the others start, and only read after that, so the threads can
    // share it without a lock.
    std::vector<ParsedPage> expected;
    for (const auto& page : pages) {
        expected.push_back(ParseHtmlPage(page, "p.htm"));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Everything is captured by reference, so the threads must be joined before these locals
        // go. The counter is atomic because all four threads may add to it.
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                for (std::size_t i = 0; i < std::size(pages); ++i) {
                    const ParsedPage page = ParseHtmlPage(pages[i], "p.htm");
                    if (page.text != expected[i].text || page.title != expected[i].title) {
                        ++mismatches;
                    }
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    // The threads are compared with the first parse, so a parser wrong in the same way each time
    // would show no mismatch; these two values check that first parse itself.
    EXPECT_EQ(expected[0].text, "\u0432\u0435\u0442");
    EXPECT_EQ(expected[1].title, "caf\u00E9");
}

TEST(PageText, NeverReadsFilesTheMarkupNames) {
    // The file really exists and can be read, so its content missing from the text means it was
    // not fetched, not that it could not be found.
    const auto secret = std::filesystem::temp_directory_path() / "vellumo_page_text_secret.txt";
    {
        std::ofstream out(secret);
        out << "SECRET-CONTENT";
    }
    const std::string url = "file://" + secret.string();
    // The markup names the file twice, as the external DTD and as a frame's source. The entity is
    // defined nowhere in the page, so it must stay as written.
    const ParsedPage page = ParseHtmlPage("<!DOCTYPE html SYSTEM \"" + url +
                                              "\"><html><body><p>&xxe; before</p>"
                                              "<iframe src=\"" +
                                              url + "\"></iframe><p>after</p></body></html>",
                                          "p.htm");
    std::filesystem::remove(secret);
    EXPECT_EQ(page.text.find("SECRET"), std::string::npos) << page.text;
    EXPECT_EQ(page.text, "&xxe; before after");
}

} // namespace
} // namespace vellumo

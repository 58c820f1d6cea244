// The references inside srcset lists and CSS, with their places.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/page_refs.h"

namespace vellumo {
namespace {

TEST(SrcsetUrls, TakesEachCandidatesUrl) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SrcsetUrls("a.png"), V{"a.png"});
    EXPECT_EQ(SrcsetUrls("a.png 1x, b.png 2x"), (V{"a.png", "b.png"}));
    EXPECT_EQ(SrcsetUrls("  a.png   480w ,b.png 800w,c.png"), (V{"a.png", "b.png", "c.png"}));
    // A comma inside a URL belongs to it, as browsers read srcset; trailing ones do not.
    EXPECT_EQ(SrcsetUrls("a.png,b.png"), V{"a.png,b.png"});
    EXPECT_EQ(SrcsetUrls("a.png, b.png,"), (V{"a.png", "b.png"}));
    EXPECT_EQ(SrcsetUrls(" , "), V{});
}

struct CssCase {
    const char* css;
    std::vector<std::string> expected; // "target@line:column"
};

TEST(CssReferences, FindsUrlsAndImportsWithTheirPlaces) {
    const std::vector<CssCase> cases{
        {"a { background: url(x.gif) }", {"x.gif@1:17"}},
        {"a{b:URL( 'q.png' )}\n@import \"more.css\";", {"q.png@1:5", "more.css@2:1"}},
        {"/* url(no.gif) */ a { b: url(\"yes.gif\") }", {"yes.gif@1:26"}},
        {"a { content: \"url(not-a-ref)\" } b { c: url(r.gif) }", {"r.gif@1:40"}},
        {"\n\n  x { y: url(caf\xC3\xA9.gif) }", {"caf\xC3\xA9.gif@3:10"}},
        {"a { b: url(unclosed", {"unclosed@1:8"}},
        {"@import url(u.css);", {"u.css@1:9"}}};
    for (const CssCase& c : cases) {
        std::vector<std::string> got;
        for (const PageReference& r : CssReferences(c.css)) {
            got.push_back(r.target + "@" + std::to_string(r.line) + ":" + std::to_string(r.column));
        }
        EXPECT_EQ(got, c.expected) << c.css;
    }
}

// One parse gives the links, the srcset candidates and the CSS of style="" and <style>.
TEST(PageReferences, JoinsLinksAndEmbeddedReferences) {
    const ParsedPage page =
        ParseHtmlPage(std::string_view("<html><head>\n"
                                       "<style>\n"
                                       "p { background: url(in-style.gif) }\n"
                                       "</style></head><body>\n"
                                       "<a href=\"next.htm\">n</a>\n"
                                       "<img srcset=\"s1.gif 1x, s2.gif 2x\">\n"
                                       "<p style=\"background:url(attr.gif)\">t</p>\n"
                                       "</body></html>\n"),
                      "page.htm");
    std::vector<std::string> got;
    for (const PageReference& r : PageReferences(page)) {
        got.push_back(r.target + " " + r.element + "/" + r.attribute + "@" +
                      std::to_string(r.line));
    }
    // The links, then the embedded ones in the page's order.
    EXPECT_EQ(got, (std::vector<std::string>{"next.htm a/href@5", "in-style.gif style/url@3",
                                             "s1.gif img/srcset@6", "s2.gif img/srcset@6",
                                             "attr.gif p/style@7"}));
    // The search text is what it was: no CSS in it.
    EXPECT_EQ(page.text.find("in-style"), std::string::npos) << page.text;
}

} // namespace
} // namespace vellumo

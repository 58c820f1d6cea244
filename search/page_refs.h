#pragma once
// Every reference a page makes, for the author checks: the links the page parse found
// (search/page_text.h), the candidates of srcset lists, and the url(...) and @import
// references of CSS in style="" attributes and <style> elements; and the same for a
// style sheet on its own. Built on the one parse the search index uses.

#include <string>
#include <string_view>
#include <vector>

#include "search/page_text.h"

namespace vellumo {

struct PageReference {
    std::string target;    // as written, entities decoded (CSS escapes are not undone)
    std::string element;   // "a", "img", ...; "style" for CSS in a <style> element
    std::string attribute; // "href", "src", "srcset", "style", "url" for CSS
    int line = 0;          // 1-based
    int column = 0;        // 1-based; 0 if unknown
};

// The page's links, then its embedded references, in the order the page gives them.
std::vector<PageReference> PageReferences(const ParsedPage& page);

// The url(...) and @import "..." references of CSS text that starts at line, column.
// Comments are skipped; element and attribute are given to each reference found.
std::vector<PageReference> CssReferences(std::string_view css, int line = 1, int column = 1,
                                         std::string_view element = "",
                                         std::string_view attribute = "url");

// The URLs of a srcset list ("a.png 1x, b.png 2x"): each candidate's first word.
std::vector<std::string> SrcsetUrls(std::string_view srcset);

} // namespace vellumo

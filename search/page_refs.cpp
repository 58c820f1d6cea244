/*
 * Turns what the page parse collected into one flat list of references with positions. Links pass
 * through as they are, while srcset lists and CSS text are scanned here by two small hand-written
 * scanners. Both scanners also work on plain text alone, without a parsed page, and take broken
 * input as far as it goes instead of failing.
 */
#include "search/page_refs.h"

#include "platform/base/ascii.h"

namespace vellumo {

// For "a.png 1x, b.png 2x" the first word is a.png, the skip passes " 1x" and stops at the comma,
// and the next round steps over the comma and takes b.png. Words end at blanks alone, so a comma
// inside a URL, as in a data: URL, stays part of it.
std::vector<std::string> SrcsetUrls(std::string_view srcset) {
    std::vector<std::string> urls;
    std::size_t at = 0;
    while (at < srcset.size()) {
        while (at < srcset.size() && (IsAsciiSpace(srcset[at]) || srcset[at] == ',')) {
            ++at;
        }
        const std::size_t start = at;
        while (at < srcset.size() && !IsAsciiSpace(srcset[at])) {
            ++at;
        }
        std::string_view url = srcset.substr(start, at - start);
        // A URL ends at the blank before its descriptor, or at the comma that ends it.
        const bool ends_candidate = !url.empty() && url.back() == ',';
        while (!url.empty() && url.back() == ',') {
            url.remove_suffix(1);
        }
        if (!url.empty()) {
            urls.emplace_back(url);
        }
        // After "a.png," the next candidate follows at once; skipping to a comma here would
        // swallow it.
        if (!ends_candidate) {
            while (at < srcset.size() && srcset[at] != ',') {
                ++at;
            }
        }
    }
    return urls;
}

// One pass over the text, in which all movement goes through advance so that line and col stay in
// step with i. Strings and comments are consumed whole, so a url( inside them is not reported.
std::vector<PageReference> CssReferences(std::string_view css, int line, int column,
                                         std::string_view element, std::string_view attribute) {
    std::vector<PageReference> refs;
    int col = column;
    // Needs i < css.size(). UTF-8 continuation bytes (10xxxxxx) do not move the column, so it
    // counts characters: "é" is two bytes and one column.
    const auto advance = [&](std::size_t& i) {
        if (css[i] == '\n') {
            ++line;
            col = 1;
        } else if ((static_cast<unsigned char>(css[i]) & 0xC0) != 0x80) {
            ++col;
        }
        ++i;
    };
    // Expects i at the opening quote and leaves it past the closing one. An unclosed string ends
    // before the line break, so the rest of the sheet is still read.
    const auto quoted = [&](std::size_t& i) {
        const char quote = css[i];
        advance(i);
        std::string value;
        while (i < css.size() && css[i] != quote && css[i] != '\n') {
            value += css[i];
            advance(i);
        }
        if (i < css.size() && css[i] == quote) {
            advance(i);
        }
        return value;
    };
    for (std::size_t i = 0; i < css.size();) {
        if (css.compare(i, 2, "/*") == 0) {
            advance(i);
            advance(i);
            // A comment that is never closed runs to the end of the text.
            while (i < css.size() && css.compare(i, 2, "*/") != 0) {
                advance(i);
            }
            if (i < css.size()) {
                advance(i);
                advance(i);
            }
        } else if (StartsWithNoCase(css, i, "url(")) {
            // Kept before moving on: a reference is reported where its url( or @import begins, not
            // where the target does.
            const int at_line = line, at_col = col;
            for (int k = 0; k < 4; ++k) {
                advance(i);
            }
            while (i < css.size() && IsAsciiSpace(css[i])) {
                advance(i);
            }
            std::string value;
            if (i < css.size() && (css[i] == '"' || css[i] == '\'')) {
                value = quoted(i);
            } else {
                while (i < css.size() && css[i] != ')') {
                    value += css[i];
                    advance(i);
                }
            }
            // Blanks before the ")" are trimmed, so url( a.png ) gives "a.png". An empty url() is
            // kept, with an empty target. The ")" itself is passed by the main loop.
            refs.push_back({std::string(TrimAsciiSpace(value)), std::string(element),
                            std::string(attribute), at_line, at_col});
        } else if (StartsWithNoCase(css, i, "@import")) {
            const int at_line = line, at_col = col;
            for (int k = 0; k < 7; ++k) {
                advance(i);
            }
            while (i < css.size() && IsAsciiSpace(css[i])) {
                advance(i);
            }
            // The form @import url(...) adds nothing here; the next round finds its url( and
            // reports it once.
            if (i < css.size() && (css[i] == '"' || css[i] == '\'')) {
                refs.push_back(
                    {quoted(i), std::string(element), std::string(attribute), at_line, at_col});
            }
        } else if (css[i] == '"' || css[i] == '\'') {
            quoted(i); // a string that is not a URL
        } else {
            advance(i);
        }
    }
    return refs;
}

std::vector<PageReference> PageReferences(const ParsedPage& page) {
    std::vector<PageReference> refs;
    for (const PageLink& l : page.links) {
        refs.push_back({l.target, l.element, l.attribute, l.line, l.column});
    }
    for (const PageEmbedded& e : page.embedded) {
        if (e.attribute == "srcset" || e.attribute == "imagesrcset") {
            for (std::string& url : SrcsetUrls(e.value)) {
                refs.push_back({std::move(url), e.element, e.attribute, e.line, e.column});
            }
        } else {
            // A style attribute is reported where its tag ends; <style> text where it is.
            const bool attribute = !e.attribute.empty();
            // An empty attribute marks the text of a <style> element. Its references are labelled
            // "url" and keep the position the scanner counted.
            for (PageReference& r :
                 CssReferences(e.value, e.line, e.column, e.element, attribute ? "style" : "url")) {
                if (attribute) {
                    r.line = e.line;
                    r.column = e.column;
                }
                refs.push_back(std::move(r));
            }
        }
    }
    return refs;
}

} // namespace vellumo

/*
 * Decides which charset a page is in and which content type it is served with. Detection tries the
 * byte-order mark, then a <meta> for HTML pages, then the XML declaration, and falls back to a
 * guess from the bytes. The scanners share one position, passed by reference: TagName leaves it
 * after the tag's name, NextAttribute moves it on one attribute at a time, and when that returns
 * false the tag is used up and the search for the next '<' can go on. Each scanner bounds its
 * reads by the input's size, so a page cut off in mid-tag ends the search.
 */
#include "book/charset.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "platform/base/ascii.h"
#include "platform/base/utf8.h"

namespace vellumo {

namespace {

// The engine reads this much of a page for a declaration whatever it holds, and on from
// there only while it is still in the page's head.
constexpr std::size_t kUnconditionalBytes = 1024;

constexpr bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

struct Attribute {
    std::string name; // lower case
    std::string value;
};

// One attribute of a tag, read from pos on; false at the tag's end (pos then past its
// '>') or the input's. Quoted values may hold '>'.
bool NextAttribute(std::string_view s, std::size_t& pos, Attribute& out) {
    while (pos < s.size() && (IsAsciiSpace(s[pos]) || s[pos] == '/')) {
        ++pos;
    }
    if (pos >= s.size()) {
        return false;
    }
    if (s[pos] == '>') {
        ++pos;
        return false;
    }
    const std::size_t name_start = pos;
    // A '=' in first place counts as part of the name, so "=a=b" is the name "=a" with the value
    // "b". Without that exception the name would be empty there.
    while (pos < s.size() && !IsAsciiSpace(s[pos]) && s[pos] != '/' && s[pos] != '>' &&
           (s[pos] != '=' || pos == name_start)) {
        ++pos;
    }
    out.name = AsciiLower(s.substr(name_start, pos - name_start));
    out.value.clear();
    while (pos < s.size() && IsAsciiSpace(s[pos])) {
        ++pos;
    }
    if (pos >= s.size() || s[pos] != '=') {
        // An attribute without a value counts too, with an empty value; pos already stands at
        // whatever follows the blanks.
        return true;
    }
    ++pos;
    while (pos < s.size() && IsAsciiSpace(s[pos])) {
        ++pos;
    }
    if (pos < s.size() && (s[pos] == '"' || s[pos] == '\'')) {
        const char quote = s[pos++];
        // A quote that never closes makes the value run to the end of the input. Both min calls
        // keep pos within the input, as npos + 1 would wrap to 0 and start the scan again.
        const std::size_t end = std::min(s.find(quote, pos), s.size());
        out.value = s.substr(pos, end - pos);
        pos = std::min(end + 1, s.size());
    } else {
        const std::size_t start = pos;
        // A '/' does not end an unquoted value, so charset=utf-8/> yields "utf-8/".
        while (pos < s.size() && !IsAsciiSpace(s[pos]) && s[pos] != '>') {
            ++pos;
        }
        out.value = s.substr(start, pos - start);
    }
    return true;
}

// "text/html; charset=iso-8859-1" -> "iso-8859-1"; nullopt when no charset is named.
std::optional<std::string> CharsetFromContentType(std::string_view content) {
    // The search runs on the lower-cased copy, but results are cut from content at the same
    // offsets, so the label keeps the page's own letter case.
    const std::string lower = AsciiLower(content);
    std::size_t pos = 0;
    while ((pos = lower.find("charset", pos)) != std::string::npos) {
        pos += 7;
        while (pos < lower.size() && IsAsciiSpace(lower[pos])) {
            ++pos;
        }
        if (pos >= lower.size() || lower[pos] != '=') {
            // The word "charset" without a '=' is not a declaration; the search goes on from here
            // for a later one.
            continue;
        }
        ++pos;
        while (pos < lower.size() && IsAsciiSpace(lower[pos])) {
            ++pos;
        }
        if (pos < lower.size() && (lower[pos] == '"' || lower[pos] == '\'')) {
            const char quote = lower[pos++];
            const std::size_t end = lower.find(quote, pos);
            if (end == std::string::npos) {
                return std::nullopt;
            }
            return std::string(content.substr(pos, end - pos));
        }
        const std::size_t start = pos;
        while (pos < lower.size() && !IsAsciiSpace(lower[pos]) && lower[pos] != ';') {
            ++pos;
        }
        return std::string(content.substr(start, pos - start));
    }
    return std::nullopt;
}

// The charset a <meta> names, read from just past "<meta" to the tag's end.
std::optional<std::string> MetaCharset(std::string_view s, std::size_t& pos) {
    Attribute a;
    std::optional<std::string> charset, content;
    bool content_type = false;
    // The whole tag is read before anything is decided, because http-equiv may stand before or
    // after content. Of repeated charset or content attributes the first counts, while a later
    // http-equiv replaces an earlier one.
    while (NextAttribute(s, pos, a)) {
        if (a.name == "charset" && !charset) {
            charset = a.value;
        } else if (a.name == "content" && !content) {
            content = a.value;
        } else if (a.name == "http-equiv") {
            content_type = EqualsIgnoringAsciiCase(a.value, "content-type");
        }
    }
    std::optional<std::string> label = charset;
    // A charset attribute wins over content wherever it stands. An empty one still rules content
    // out, and the tag then names no charset.
    if (!label && content_type && content) {
        label = CharsetFromContentType(*content);
    }
    if (label) {
        label = std::string(TrimAsciiSpace(*label));
    }
    return label && !label->empty() ? label : std::nullopt;
}

// Elements a head may hold: while only they (and text) have come, the page is still in
// its head. html and head themselves end it only where they close.
bool KeepsTheHead(std::string_view element, bool end_tag) {
    static constexpr std::array<std::string_view, 8> kHead = {
        "script", "noscript", "style", "link", "meta", "object", "title", "base"};
    return std::find(kHead.begin(), kHead.end(), element) != kHead.end() ||
           (!end_tag && (element == "html" || element == "head"));
}

// Elements whose content is text, not markup, up to their own end tag.
bool HoldsText(std::string_view element) {
    static constexpr std::array<std::string_view, 8> kText = {
        "script", "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes"};
    return std::find(kText.begin(), kText.end(), element) != kText.end();
}

std::string TagName(std::string_view s, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < s.size() && !IsAsciiSpace(s[pos]) && s[pos] != '/' && s[pos] != '>') {
        ++pos;
    }
    return AsciiLower(s.substr(start, pos - start));
}

// A <meta> that declares a charset, searched as the engine searches (see charset.h).
std::optional<std::string> HeadCharset(std::string_view s) {
    bool in_head = true;
    std::size_t pos = 0;
    while (true) {
        const std::size_t tag = s.find('<', pos);
        // The limit applies to where a tag starts. After a <p> at byte 200, a <meta> at byte 1000
        // is still read to its end, while one at byte 1024 is not looked at. Inside the head there
        // is no limit.
        if (tag == std::string_view::npos || (!in_head && tag >= kUnconditionalBytes)) {
            return std::nullopt;
        }
        pos = tag;
        if (s.compare(pos, 4, "<!--") == 0) {
            const std::size_t end = s.find("-->", pos + 4);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            pos = end + 3;
        } else if (s.compare(pos, 2, "<!") == 0 || s.compare(pos, 2, "<?") == 0) {
            const std::size_t end = s.find('>', pos);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            pos = end + 1;
        } else if (pos + 2 < s.size() && s[pos + 1] == '/' && IsAsciiLetter(s[pos + 2])) {
            pos += 2;
            const std::string name = TagName(s, pos);
            Attribute ignored;
            // Going through the attributes, even those of an end tag, is what moves pos past the
            // '>'; a plain search for '>' could stop inside a quoted value.
            while (NextAttribute(s, pos, ignored)) {
            }
            // Once false, in_head stays false: a <link> after a <p> does not put the page back in
            // its head.
            in_head = in_head && KeepsTheHead(name, true);
        } else if (pos + 1 < s.size() && IsAsciiLetter(s[pos + 1])) {
            ++pos;
            const std::string name = TagName(s, pos);
            if (name == "meta") {
                // A <meta> that names no charset is passed over, with pos already beyond it, and
                // the search continues.
                if (auto label = MetaCharset(s, pos)) {
                    return label;
                }
            } else {
                Attribute ignored;
                while (NextAttribute(s, pos, ignored)) {
                }
            }
            in_head = in_head && KeepsTheHead(name, false);
            if (name == "plaintext") {
                return std::nullopt; // the rest of the page is text
            }
            if (HoldsText(name)) {
                // Up to the element's end tag, which the next round reads.
                std::size_t end = pos;
                const auto closes = [&](std::size_t at) {
                    // The name must end here, so for a title whose candidate "</" is at 100, byte
                    // 107 is checked: "</title>" closes it, "</titles>" does not.
                    const std::size_t after = at + 2 + name.size();
                    return StartsWithNoCase(s, at + 2, name) &&
                           (after >= s.size() || IsAsciiSpace(s[after]) || s[after] == '/' ||
                            s[after] == '>');
                };
                while ((end = s.find("</", end)) != std::string_view::npos && !closes(end)) {
                    end += 2;
                }
                if (end == std::string_view::npos) {
                    return std::nullopt;
                }
                pos = end;
            }
        } else {
            // A '<' that opens no tag, as in "a < b", is stepped over as text; without the step
            // the same '<' would be found forever.
            ++pos;
        }
        if (!in_head && pos >= kUnconditionalBytes) {
            return std::nullopt;
        }
    }
}

// The encoding of an XML declaration at the very start of the page.
std::optional<std::string> XmlDeclarationCharset(std::string_view s) {
    if (!s.starts_with("<?xml")) {
        return std::nullopt;
    }
    // Cutting before "?>" keeps the '?' out of the last attribute. If there is no "?>", the whole
    // input is taken and NextAttribute stops at the first '>' outside quotes.
    const std::string_view declaration = s.substr(0, std::min(s.find("?>"), s.size()));
    std::size_t pos = 5;
    Attribute a;
    while (NextAttribute(declaration, pos, a)) {
        if (a.name == "encoding") {
            const std::string_view label = TrimAsciiSpace(a.value);
            return label.empty() ? std::nullopt : std::optional<std::string>(label);
        }
    }
    return std::nullopt;
}

std::optional<PageCharset> ByteOrderMark(std::string_view s) {
    if (s.starts_with("\xEF\xBB\xBF")) {
        return PageCharset{"UTF-8", CharsetSource::ByteOrderMark};
    }
    if (s.starts_with("\xFF\xFE")) {
        return PageCharset{"UTF-16LE", CharsetSource::ByteOrderMark};
    }
    if (s.starts_with("\xFE\xFF")) {
        return PageCharset{"UTF-16BE", CharsetSource::ByteOrderMark};
    }
    return std::nullopt;
}

} // namespace

PageCharset UndeclaredCharset(std::string_view bytes, PageSyntax syntax) {
    // XHTML is not tested at all. For HTML the bytes decide: plain ASCII is valid UTF-8, while a
    // lone 0xE9 followed by a space is not and gives windows-1252.
    if (syntax == PageSyntax::Xhtml || IsValidUtf8(bytes)) {
        return {"UTF-8", CharsetSource::Sniffed};
    }
    return {"windows-1252", CharsetSource::Sniffed};
}

PageCharset DetectPageCharset(std::string_view bytes, PageSyntax syntax) {
    if (auto mark = ByteOrderMark(bytes)) {
        return *mark;
    }
    // In an HTML page the engine takes a <meta> in the head over an XML declaration.
    std::optional<std::string> label;
    if (syntax == PageSyntax::Html) {
        label = HeadCharset(bytes);
    }
    if (!label) {
        label = XmlDeclarationCharset(bytes);
    }
    if (label) {
        // The label is passed on as written, without a check that it names a known charset, so
        // callers need UndeclaredCharset as a fallback.
        return {std::move(*label), CharsetSource::Declared};
    }
    return UndeclaredCharset(bytes, syntax);
}

std::string ServedContentType(std::string_view name, std::string_view bytes) {
    std::string type(MimeTypeForName(name));
    const bool html = type == "text/html";
    if (!html && type != "text/plain") {
        return type;
    }
    // In a plain-text file a "<meta charset>" is just content, so there a byte-order mark is the
    // one thing that counts as a declaration.
    const PageCharset charset =
        html ? DetectPageCharset(bytes)
             : ByteOrderMark(bytes).value_or(UndeclaredCharset(bytes, PageSyntax::Html));
    if (charset.source != CharsetSource::Sniffed) {
        return type;
    }
    // A sniffed label is either "UTF-8" or "windows-1252", which is why one comparison is enough
    // here; a third sniffed charset would need its own case.
    return type + (charset.label == "UTF-8" ? "; charset=utf-8" : "; charset=windows-1252");
}

} // namespace vellumo

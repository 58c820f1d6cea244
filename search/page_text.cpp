/*
 * Reads one HTML page into its title, plain text, anchors, links and embedded CSS or srcset
 * values. The encoding is settled first, from a byte order mark, a declared label or a fallback,
 * and the bytes are repaired where the parser would stop. libxml2 then runs as a stream of events
 * into an Extractor, which holds the state between events and fills the page without a document
 * tree. A title is chosen at the end, once the whole page has been seen.
 */
#include "search/page_text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include <libxml/HTMLparser.h>
#include <libxml/encoding.h>
#include <libxml/parserInternals.h>

#include "book/charset.h"
#include "platform/base/ascii.h"
#include "platform/base/utf8.h"

namespace vellumo {
namespace {

// The lookup may allocate a handler, so it is closed again; here just its existence matters.
bool LibxmlCanDecode(const std::string& name) {
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name.c_str());
    if (handler == nullptr) {
        return false;
    }
    xmlCharEncCloseFunc(handler);
    return true;
}

// A declared label as browsers read it; nullopt when it cannot be used.
std::optional<std::string> EncodingForLabel(std::string_view label) {
    const std::string l = AsciiLower(TrimAsciiSpace(label));
    // nullopt sends the caller to the same fallback as a page that declares nothing.
    if (l.empty() || l == "x-user-defined") {
        return std::nullopt;
    }
    // A declaration found in the markup sits in ASCII-compatible bytes, so a label of
    // a 16-bit encoding is wrong: browsers read such pages as UTF-8. 32-bit encodings and
    // UTF-7 they do not read at all.
    if (l == "utf-8" || l == "utf8" || l == "unicode-1-1-utf-8" || l.starts_with("utf-16") ||
        l == "ucs-2" || l == "iso-10646-ucs-2" || l == "unicode" || l == "csunicode") {
        return "UTF-8";
    }
    if (l.starts_with("utf-32") || l.starts_with("ucs-4") || l.starts_with("utf-7") ||
        l.starts_with("utf32") || l.starts_with("utf7")) {
        return std::nullopt;
    }
    static constexpr std::array<std::string_view, 16> kWestern = {
        "windows-1252", "cp1252",          "x-cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1",
        "iso88591",     "latin1",          "l1",       "cp819",      "ibm819",    "iso-ir-100",
        "csisolatin1",  "iso_8859-1:1987", "us-ascii", "ascii"};
    // Browsers read Latin-1 and ASCII labels as windows-1252, which differs in bytes 0x80 to 0x9F:
    // 0x93 is a curly quote there and a control character in ISO-8859-1.
    if (std::find(kWestern.begin(), kWestern.end(), l) != kWestern.end() || l == "ansi_x3.4-1968") {
        return "windows-1252";
    }
    if (LibxmlCanDecode(l)) {
        return l;
    }
    return std::nullopt;
}

// Pages are parsed on several threads at once, and libxml2's global setup must be finished before
// the first of them uses it.
void InitLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// --- Text extraction over the parser's SAX events ---

enum class Flow { Inline, Block };

// Whatever is not listed counts as a block, unknown elements, br and td included. So
// "<td>a</td><td>b</td>" gives "a b", while "<b>a</b>b" stays one word, "ab". Names are compared
// in lower case, as libxml2's HTML parser delivers them.
Flow FlowOf(std::string_view element) {
    static constexpr std::array<std::string_view, 37> kInline = {
        "a",    "abbr", "acronym", "b",    "bdi",   "bdo",  "big",    "cite",   "code",  "data",
        "del",  "dfn",  "em",      "font", "i",     "img",  "ins",    "kbd",    "label", "mark",
        "nobr", "q",    "s",       "samp", "small", "span", "strike", "strong", "sub",   "sup",
        "time", "tt",   "u",       "var",  "wbr",   "ruby", "rb"};
    return std::find(kInline.begin(), kInline.end(), element) != kInline.end() ? Flow::Inline
                                                                               : Flow::Block;
}

bool IsSkipped(std::string_view element) {
    return element == "script" || element == "style" || element == "template";
}

bool IsHeading(std::string_view element) {
    return element.size() == 2 && element[0] == 'h' && element[1] >= '1' && element[1] <= '6';
}

// The attributes whose whole value is one URL. Those that hold a list or CSS (srcset, style) are
// kept apart as embedded values, since they need a scan of their own.
bool IsLinkAttribute(std::string_view element, std::string_view attribute) {
    if (attribute == "href") {
        return element == "a" || element == "area" || element == "link" || element == "base";
    }
    if (attribute == "src") {
        return element == "img" || element == "script" || element == "iframe" ||
               element == "frame" || element == "embed" || element == "audio" ||
               element == "video" || element == "source" || element == "track" ||
               element == "input";
    }
    return (attribute == "data" && element == "object") ||
           (attribute == "background" &&
            (element == "body" || element == "table" || element == "td" || element == "th")) ||
           (attribute == "poster" && element == "video") ||
           (attribute == "action" && element == "form") ||
           (attribute == "longdesc" && (element == "img" || element == "frame"));
}

// Appends text with whitespace, control characters and no-break spaces collapsed into
// one space between words; pending carries a separator across calls.
void AppendCollapsed(std::string& out, bool& pending, std::string_view in) {
    // For "a", U+00A0, "b" the bytes are 61 C2 A0 62: the pair C2 A0 sets pending and is stepped
    // over, then b writes the space before itself. Since a space is written just ahead of a later
    // word, the text neither starts nor ends with one.
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto b = static_cast<unsigned char>(in[i]);
        bool separator = b <= 0x20 || b == 0x7F;
        std::size_t length = 1;
        if (b == 0xC2 && i + 1 < in.size()) {
            const auto next = static_cast<unsigned char>(in[i + 1]);
            if (next >= 0x80 && next <= 0xA0) { // C1 controls and U+00A0
                separator = true;
                length = 2;
            }
        } else if (b == 0xEF && in.substr(i, 3) == "\xEF\xBB\xBF") { // a stray BOM
            separator = true;
            length = 3;
        }
        if (separator) {
            pending = true;
            i += length - 1;
            continue;
        }
        if (pending && !out.empty()) {
            out.push_back(' ');
        }
        pending = false;
        out.push_back(static_cast<char>(b));
    }
}

std::string Collapsed(std::string_view in) {
    std::string out;
    bool pending = false;
    AppendCollapsed(out, pending, in);
    return out;
}

// State of one parse, driven by start, end and text in document order. skipped, svg and heading
// are nesting depths rather than flags, so closing an inner element does not end the outer one.
// The first title and the first heading with any visible text win; later ones do not replace them.
struct Extractor {
    xmlParserCtxtPtr ctxt = nullptr;
    ParsedPage page;
    bool have_title = false;
    bool pending = false;
    int skipped = 0;
    int svg = 0;
    bool in_title = false;
    std::string title_text;
    int heading = 0;
    bool have_heading = false;
    std::string heading_text;

    // The parser's position at the time of the event, which for a start tag is after its
    // attributes have been read. 0 when no parse is running.
    int line() const { return ctxt != nullptr && ctxt->input != nullptr ? ctxt->input->line : 0; }
    int column() const { return ctxt != nullptr && ctxt->input != nullptr ? ctxt->input->col : 0; }
    // The text of the <style> element being read, for the author checks.
    bool in_style = false;
    PageEmbedded style_text;

    void start(std::string_view element, const xmlChar** atts) {
        // Attributes are read before the skip test below, so a script's src and ids inside a
        // template are collected although their text is not.
        if (atts != nullptr) {
            for (std::size_t i = 0; atts[i] != nullptr; i += 2) {
                // The array alternates names and values and ends with a null name. A null value is
                // an attribute written without one, such as disabled.
                if (atts[i + 1] == nullptr) {
                    continue;
                }
                const std::string_view attr = reinterpret_cast<const char*>(atts[i]);
                const std::string_view value = reinterpret_cast<const char*>(atts[i + 1]);
                // id makes an anchor on any element, name on <a> alone; elsewhere, as on form
                // fields, name is no link target.
                if (attr == "id" || (attr == "name" && element == "a")) {
                    if (!value.empty()) {
                        page.anchors.push_back({std::string(value), std::string(element), line()});
                    }
                } else if (IsLinkAttribute(element, attr)) {
                    page.links.push_back({std::string(element), std::string(attr),
                                          std::string(value), line(), column()});
                } else if (attr == "style" || attr == "srcset" || attr == "imagesrcset") {
                    page.embedded.push_back({std::string(element), std::string(attr),
                                             std::string(value), line(), column()});
                }
            }
        }
        if (element == "style" && !in_style) {
            in_style = true;
            style_text = {"style", "", "", line(), column()};
        }
        if (IsSkipped(element)) {
            ++skipped;
        } else if (element == "svg") {
            // A <title> inside an svg describes the drawing and must not become the page's title.
            ++svg;
        } else if (element == "title" && svg == 0) {
            in_title = true;
            title_text.clear();
        } else if (IsHeading(element)) {
            ++heading;
        }
        if (FlowOf(element) == Flow::Block) {
            separate();
        }
    }

    // A block boundary: words on either side stay apart in the text, title and heading.
    void separate() {
        // Page text collapses as it grows, so a pending flag is enough for it. Title and heading
        // are collected raw and collapsed when they close, so they get a real blank; surplus ones
        // vanish then.
        pending = true;
        if (in_title) {
            title_text.push_back(' ');
        }
        if (heading > 0 && !have_heading) {
            heading_text.push_back(' ');
        }
    }

    void end(std::string_view element) {
        if (element == "style" && in_style) {
            in_style = false;
            // The attribute stays empty, which is how users of the list tell <style> text from a
            // style attribute.
            if (!style_text.value.empty()) {
                page.embedded.push_back(std::move(style_text));
            }
        }
        if (IsSkipped(element)) {
            // Held at 0, so an end without its start cannot push the depth below zero and upset
            // the count for later elements.
            skipped = std::max(0, skipped - 1);
        } else if (element == "svg") {
            svg = std::max(0, svg - 1);
        } else if (element == "title" && in_title) {
            in_title = false;
            if (!have_title) {
                page.title = Collapsed(title_text);
                // A blank title leaves have_title false, so a later title, or else the heading,
                // can still serve.
                have_title = !page.title.empty();
            }
        } else if (IsHeading(element) && heading > 0) {
            // Closes with the outermost heading. One without text, for instance around an image,
            // collapses to "" and the next heading gets its turn.
            if (--heading == 0 && !have_heading) {
                heading_text = Collapsed(heading_text);
                have_heading = !heading_text.empty();
            }
        }
        if (FlowOf(element) == Flow::Block) {
            separate();
        }
    }

    void text(std::string_view chars) {
        // Comes before the skip test because style is itself a skipped element: its text goes to
        // style_text and never to the page text.
        if (in_style) {
            style_text.value.append(chars);
        }
        if (skipped > 0) {
            return;
        }
        // Title text is kept out of the page text.
        if (in_title) {
            title_text.append(chars);
            return;
        }
        AppendCollapsed(page.text, pending, chars);
        if (heading > 0 && !have_heading) {
            heading_text.append(chars);
        }
    }
};

// The context handed to the callbacks is the parser's userData, which ParseHtmlPage points at its
// Extractor.
Extractor& Self(void* ctx) {
    return *static_cast<Extractor*>(ctx);
}

void OnStart(void* ctx, const xmlChar* name, const xmlChar** atts) {
    Self(ctx).start(reinterpret_cast<const char*>(name), atts);
}
void OnEnd(void* ctx, const xmlChar* name) {
    Self(ctx).end(reinterpret_cast<const char*>(name));
}
void OnText(void* ctx, const xmlChar* ch, int len) {
    // The characters are not null-terminated, so the length has to go along.
    Self(ctx).text({reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len)});
}
// Broken markup is common in pages and the parser recovers from it, so its reports are dropped.
void OnError(void*, xmlErrorPtr) {}

struct ParserDeleter {
    void operator()(xmlParserCtxtPtr ctxt) const {
        // htmlFreeParserCtxt does not free the document a context may hold, so that goes first.
        if (ctxt->myDoc != nullptr) {
            xmlFreeDoc(ctxt->myDoc);
            ctxt->myDoc = nullptr;
        }
        htmlFreeParserCtxt(ctxt);
    }
};

// "ch1/intro.html" gives "intro.html"; a name that ends in a slash, such as "ch1/", is returned
// whole rather than as an empty string.
std::string_view LastPart(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return last.empty() ? name : last;
}

} // namespace

PageEncoding DetectPageEncoding(Bytes html, PageSyntax syntax) {
    InitLibxml();
    const std::string_view s(reinterpret_cast<const char*>(html.data()), html.size());
    PageCharset charset = DetectPageCharset(s, syntax);
    if (charset.source == CharsetSource::Declared) {
        if (auto name = EncodingForLabel(charset.label)) {
            return {*name, CharsetSource::Declared};
        }
        // The declared label cannot be used, so the page is judged as if it had none, and the
        // source reported changes with it.
        charset = UndeclaredCharset(s, syntax);
    }
    return {charset.label, charset.source};
}

ParsedPage ParseHtmlPage(Bytes html, std::string_view name) {
    InitLibxml();
    Extractor ex;
    // A name that does not tell the syntax is taken as HTML.
    const PageEncoding encoding =
        DetectPageEncoding(html, PageSyntaxOfName(name).value_or(PageSyntax::Html));
    ex.page.encoding = encoding.name;
    ex.page.encoding_source = encoding.source;

    std::string_view input(reinterpret_cast<const char*>(html.data()), html.size());
    if (encoding.source == CharsetSource::ByteOrderMark) {
        // The mark is EF BB BF in UTF-8, three bytes, and two bytes in UTF-16. It is removed
        // because it is not part of the text.
        input.remove_prefix(encoding.name == "UTF-8" ? 3 : 2);
    }
    // Repairs libxml2 would otherwise give up on: invalid UTF-8 becomes U+FFFD as in a
    // browser, and the five bytes Windows-1252 leaves undefined (C1 controls in
    // browsers, text we drop anyway) become spaces rather than a decoding error.
    std::string repaired;
    if (encoding.name == "UTF-8" && !IsValidUtf8(input)) {
        repaired = MakeValidUtf8(input);
        // input is now a view into repaired, which must stay alive and unchanged until the parse
        // has ended.
        input = repaired;
    } else if (encoding.name == "windows-1252" &&
               input.find_first_of("\x81\x8D\x8F\x90\x9D") != std::string_view::npos) {
        repaired = input;
        std::replace_if(
            repaired.begin(), repaired.end(),
            [](char c) {
                const auto b = static_cast<unsigned char>(c);
                return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
            },
            ' ');
        input = repaired;
    }

    // libxml2 counts in int; a page past 2 GiB is read up to there.
    input = input.substr(0, std::min<std::size_t>(input.size(), INT_MAX));
    if (!input.empty()) {
        std::unique_ptr<xmlParserCtxt, ParserDeleter> ctxt(
            htmlCreateMemoryParserCtxt(input.data(), static_cast<int>(input.size())));
        if (ctxt == nullptr || ctxt->sax == nullptr) {
            throw std::bad_alloc();
        }
        // Starts zeroed, replacing libxml2's default handlers, so events without a callback here
        // are ignored and no tree is built.
        htmlSAXHandler sax{};
        sax.startElement = OnStart;
        sax.endElement = OnEnd;
        sax.characters = OnText;
        // Blanks the parser deems ignorable still part words: without this, "<b>a</b> <i>b</i>"
        // could come out as "ab".
        sax.ignorableWhitespace = OnText;
        sax.cdataBlock = OnText;
        sax.initialized = XML_SAX2_MAGIC; // so that serror below receives every error
        sax.serror = OnError;
        *ctxt->sax = sax;
        // userData points at the parser context by default, and Self would cast that to an
        // Extractor.
        ctxt->userData = &ex;
        ex.ctxt = ctxt.get();
        // IGNORE_ENC keeps a meta tag from switching the encoding in mid-page, as it was settled
        // above. NONET forbids network access.
        htmlCtxtUseOptions(ctxt.get(), HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                                           HTML_PARSE_NOWARNING | HTML_PARSE_NODEFDTD |
                                           HTML_PARSE_IGNORE_ENC);
        // Has to happen before the parse, so that the first bytes are already decoded with the
        // chosen encoding.
        if (xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding.name.c_str())) {
            xmlSwitchToEncoding(ctxt.get(), handler);
        }
        htmlParseDocument(ctxt.get());
        // The context is freed at the end of this block; cleared, the pointer cannot be followed
        // afterwards.
        ex.ctxt = nullptr;
    }

    // An empty page skips the parse and lands in the last case: "a/b.html" is titled "b.html". The
    // name is made valid UTF-8 there, as it did not pass through the parser.
    if (ex.have_title) {
        ex.page.title_source = TitleSource::TitleElement;
    } else if (ex.have_heading) {
        ex.page.title = ex.heading_text;
        ex.page.title_source = TitleSource::Heading;
    } else {
        ex.page.title = Collapsed(MakeValidUtf8(LastPart(name)));
        ex.page.title_source = TitleSource::FileName;
    }
    // A member of a local is not moved on return by itself; without std::move the whole page would
    // be copied.
    return std::move(ex.page);
}

} // namespace vellumo

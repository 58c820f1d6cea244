/*
 * Builds small self-contained HTML pages that show a message or say that a page stopped. Both
 * builders put escaped text between the same head and tail, and the head's policy allows inline
 * style and nothing else to load.
 */
#include "platform/gtk/message_page.h"

#include "platform/base/utf8.h"

namespace vellumo::gtk {

namespace {

// No script and nothing fetched: the page works the same inside and outside a book.
constexpr std::string_view kHead =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "style-src 'unsafe-inline'\">"
    "<style>body{font:15px sans-serif;margin:0;padding:24px;color:#222;background:#fff6d5}"
    "h1{font-size:19px;margin:0 0 12px}</style></head><body>";
constexpr std::string_view kTail = "</body></html>\n";

} // namespace

// Invalid UTF-8 is repaired first, then each character is replaced in a single pass, so the
// ampersand of a new entity is not escaped again. Both kinds of quote are covered, which makes the
// result fit for a quoted attribute as well as for text: a"b becomes a&quot;b.
std::string HtmlEscape(std::string_view text) {
    const std::string valid = MakeValidUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (const char c : valid) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string MessagePageHtml(std::string_view heading, std::string_view text) {
    std::string page(kHead);
    page += "<h1>" + HtmlEscape(heading) + "</h1><p id=\"message\">" + HtmlEscape(text) + "</p>";
    page += kTail;
    return page;
}

// The link is an ordinary one, since the page runs no script; with an empty url it is left out and
// only the reason shows.
std::string StoppedPageHtml(std::string_view reason, std::string_view url) {
    std::string page(kHead);
    page += "<h1>This page stopped</h1><p id=\"message\">" + HtmlEscape(reason) + "</p>";
    if (!url.empty())
        page += "<p><a id=\"reload\" href=\"" + HtmlEscape(url) + "\">Reload the page</a></p>";
    page += kTail;
    return page;
}

} // namespace vellumo::gtk

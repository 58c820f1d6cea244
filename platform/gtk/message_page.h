#pragma once
// The small pages of the reader's own that the browser shows in place of a book page:
// a page or picture that is not in the book, and a page whose web process stopped.
// Every text that comes from an address or a page is escaped, so that no markup from a
// book ever runs in them.

#include <string>
#include <string_view>

namespace vellumo::gtk {

// text with &, <, >, " and ' written as character references; bytes that are not UTF-8
// become U+FFFD.
std::string HtmlEscape(std::string_view text);

// A complete UTF-8 HTML page with a heading and one paragraph, both escaped; no script.
std::string MessagePageHtml(std::string_view heading, std::string_view text);

// The page shown when the page at url stopped (crashed, was ended or ran out of memory):
// reason in a paragraph and a link that loads url again.
std::string StoppedPageHtml(std::string_view reason, std::string_view url);

} // namespace vellumo::gtk

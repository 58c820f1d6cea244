#pragma once
// What the record's e-mail and web-site fields may link to. The fields are the author's
// text, so the rule is narrow: a plain address becomes a mailto: link, an http or https
// address a web link, and anything else is no link at all (empty), shown as text.

#include <string>
#include <string_view>

namespace vellumo {

// "mailto:" and the address, for a field that holds one address (local@domain, in
// letters, digits and . _ + -, with a dotted domain), optionally written with "mailto:".
// No headers (?subject=, ?attach=...), escapes or other schemes.
std::string MailLinkFor(std::string_view email);

// The field itself (scheme in lower case), for an http:// or https:// address with a
// host name or dotted address, an optional port, and a path, query and fragment of URL
// characters and valid % escapes. No user name in front of the host, no spaces, no
// characters beyond ASCII.
std::string WebLinkFor(std::string_view site);

} // namespace vellumo

/*
 * Turns the text of an e-mail or web-site field into a link, or into an empty string when any
 * check fails. Each function trims the field, splits it into parts and tests each part against a
 * list of permitted characters, so whatever is not listed is refused. Both rely on IsHostName, the
 * mail side also requiring a dot in the host.
 */
#include "book/contact_links.h"

#include "platform/base/ascii.h"

namespace vellumo {

namespace {

constexpr std::size_t kMaxAddress = 254; // what mail systems carry
constexpr std::size_t kMaxUrl = 2048;

constexpr bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Dot-separated labels of letters, digits and inner hyphens, 1 to 63 each.
bool IsHostName(std::string_view host, bool need_dot) {
    if (host.empty() || host.size() > 253)
        return false;
    bool dotted = false;
    std::size_t label = 0;
    // The loop runs one step past the end and treats that as a dot, so the last label gets the
    // same checks: "a-" fails at i = 2, and "example." fails there with an empty label. At i = 0
    // the label == 0 test comes first and keeps host[i - 1] from being read.
    for (std::size_t i = 0; i <= host.size(); ++i) {
        const char c = i < host.size() ? host[i] : '.';
        if (c == '.') {
            if (label == 0 || label > 63 || host[i - 1] == '-')
                return false;
            // The made-up dot at the end must not count, or "localhost" would pass as dotted.
            dotted = dotted || i < host.size();
            label = 0;
        } else if (IsAlnum(c) || (c == '-' && label > 0)) {
            ++label;
        } else {
            return false;
        }
    }
    return dotted || !need_dot;
}

bool IsLocalPart(std::string_view local) {
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.')
        return false;
    for (std::size_t i = 0; i < local.size(); ++i) {
        const char c = local[i];
        // Reading local[i - 1] is in range because a leading dot has already been refused.
        if (c == '.' && local[i - 1] == '.')
            return false;
        if (!IsAlnum(c) && c != '.' && c != '_' && c != '+' && c != '-')
            return false;
    }
    return true;
}

// Characters a URL may hold past its host, as RFC 3986 has them, '%' with its escape.
bool IsUrlTail(std::string_view tail) {
    static constexpr std::string_view kMarks = "-._~!$&'()*+,;=:@/?#";
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char c = tail[i];
        if (c == '%') {
            // Two more characters must exist: "%41" passes and "%4" does not.
            if (i + 2 >= tail.size() || HexDigitValue(tail[i + 1]) < 0 ||
                HexDigitValue(tail[i + 2]) < 0)
                return false;
            i += 2;
        } else if (!IsAlnum(c) && kMarks.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string MailLinkFor(std::string_view email) {
    std::string_view address = TrimAsciiSpace(email);
    if (StartsWithNoCase(address, 0, "mailto:"))
        address.remove_prefix(7);
    // The length is measured without "mailto:", so the prefix does not use up the limit.
    if (address.size() > kMaxAddress)
        return {};
    const std::size_t at = address.find('@');
    if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos)
        return {};
    if (!IsLocalPart(address.substr(0, at)) || !IsHostName(address.substr(at + 1), true))
        return {};
    return "mailto:" + std::string(address);
}

std::string WebLinkFor(std::string_view site) {
    const std::string_view url = TrimAsciiSpace(site);
    std::size_t scheme = 0;
    if (StartsWithNoCase(url, 0, "https://"))
        scheme = 8;
    else if (StartsWithNoCase(url, 0, "http://"))
        scheme = 7;
    if (scheme == 0 || url.size() > kMaxUrl)
        return {};
    const std::string_view rest = url.substr(scheme);
    const std::size_t end = rest.find_first_of("/?#");
    // User names need no test of their own. In "user@host" the '@' fails as a host character, and
    // in "user:pw@host" the text after the colon fails as a port.
    const std::string_view authority = rest.substr(0, end);
    const std::string_view tail = end == std::string_view::npos ? "" : rest.substr(end);
    std::string_view host = authority;
    if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5)
            return {};
        for (char c : port)
            if (c < '0' || c > '9')
                return {};
        host = authority.substr(0, colon);
    }
    // A dotted IPv4 address passes as a host name of digit labels.
    if (!IsHostName(host, false) || !IsUrlTail(tail))
        return {};
    return AsciiLower(url.substr(0, scheme)) + std::string(rest);
}

} // namespace vellumo

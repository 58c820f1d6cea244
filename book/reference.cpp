#include "book/reference.h"

#include <vector>

#include "book/address.h"
#include "platform/base/ascii.h"

namespace vellumo {

namespace {

// The fragment's escapes decoded where they are well formed, for matching anchor names.
std::string LenientlyDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const int hi = i + 2 < s.size() && s[i] == '%' ? HexDigitValue(s[i + 1]) : -1;
        const int lo = hi >= 0 ? HexDigitValue(s[i + 2]) : -1;
        if (lo >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// What the engine keeps of an attribute's value: C0 controls and blanks trimmed at either
// end, tabs and line breaks dropped inside.
std::string EngineInput(std::string_view written) {
    while (!written.empty() && static_cast<unsigned char>(written.front()) <= 0x20) {
        written.remove_prefix(1);
    }
    while (!written.empty() && static_cast<unsigned char>(written.back()) <= 0x20) {
        written.remove_suffix(1);
    }
    std::string out;
    for (const char c : written) {
        if (c != '\t' && c != '\n' && c != '\r') {
            out += c;
        }
    }
    return out;
}

// "." or ".." (either dot may be written %2e) starting at pos and ending at a separator
// or at the end: 1 or 2, with length its length; else 0.
int DotSegment(std::string_view path, std::size_t pos, std::size_t& length) {
    int dots = 0;
    std::size_t at = pos;
    while (at < path.size() && dots < 3) {
        if (path[at] == '.') {
            at += 1;
        } else if (StartsWithNoCase(path, at, "%2e")) {
            at += 3;
        } else {
            break;
        }
        ++dots;
    }
    if (dots == 0 || dots > 2 || (at < path.size() && path[at] != '/' && path[at] != '\\')) {
        return 0;
    }
    length = at - pos;
    return dots;
}

// The segments of a path as the engine resolves it, with the segments taken away that
// "." and ".." take away; the last one is empty when the path ends in a separator or in
// such a segment.
std::vector<std::string_view> ResolvedSegments(std::string_view path,
                                               std::vector<std::string_view> base) {
    std::vector<std::string_view> out = std::move(base);
    std::size_t pos = 0;
    bool ends_in_folder = false;
    while (pos <= path.size()) {
        std::size_t length = 0;
        if (const int dots = DotSegment(path, pos, length)) {
            if (dots == 2 && !out.empty()) {
                out.pop_back();
            }
            pos += length + 1; // the separator after it, of either kind
            ends_in_folder = true;
            continue;
        }
        const std::size_t slash = path.find('/', pos);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        out.push_back(path.substr(pos, end - pos));
        ends_in_folder = false;
        pos = end + 1;
    }
    if (ends_in_folder) {
        out.emplace_back();
    }
    return out;
}

ReferenceTarget FromAddress(std::string_view address, bool absolute) {
    ReferenceTarget r;
    r.absolute = absolute;
    SegmentName entry = EntryNameOfAddress(address);
    if (entry.name) {
        r.kind = ReferenceTarget::Kind::Entry;
        r.name = std::move(*entry.name);
    } else {
        r.kind = ReferenceTarget::Kind::Refused;
        r.fault = std::move(entry.fault);
    }
    return r;
}

// A path with its own root or authority, after the scheme if there is one.
ReferenceTarget FromRootedPath(std::string_view rest) {
    const auto is_separator = [](char c) { return c == '/' || c == '\\'; };
    if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
        // //host/path: the host runs to the next "/", and a "\" in it makes no address.
        const std::size_t end = std::min(rest.find('/', 2), rest.size());
        if (rest.substr(2, end - 2).find('\\') != std::string_view::npos) {
            ReferenceTarget r;
            r.kind = ReferenceTarget::Kind::Refused;
            r.absolute = true;
            r.fault = "it names another computer";
            return r;
        }
        std::string address = "res://" + std::string(rest.substr(2, end - 2));
        for (const std::string_view s :
             ResolvedSegments(rest.substr(std::min(end + 1, rest.size())), {})) {
            address += "/" + std::string(s);
        }
        return FromAddress(end < rest.size() ? address : "res://" + std::string(rest.substr(2)),
                           true);
    }
    std::string address = "res://";
    for (const std::string_view s : ResolvedSegments(rest.substr(1), {})) {
        address += "/" + std::string(s);
    }
    return FromAddress(address, true);
}

} // namespace

ReferenceTarget ResolveReference(std::string_view written) {
    const std::string input = EngineInput(written);
    std::string_view t = input;
    std::string fragment;
    if (const auto hash = t.find('#'); hash != std::string_view::npos) {
        fragment = LenientlyDecoded(t.substr(hash + 1));
        t = t.substr(0, hash);
    }
    const auto with_fragment = [&](ReferenceTarget r) {
        r.fragment = fragment;
        return r;
    };

    // A scheme: a letter, then letters, digits, "+", "-" and ".", then ":".
    std::size_t i = 0;
    const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    while (i < t.size() &&
           (is_letter(t[i]) || (i > 0 && ((t[i] >= '0' && t[i] <= '9') || t[i] == '+' ||
                                          t[i] == '-' || t[i] == '.')))) {
        ++i;
    }
    if (i > 0 && i < t.size() && t[i] == ':') {
        const std::string scheme = AsciiLower(t.substr(0, i));
        const std::string_view rest = t.substr(i + 1);
        ReferenceTarget r;
        if (scheme == "file") {
            r.kind = ReferenceTarget::Kind::FileUrl;
        } else if (i == 1 && !rest.empty() && (rest[0] == '/' || rest[0] == '\\')) {
            // A drive of the author's computer, which the engine takes for a scheme.
            r.kind = ReferenceTarget::Kind::Refused;
            r.absolute = true;
            r.fault = "it names a drive of the author's computer";
        } else if (scheme == "res") {
            const std::string_view path = rest.substr(0, rest.find('?'));
            if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
                r = FromRootedPath(path);
            } else {
                r = FromAddress("res:" + std::string(path), true);
            }
        }
        return with_fragment(std::move(r));
    }

    t = t.substr(0, t.find('?'));
    if (t.empty()) {
        ReferenceTarget r;
        r.kind = ReferenceTarget::Kind::SamePage;
        return with_fragment(std::move(r));
    }
    if (t[0] == '/' || t[0] == '\\') {
        return with_fragment(FromRootedPath(t));
    }
    // Relative: below the page's own folder, which stands in for it here.
    std::string address = "res://";
    for (const std::string_view s : ResolvedSegments(t, {"page-folder"})) {
        address += "/" + std::string(s);
    }
    return with_fragment(FromAddress(address, false));
}

} // namespace vellumo

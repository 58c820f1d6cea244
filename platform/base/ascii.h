#pragma once
// ASCII letters, digits and blanks, for the parts of formats that are defined in ASCII
// alone: tag and attribute names, charset labels, URL escapes, file-name extensions,
// property keys. Letters beyond ASCII go through case.h.

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumo {

constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = AsciiLower(c);
    }
    return out;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Whether s holds lower_prefix at pos, in any letter case (lower_prefix is lower case).
constexpr bool StartsWithNoCase(std::string_view s, std::size_t pos,
                                std::string_view lower_prefix) {
    if (pos > s.size() || s.size() - pos < lower_prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
        if (AsciiLower(s[pos + i]) != lower_prefix[i]) {
            return false;
        }
    }
    return true;
}

// White space as HTML, CSS and URLs count it: space, tab, line feed, form feed and
// carriage return (not the vertical tab).
constexpr bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

constexpr std::string_view TrimAsciiSpace(std::string_view s) {
    while (!s.empty() && IsAsciiSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsAsciiSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// The value of a hexadecimal digit in either case, or -1.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace vellumo

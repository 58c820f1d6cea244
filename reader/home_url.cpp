/*
 * Percent-encodes, byte by byte, what a URL would read differently in a file-system name.
 */
#include "reader/home_url.h"

namespace vellumo {

std::string EscapeUrlPathPart(std::string_view text, bool keep_slashes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Through unsigned char the byte 0xE9 shifts to digits 14 and 9, giving "%E9"; a negative
        // char would index outside kHex.
        const auto c = static_cast<unsigned char>(ch);
        const bool escape = c == '%' || c == '#' || c == '?' || c < 0x20 || c >= 0x7F ||
                            (c == '/' && !keep_slashes);
        if (!escape) {
            out.push_back(ch);
            continue;
        }
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0x0F]);
    }
    return out;
}

} // namespace vellumo

#include "book/address.h"

#include "platform/base/ascii.h"
#include "platform/base/utf8.h"

namespace vellumo {

std::optional<std::string> ResEntryName(std::string_view url) {
    const auto end = url.find_first_of("?#");
    if (end != std::string_view::npos)
        url = url.substr(0, end);
    const auto slash = url.find_last_of('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view segment = url.substr(slash + 1);

    std::string name;
    name.reserve(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i) {
        char c = segment[i];
        if (c == '%') {
            if (i + 2 >= segment.size())
                return std::nullopt;
            const int hi = HexDigitValue(segment[i + 1]);
            const int lo = HexDigitValue(segment[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // Entries are plain file names: a decoded separator or NUL can only be an attempt
        // to name something else.
        if (c == '\0' || c == '/' || c == '\\')
            return std::nullopt;
        name.push_back(c);
    }
    if (name.empty() || name == "." || name == ".." || !IsValidUtf8(name))
        return std::nullopt;
    return name;
}

} // namespace vellumo

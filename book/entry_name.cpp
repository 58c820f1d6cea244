#include "book/entry_name.h"

#include "platform/base/utf8.h"

namespace vellumo {

std::optional<std::string> BookFileNameFault(std::string_view name) {
    if (name.empty()) {
        return "it is empty";
    }
    if (name == "." || name == "..") {
        return "it names a folder";
    }
    if (!IsValidUtf8(name)) {
        return "it is not UTF-8 text";
    }
    for (const char c : name) {
        if (c == '/') {
            return "it holds a /";
        }
        if (c == '\\') {
            return "it holds a backslash";
        }
        if (c == '\0') {
            return "it holds a NUL byte";
        }
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "it holds a control character (a line break, a tab...)";
        }
    }
    return std::nullopt;
}

} // namespace vellumo

#include "book/charset.h"

#include <cstddef>

#include "book/entry_type.h"
#include "platform/base/utf8.h"

namespace vellumo {

namespace {

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view prefix) {
    if (s.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(s[at + i]) != prefix[i])
            return false;
    }
    return true;
}

std::string LowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = Lower(c);
    return out;
}

// One attribute of a tag, read from pos on; pos ends after it. False at the tag's end.
bool NextAttribute(std::string_view s, std::size_t& pos, std::string& name, std::string& value) {
    while (pos < s.size() && (IsSpace(s[pos]) || s[pos] == '/'))
        ++pos;
    if (pos >= s.size() || s[pos] == '>')
        return false;
    const std::size_t name_start = pos;
    while (pos < s.size() && !IsSpace(s[pos]) && s[pos] != '=' && s[pos] != '>' &&
           (s[pos] != '/' || pos == name_start))
        ++pos;
    name = LowerCopy(s.substr(name_start, pos - name_start));
    value.clear();
    while (pos < s.size() && IsSpace(s[pos]))
        ++pos;
    if (pos >= s.size() || s[pos] != '=')
        return true;
    ++pos;
    while (pos < s.size() && IsSpace(s[pos]))
        ++pos;
    if (pos >= s.size())
        return true;
    if (s[pos] == '"' || s[pos] == '\'') {
        const char quote = s[pos++];
        const std::size_t end = s.find(quote, pos);
        const std::size_t stop = end == std::string_view::npos ? s.size() : end;
        value = LowerCopy(s.substr(pos, stop - pos));
        pos = end == std::string_view::npos ? s.size() : end + 1;
        return true;
    }
    const std::size_t value_start = pos;
    while (pos < s.size() && !IsSpace(s[pos]) && s[pos] != '>')
        ++pos;
    value = LowerCopy(s.substr(value_start, pos - value_start));
    return true;
}

// After "charset" in a content attribute: "=", then a name that is not empty.
bool ContentNamesCharset(std::string_view content) {
    for (std::size_t at = content.find("charset"); at != std::string_view::npos;
         at = content.find("charset", at + 1)) {
        std::size_t i = at + 7;
        while (i < content.size() && IsSpace(content[i]))
            ++i;
        if (i >= content.size() || content[i] != '=')
            continue;
        ++i;
        while (i < content.size() &&
               (IsSpace(content[i]) || content[i] == '"' || content[i] == '\''))
            ++i;
        if (i < content.size() && content[i] != ';')
            return true;
    }
    return false;
}

bool MetaDeclaresCharset(std::string_view s, std::size_t& pos) {
    std::string name, value;
    bool http_equiv = false;
    bool content_charset = false;
    while (NextAttribute(s, pos, name, value)) {
        if (name == "charset" && !value.empty())
            return true;
        if (name == "http-equiv" && value == "content-type")
            http_equiv = true;
        if (name == "content" && ContentNamesCharset(value))
            content_charset = true;
    }
    return http_equiv && content_charset;
}

} // namespace

bool StartsWithByteOrderMark(std::string_view bytes) {
    return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFE\xFF") ||
           bytes.starts_with("\xFF\xFE");
}

bool DeclaresCharsetInMarkup(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size() && IsSpace(s[pos]))
        ++pos;
    if (StartsWithNoCase(s, pos, "<?xml")) {
        const std::size_t end = s.find("?>", pos);
        const std::string decl = LowerCopy(
            s.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
        if (decl.find("encoding") != std::string::npos)
            return true;
    }
    while ((pos = s.find('<', pos)) != std::string_view::npos) {
        if (s.compare(pos, 4, "<!--") == 0) {
            const std::size_t end = s.find("-->", pos + 4);
            if (end == std::string_view::npos)
                return false;
            pos = end + 3;
            continue;
        }
        if (StartsWithNoCase(s, pos, "<meta") && pos + 5 < s.size() &&
            (IsSpace(s[pos + 5]) || s[pos + 5] == '/')) {
            pos += 5;
            if (MetaDeclaresCharset(s, pos))
                return true;
            continue;
        }
        ++pos;
    }
    return false;
}

std::string ServedContentType(std::string_view name, std::string_view bytes) {
    std::string type(MimeTypeForName(name));
    const bool html = type == "text/html";
    if (!html && type != "text/plain")
        return type;
    if (StartsWithByteOrderMark(bytes) || (html && DeclaresCharsetInMarkup(bytes)))
        return type;
    return type + (IsValidUtf8(bytes) ? "; charset=utf-8" : "; charset=windows-1252");
}

} // namespace vellumo

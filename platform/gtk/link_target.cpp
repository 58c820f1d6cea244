/*
 * Turns the address under the pointer into a bounded line of visible text and finds a corner to
 * put it in. PointAt keeps the last address and its text; Describe picks the page name or the
 * address, and Printable escapes and shortens it through Shown. Place uses none of that state: it
 * works from sizes, the pointer and the boxes to avoid.
 */
#include "platform/gtk/link_target.h"

#include <algorithm>

#include "book/address.h"
#include "platform/base/ascii.h"
#include "platform/base/utf8.h"

namespace vellumo::gtk {

namespace {

// Characters that show nothing themselves or change how the text around them shows.
bool Hidden(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x061C || c == 0x180E ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) ||
           (c >= 0xE0000 && c <= 0xE007F);
}

// Each byte becomes three characters, so U+202E, whose bytes are E2 80 AE, shows as %E2%80%AE.
void AppendEscaped(std::u32string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        out += U'%';
        out += static_cast<char32_t>(kHex[u >> 4]);
        out += static_cast<char32_t>(kHex[u & 0xF]);
    }
}

// text's characters as they show; stops once it holds limit of them.
std::u32string Shown(std::string_view text, std::size_t limit) {
    std::u32string out;
    // The limit is checked before each character, so an escape added last can run past it;
    // Printable trims the head afterwards.
    for (std::size_t pos = 0; pos < text.size() && out.size() < limit;) {
        const Utf8Char c = DecodeUtf8Char(text, pos);
        if (!c.valid || Hidden(c.code_point))
            AppendEscaped(out, text.substr(pos, c.length));
        else
            out += c.code_point;
        pos += c.length;
    }
    return out;
}

constexpr char32_t kEllipsis = 0x2026;

} // namespace

bool LinkTarget::PointAt(std::string_view uri) {
    if (uri == uri_)
        return false;
    uri_ = uri;
    std::string text = uri.empty() ? std::string() : Describe(uri);
    // Two addresses can read the same, so the texts are compared, not the addresses.
    const bool changed = text != text_;
    text_ = std::move(text);
    return changed;
}

bool LinkTarget::Clear() {
    // Forgetting the address too lets PointAt show the same link again when the pointer comes
    // back.
    uri_.clear();
    const bool shown = !text_.empty();
    text_.clear();
    return shown;
}

std::string LinkTarget::Describe(std::string_view uri) {
    if (StartsWithNoCase(uri, 0, "res:")) {
        if (std::optional<std::string> name = ResEntryName(uri)) {
            const std::size_t hash = uri.find('#');
            // A bare "#" at the end names no part and is dropped.
            if (hash != std::string_view::npos && hash + 1 < uri.size())
                *name += uri.substr(hash);
            return Printable(*name);
        }
    }
    return Printable(uri);
}

std::string LinkTarget::Printable(std::string_view text) {
    // A character is at most four bytes and shows as one character at least: these bytes
    // of either end are all the line can show of them.
    constexpr std::size_t kHeadBytes = 4 * kHeadChars;
    constexpr std::size_t kTailBytes = 4 * kTailChars;
    // A text of 241 characters shows whole; one of 242 becomes 160, the ellipsis and 80.
    constexpr std::size_t kAll = kHeadChars + 1 + kTailChars;
    std::u32string head, tail;
    if (text.size() <= kHeadBytes + kTailBytes) {
        // A byte yields at most three characters, so this limit is never reached and the whole
        // text is converted.
        head = Shown(text, text.size() * 12 + 1);
        if (head.size() <= kAll)
            return EncodeUtf8(head);
        // Taken before the head is cut below, while it still holds the whole text.
        tail = head.substr(head.size() - kTailChars);
    } else {
        // 640 bytes hold at least 160 characters, so the limit is reached before a character split
        // by the cut could show.
        head = Shown(text.substr(0, kHeadBytes), kHeadChars);
        std::string_view end = text.substr(text.size() - kTailBytes);
        // From the start of a character.
        while (!end.empty() && (static_cast<unsigned char>(end.front()) & 0xC0) == 0x80)
            end.remove_prefix(1);
        tail = Shown(end, end.size() * 12 + 1);
        if (tail.size() > kTailChars)
            tail.erase(0, tail.size() - kTailChars);
    }
    head.resize(std::min(head.size(), kHeadChars));
    return EncodeUtf8(head) + EncodeUtf8(std::u32string(1, kEllipsis)) + EncodeUtf8(tail);
}

std::optional<PixelBox> LinkTarget::Place(int area_width, int area_height, int width, int height,
                                          std::optional<std::pair<int, int>> pointer,
                                          std::span<const PixelBox> avoid) {
    width = std::min(width, area_width);
    if (width <= 0 || height <= 0 || height > area_height)
        return std::nullopt;
    // In an area of 800 x 600, a line of 300 x 20 sits at y 580 and tries x 0, then x 500.
    const int y = area_height - height;
    for (const int x : {0, area_width - width}) {
        const PixelBox box{x, y, width, height};
        if (pointer && box.Contains(pointer->first, pointer->second))
            continue;
        if (std::any_of(avoid.begin(), avoid.end(),
                        [&](const PixelBox& a) { return box.Overlaps(a); }))
            continue;
        return box;
    }
    return std::nullopt;
}

} // namespace vellumo::gtk

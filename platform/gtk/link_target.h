#pragma once
// The line over the bottom of the page that says where the link under the pointer leads:
// what it says, and where it goes. Plain rules, without the toolkit; page_link_target
// wires them to the engine. The address comes from the page and is untrusted: whatever it
// holds, the line shows only printable text of bounded length.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vellumo::gtk {

struct PixelBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
    bool Overlaps(const PixelBox& o) const {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

class LinkTarget {
public:
    // At most the first kHeadChars and the last kTailChars characters of a text show,
    // with an ellipsis between; the line elides further to its width.
    static constexpr std::size_t kHeadChars = 160;
    static constexpr std::size_t kTailChars = 80;

    // The pointer is over a link to uri, or over none (empty uri). True when what the
    // line shows changes.
    bool PointAt(std::string_view uri);
    // The pointer left the page, or the page goes: the line shows nothing. True when it
    // showed something.
    bool Clear();
    // What the line shows; empty when it is hidden.
    const std::string& text() const { return text_; }

    // What the line says of a link to uri: the book's page name (and the part of it, after
    // "#") for an address in the book, else the address as it is (a web address in full,
    // a mailto: address with its query); made Printable.
    static std::string Describe(std::string_view uri);
    // text as it may be shown: each byte that is not UTF-8, and each character that is
    // invisible or moves other text (controls, line and paragraph separators, bidirectional
    // overrides, embeddings, isolates and marks, zero-width and other format characters),
    // as percent escapes of its bytes; a text longer than the line shows is cut in the
    // middle. Reads no more than a few hundred bytes of either end of a huge text.
    static std::string Printable(std::string_view text);
    // Where a line of width x height goes in the page's place of area_width x
    // area_height: at its bottom-left corner, else at its bottom-right when the pointer or
    // one of avoid (the bars over the page) is in the way; nowhere when both are, or when
    // the place is too small. The width is cut to the place's.
    static std::optional<PixelBox> Place(int area_width, int area_height, int width, int height,
                                         std::optional<std::pair<int, int>> pointer,
                                         std::span<const PixelBox> avoid);

private:
    std::string uri_;
    std::string text_;
};

} // namespace vellumo::gtk

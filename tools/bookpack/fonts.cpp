#include "tools/bookpack/fonts.h"

#include <array>

#include "platform/base/utf8.h"

namespace vellumo::bookpack {
namespace {

enum Package : unsigned { kCjk = 1, kCore = 2, kEmoji = 4 };

struct Range {
    char32_t first, last;
    Package package;
};

// By Unicode block; what falls outside needs no package.
constexpr std::array<Range, 24> kRanges{{
    {0x0530, 0x10FF, kCore}, // Armenian, Hebrew, Arabic, Syriac, Thaana, Indic, Thai, Lao, Tibetan,
                             // Myanmar, Georgian
    {0x1100, 0x11FF, kCjk},  // Hangul Jamo
    {0x1200, 0x1CFF, kCore}, // Ethiopic, Cherokee, Canadian syllabics, Ogham, Runic, Khmer,
                             // Mongolian, ...
    {0x2D30, 0x2DDF, kCore}, // Tifinagh, Ethiopic extended
    {0x2E80, 0x2FDF, kCjk},  // CJK radicals, Kangxi radicals
    {0x3000, 0x33FF, kCjk},  // CJK punctuation, Hiragana, Katakana, Bopomofo, Hangul, enclosed,
                             // compatibility
    {0x3400, 0x4DBF, kCjk},  // CJK extension A
    {0x4E00, 0x9FFF, kCjk},  // CJK unified ideographs
    {0xA000, 0xA63F, kCore}, // Yi, Lisu, Vai
    {0xA800, 0xA95F, kCore}, // Syloti Nagri, Phags-pa, Saurashtra, Kayah Li, ...
    {0xA960, 0xA97F, kCjk},  // Hangul Jamo extended A
    {0xA980, 0xABFF, kCore}, // Javanese, Myanmar extended, Cham, Tai Viet, Meetei Mayek, ...
    {0xAC00, 0xD7FF, kCjk},  // Hangul syllables, Jamo extended B
    {0xF900, 0xFAFF, kCjk},  // CJK compatibility ideographs
    {0xFB1D, 0xFDFF, kCore}, // Hebrew and Arabic presentation forms
    {0xFE30, 0xFE4F, kCjk},  // CJK compatibility forms
    {0xFE70, 0xFEFF, kCore}, // Arabic presentation forms B
    {0xFF00, 0xFFEF, kCjk},  // halfwidth and fullwidth forms
    {0x10000, 0x1EFFF, kCore}, // historic scripts, Adlam, musical and mathematical symbols
    {0x1F300, 0x1F5FF, kEmoji},
    {0x1F600, 0x1F6FF, kEmoji},
    {0x1F900, 0x1FAFF, kEmoji},
    {0x20000, 0x2FFFF, kCjk}, // CJK extensions B to F, compatibility supplement
    {0x30000, 0x3FFFF, kCjk}, // CJK extensions G and H
}};

unsigned PackageOf(char32_t c) {
    if (c < 0x0530) {
        return 0; // Latin, Greek, Cyrillic and their signs, at the top of every font list
    }
    for (const Range& r : kRanges) {
        if (c >= r.first && c <= r.last) {
            return r.package;
        }
    }
    return 0;
}

} // namespace

void FontNeeds::add(std::string_view utf8) {
    unsigned seen = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[at]);
        if (c < 0x80) {
            ++at; // most of any text: no decoding
            continue;
        }
        const Utf8Char u = DecodeUtf8Char(utf8, at);
        at += u.length > 0 ? u.length : 1;
        seen |= PackageOf(u.code_point);
        if (seen == (kCjk | kCore | kEmoji)) {
            break;
        }
    }
    needed_.fetch_or(seen, std::memory_order_relaxed);
}

std::vector<std::string> FontNeeds::packages() const {
    const unsigned needed = needed_.load(std::memory_order_relaxed);
    std::vector<std::string> out;
    if (needed & kCjk) {
        out.emplace_back("fonts-noto-cjk");
    }
    if (needed & kCore) {
        out.emplace_back("fonts-noto-core");
    }
    if (needed & kEmoji) {
        out.emplace_back("fonts-noto-color-emoji");
    }
    return out;
}

} // namespace vellumo::bookpack

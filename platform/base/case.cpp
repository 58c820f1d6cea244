/*
 * Maps letter case one code point at a time from hand-written ranges, and runs UTF-8 strings
 * through those maps. MapUtf8 is the shared path: it decodes a character, applies the map it was
 * given and encodes the result, so upper-casing and the key differ only in that map. Equality is
 * equality of keys, and nothing is kept between calls. Both simple maps work in blocks of code
 * points, singling out irregular letters before the block's range rules, and that order matters
 * where a range would also catch them.
 */
#include "platform/base/case.h"

#include "platform/base/utf8.h"

namespace vellumo {
namespace {

bool In(char32_t c, char32_t first, char32_t last) {
    return c >= first && c <= last;
}

// In a run of alternating capital/small pairs, the capital sits on `upper_parity`.
char32_t PairUpper(char32_t c, unsigned upper_parity) {
    // c must lie in a run that starts on a capital and ends on a small letter, or the step leaves
    // the run. With parity 0, 0x101 is odd and gives 0x100; with parity 1, 0x13A is even and gives
    // 0x139.
    return (c & 1U) == upper_parity ? c : c - 1;
}
char32_t PairLower(char32_t c, unsigned upper_parity) {
    return (c & 1U) == upper_parity ? c + 1 : c;
}

// Maps each character; each byte the decoder finds invalid is copied as it is.
template <typename Map> std::string MapUtf8(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // Without the cast a byte above 0x7F is negative where char is signed, and would pass the
        // ASCII test.
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            // Names are mostly ASCII; their case maps stay ASCII.
            out += static_cast<char>(map(b));
            ++i;
            continue;
        }
        const Utf8Char c = DecodeUtf8Char(text, i);
        if (c.valid) {
            AppendUtf8(out, map(c.code_point));
        } else {
            // An invalid byte has length 1, so just this byte is copied; encoding c.code_point
            // would write U+FFFD instead.
            out += text[i];
        }
        i += c.length;
    }
    return out;
}

} // namespace

char32_t SimpleUpper(char32_t c) {
    if (c < 0x80) {
        return In(c, 'a', 'z') ? c - 0x20 : c;
    }
    if (c < 0x100) {
        if (c == 0xB5) {
            return 0x39C;
        }
        if (c == 0xFF) {
            return 0x178;
        }
        // 0xF7 is the division sign, in the middle of the letters. 0xDF has no mapping here and
        // stays outside the range.
        return In(c, 0xE0, 0xFE) && c != 0xF7 ? c - 0x20 : c;
    }
    if (c < 0x180) {
        if (c == 0x131) {
            return 'I';
        }
        if (c == 0x17F) {
            return 'S';
        }
        // The parity flips at each letter that has no neighbour to pair with: 0x138 moves the
        // capitals to odd values, 0x149 back to even, 0x178 to odd again.
        if (In(c, 0x100, 0x12F) || In(c, 0x132, 0x137) || In(c, 0x14A, 0x177)) {
            return PairUpper(c, 0);
        }
        if (In(c, 0x139, 0x148) || In(c, 0x179, 0x17E)) {
            return PairUpper(c, 1);
        }
        return c;
    }
    if (c < 0x250) {
        // Four groups here have three forms, capital, title case and small, so a parity rule
        // cannot serve them.
        switch (c) {
        case 0x1C5:
        case 0x1C6:
            return 0x1C4;
        case 0x1C8:
        case 0x1C9:
            return 0x1C7;
        case 0x1CB:
        case 0x1CC:
            return 0x1CA;
        case 0x1F2:
        case 0x1F3:
            return 0x1F1;
        case 0x1F5:
            return 0x1F4;
        case 0x1DD:
            return 0x18E;
        case 0x195:
            return 0x1F6;
        case 0x1BF:
            return 0x1F7;
        case 0x19E:
            return 0x220;
        default:
            break;
        }
        if (In(c, 0x1CD, 0x1DC)) {
            return PairUpper(c, 1);
        }
        // 0x1DD ends the odd run above, so capitals are even from here. 0x220 and 0x221 are left
        // out because 0x220 pairs with 0x19E.
        if (In(c, 0x1DE, 0x1EF) || In(c, 0x1F8, 0x21F) || In(c, 0x222, 0x233) ||
            In(c, 0x246, 0x24F)) {
            return PairUpper(c, 0);
        }
        return c;
    }
    if (In(c, 0x370, 0x3FF)) {
        switch (c) {
        case 0x371:
        case 0x373:
        case 0x377:
            return c - 1;
        case 0x3AC:
            return 0x386;
        case 0x3C2:
            return 0x3A3;
        case 0x3CC:
            return 0x38C;
        case 0x3D0:
            return 0x392;
        case 0x3D1:
            return 0x398;
        case 0x3D5:
            return 0x3A6;
        case 0x3D6:
            return 0x3A0;
        case 0x3D7:
            return 0x3CF;
        case 0x3F0:
            return 0x39A;
        case 0x3F1:
            return 0x3A1;
        case 0x3F2:
            return 0x3F9;
        case 0x3F3:
            return 0x37F;
        case 0x3F5:
            return 0x395;
        case 0x3F8:
            return 0x3F7;
        case 0x3FB:
            return 0x3FA;
        default:
            break;
        }
        if (In(c, 0x37B, 0x37D)) {
            return c + 0x82;
        }
        if (In(c, 0x3AD, 0x3AF)) {
            return c - 0x25;
        }
        // 0x3C2, the final sigma, must be caught by the switch first: this offset would send it to
        // 0x3A2, which is no letter.
        if (In(c, 0x3B1, 0x3CB)) {
            return c - 0x20;
        }
        if (In(c, 0x3CD, 0x3CE)) {
            return c - 0x3F;
        }
        if (In(c, 0x3D8, 0x3EF)) {
            return PairUpper(c, 0);
        }
        return c;
    }
    if (In(c, 0x400, 0x52F)) {
        if (In(c, 0x430, 0x44F)) {
            return c - 0x20;
        }
        if (In(c, 0x450, 0x45F)) {
            return c - 0x50;
        }
        // 0x4C0 and 0x4CF pair across the odd run between them, so neither fits a parity rule.
        if (c == 0x4CF) {
            return 0x4C0;
        }
        if (In(c, 0x460, 0x481) || In(c, 0x48A, 0x4BF) || In(c, 0x4D0, 0x52F)) {
            return PairUpper(c, 0);
        }
        if (In(c, 0x4C1, 0x4CE)) {
            return PairUpper(c, 1);
        }
        return c;
    }
    if (In(c, 0x561, 0x586)) {
        return c - 0x30;
    }
    if (In(c, 0x1E00, 0x1EFF)) {
        if (c == 0x1E9B) {
            return 0x1E60;
        }
        if (In(c, 0x1E00, 0x1E95) || In(c, 0x1EA0, 0x1EFF)) {
            return PairUpper(c, 0);
        }
        return c;
    }
    if (In(c, 0xFF41, 0xFF5A)) {
        return c - 0x20;
    }
    return c;
}

// Not the exact inverse of SimpleUpper: where several small letters share a capital, one of them
// is chosen, so 0x3A3 gives 0x3C3 and not the final 0x3C2. It also maps signs that SimpleUpper
// leaves alone, such as the kelvin sign.
char32_t SimpleLower(char32_t c) {
    if (c < 0x80) {
        return In(c, 'A', 'Z') ? c + 0x20 : c;
    }
    if (c < 0x100) {
        return In(c, 0xC0, 0xDE) && c != 0xD7 ? c + 0x20 : c;
    }
    if (c < 0x180) {
        if (c == 0x130) {
            return 'i';
        }
        if (c == 0x178) {
            return 0xFF;
        }
        if (In(c, 0x100, 0x12F) || In(c, 0x132, 0x137) || In(c, 0x14A, 0x177)) {
            return PairLower(c, 0);
        }
        if (In(c, 0x139, 0x148) || In(c, 0x179, 0x17E)) {
            return PairLower(c, 1);
        }
        return c;
    }
    if (c < 0x250) {
        switch (c) {
        case 0x1C4:
        case 0x1C5:
            return 0x1C6;
        case 0x1C7:
        case 0x1C8:
            return 0x1C9;
        case 0x1CA:
        case 0x1CB:
            return 0x1CC;
        case 0x1F1:
        case 0x1F2:
            return 0x1F3;
        case 0x1F4:
            return 0x1F5;
        case 0x18E:
            return 0x1DD;
        case 0x1F6:
            return 0x195;
        case 0x1F7:
            return 0x1BF;
        case 0x220:
            return 0x19E;
        default:
            break;
        }
        if (In(c, 0x1CD, 0x1DC)) {
            return PairLower(c, 1);
        }
        if (In(c, 0x1DE, 0x1EF) || In(c, 0x1F8, 0x21F) || In(c, 0x222, 0x233) ||
            In(c, 0x246, 0x24F)) {
            return PairLower(c, 0);
        }
        return c;
    }
    if (In(c, 0x370, 0x3FF)) {
        switch (c) {
        case 0x370:
        case 0x372:
        case 0x376:
            return c + 1;
        case 0x37F:
            return 0x3F3;
        case 0x386:
            return 0x3AC;
        case 0x38C:
            return 0x3CC;
        case 0x3CF:
            return 0x3D7;
        case 0x3F4:
            return 0x3B8;
        case 0x3F7:
            return 0x3F8;
        case 0x3F9:
            return 0x3F2;
        case 0x3FA:
            return 0x3FB;
        default:
            break;
        }
        if (In(c, 0x388, 0x38A)) {
            return c + 0x25;
        }
        if (In(c, 0x38E, 0x38F)) {
            return c + 0x3F;
        }
        // 0x3A2 is left out: it is unassigned, and adding 0x20 would turn it into the final sigma.
        if (In(c, 0x391, 0x3A1) || In(c, 0x3A3, 0x3AB)) {
            return c + 0x20;
        }
        if (In(c, 0x3D8, 0x3EF)) {
            return PairLower(c, 0);
        }
        if (In(c, 0x3FD, 0x3FF)) {
            return c - 0x82;
        }
        return c;
    }
    if (In(c, 0x400, 0x52F)) {
        if (In(c, 0x400, 0x40F)) {
            return c + 0x50;
        }
        if (In(c, 0x410, 0x42F)) {
            return c + 0x20;
        }
        if (c == 0x4C0) {
            return 0x4CF;
        }
        if (In(c, 0x460, 0x481) || In(c, 0x48A, 0x4BF) || In(c, 0x4D0, 0x52F)) {
            return PairLower(c, 0);
        }
        if (In(c, 0x4C1, 0x4CE)) {
            return PairLower(c, 1);
        }
        return c;
    }
    if (In(c, 0x531, 0x556)) {
        return c + 0x30;
    }
    if (In(c, 0x1E00, 0x1EFF)) {
        // One way only: SimpleUpper leaves 0xDF as it is, so both forms reach the key 0xDF.
        if (c == 0x1E9E) {
            return 0xDF;
        }
        if (In(c, 0x1E00, 0x1E95) || In(c, 0x1EA0, 0x1EFF)) {
            return PairLower(c, 0);
        }
        return c;
    }
    switch (c) {
    case 0x2126: // ohm sign
        return 0x3C9;
    case 0x212A: // kelvin sign
        return 'k';
    case 0x212B: // angstrom sign
        return 0xE5;
    default:
        break;
    }
    if (In(c, 0xFF21, 0xFF3A)) {
        return c + 0x20;
    }
    return c;
}

std::string UpperCaseUtf8(std::string_view text) {
    return MapUtf8(text, SimpleUpper);
}

std::string CaseKey(std::string_view text) {
    // Upper first merges small variants, lower then merges capital ones: 0xB5 goes to 0x39C and on
    // to 0x3BC, the key of Greek mu, while the kelvin sign passes the first step unchanged and
    // becomes k in the second. Either step alone would keep some of these apart.
    return MapUtf8(text, [](char32_t c) { return SimpleLower(SimpleUpper(c)); });
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return CaseKey(a) == CaseKey(b);
}

} // namespace vellumo

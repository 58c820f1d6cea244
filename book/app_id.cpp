/*
 * Builds a book's application ids from its title and a hash of its package, and checks ids against
 * the naming rules. The current and the legacy id share the prefix and the slug and differ in the
 * hash that ends them, so a change to the slug changes both, and the legacy id would no longer
 * match what was installed under it.
 */
#include "book/app_id.h"

#include <algorithm>

#include "platform/base/ascii.h"
#include "platform/base/utf8.h"

namespace vellumo {
namespace {

constexpr std::size_t kMaxSlug = 48;

// The ASCII spelling of a Latin-1 letter (U+00C0 to U+00FF) or of U+0152/U+0153 (OE),
// lower-cased; empty for a character that is not a letter.
std::string_view LatinBase(char32_t c) {
    // U+00C0 to U+00FF, one entry each; "" for the multiplication and division signs.
    static constexpr std::string_view kLatin1[64] = {
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
        "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
        "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};
    if (c >= 0xC0 && c <= 0xFF) {
        return kLatin1[c - 0xC0];
    }
    if (c == 0x152 || c == 0x153) {
        return "oe";
    }
    return {};
}

// Letters and digits go through put, while other characters just set gap. The hyphen is written
// when the next letter arrives, so a run gives one hyphen: "War & Peace" becomes "war-peace".
std::string Slug(std::string_view title) {
    std::string slug;
    bool gap = false;
    const auto put = [&](std::string_view letters) {
        if (gap && !slug.empty()) {
            slug += '-';
        }
        gap = false;
        slug += letters;
    };
    for (std::size_t at = 0; at < title.size() && slug.size() < kMaxSlug;) {
        const Utf8Char u = DecodeUtf8Char(title, at);
        at += u.length;
        const char32_t c = u.code_point;
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            put(std::string(1, static_cast<char>(c)));
        } else if (c >= 'A' && c <= 'Z') {
            put(std::string(1, AsciiLower(static_cast<char>(c))));
        } else if (const std::string_view base = LatinBase(c); !base.empty()) {
            put(base);
        } else {
            gap = true;
        }
    }
    // The loop tests the length before each character, so the last one can overshoot: 47
    // characters, a hyphen and "ae" make 50.
    if (slug.size() > kMaxSlug) {
        slug.resize(kMaxSlug);
    }
    // The cut can fall right after a hyphen: 47 letters, a hyphen and one more letter make 49, and
    // cutting to 48 leaves the hyphen last.
    while (!slug.empty() && slug.back() == '-') {
        slug.pop_back();
    }
    if (slug.empty()) {
        slug = "book";
    } else if (slug.front() >= '0' && slug.front() <= '9') {
        // The slug opens the id's last element, which IsValidApplicationId rejects when it starts
        // with a digit.
        slug = "book-" + slug;
    }
    return slug;
}

} // namespace

std::string BookApplicationId(std::string_view title, const Sha256Digest& package_digest) {
    return std::string(kBookIdPrefix) + Slug(title) + "-" +
           HexDigest(package_digest).substr(0, kBookIdHashDigits);
}

std::string LegacyBookApplicationId(std::string_view title, Bytes index_records, Bytes index_keys) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const Bytes part : {index_records, index_keys}) {
        for (const std::uint8_t b : part) {
            h = (h ^ b) * 0x100000001b3ULL;
        }
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id = std::string(kBookIdPrefix) + Slug(title) + "-";
    // Shifts from 60 down to 32 in steps of 4 give eight digits: the upper half of h, highest
    // digit first.
    for (int shift = 60; shift >= 32; shift -= 4) {
        id += kHex[(h >> shift) & 0xF];
    }
    return id;
}

bool IsValidApplicationId(std::string_view id) {
    if (id.empty() || id.size() > 255) {
        return false;
    }
    std::size_t elements = 0;
    std::size_t start = 0;
    while (true) {
        // With no further dot, find gives npos and min turns it into the id's length, which marks
        // the last element. A trailing dot leaves an empty element after it, so "a.b." fails.
        const std::size_t end = std::min(id.find('.', start), id.size());
        const std::string_view e = id.substr(start, end - start);
        if (e.empty() || (e.front() >= '0' && e.front() <= '9')) {
            return false;
        }
        for (const char c : e) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '_' || c == '-';
            if (!ok) {
                return false;
            }
        }
        ++elements;
        if (end == id.size()) {
            break;
        }
        start = end + 1;
    }
    return elements >= 2;
}

} // namespace vellumo

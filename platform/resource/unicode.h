#pragma once
// Text conversions at the package boundary: resource names are UTF-16LE on disk and
// UTF-8 inside the program, and text names compare without regard to letter case.
// The case tables are our own (no ICU): ASCII, Latin-1, Latin Extended-A, the regular
// runs of Latin Extended-B, Greek, Cyrillic, Armenian, Latin Extended Additional and
// the full-width Latin letters.

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/utf8.h"

namespace vellumo {

// Simple (one code point to one code point) upper- and lower-case mappings; a code
// point without a mapping maps to itself.
char32_t SimpleUpper(char32_t c);
char32_t SimpleLower(char32_t c);

// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// nullopt when the bytes are not well-formed UTF-8 (overlong forms, surrogates and
// code points above U+10FFFF included).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// Every letter upper-cased; bytes that are not well-formed UTF-8 are kept as they are.
std::string UpperCaseUtf8(std::string_view text);
// A key under which texts that differ only in letter case are equal. Built as
// lower(upper(c)), so a name and its upper-cased form always share one key, and
// sigma's three forms, long s and s, dotless i and I fall together.
std::string CaseKey(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

} // namespace vellumo

#pragma once
// Letter case of UTF-8 text, for names that compare without regard to it (resource
// names, book file names). The case tables are our own (no ICU): ASCII, Latin-1, Latin
// Extended-A, the regular runs of Latin Extended-B, Greek, Cyrillic, Armenian, Latin
// Extended Additional and the full-width Latin letters.

#include <string>
#include <string_view>

namespace vellumo {

// Simple (one code point to one code point) upper- and lower-case mappings; a code
// point without a mapping maps to itself.
char32_t SimpleUpper(char32_t c);
char32_t SimpleLower(char32_t c);

// Every letter upper-cased. Each byte the decoder finds invalid is copied as it is, not
// replaced by U+FFFD, so a name that is not UTF-8 keeps its bytes (CaseKey alike).
std::string UpperCaseUtf8(std::string_view text);
// A key under which texts that differ only in letter case are equal. Built as
// lower(upper(c)), so a name and its upper-cased form always share one key, and
// sigma's three forms, long s and s, dotless i and I fall together.
std::string CaseKey(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

} // namespace vellumo

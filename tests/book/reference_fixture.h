#pragma once
// References as a page writes them, the address the engine asks the reader's res: handler
// for when a page at kPageAddress holds each (recorded from WebKitGTK 2.4x, through an
// <img> for each and `new URL(reference, document.baseURI)`), and the book file the
// reader serves for it from kBookFiles ("" for none). The author checks must reach
// exactly that file (tests/book/reference_agreement_test.cpp, tests/bookpack/check_test.cpp).
// No address: the engine asks the handler nothing (another scheme, or no address at all).
// A book file is at most 255 bytes long (a file name on the author's disk); bookpack
// packs no file whose name starts with ".".

#include <optional>
#include <string>
#include <vector>

namespace vellumo::testing {

inline const std::string kPageFolder = "res:///opt/my%20books\\Book.exe/";
inline const std::string kPageAddress = kPageFolder + "index.htm";
inline const std::string kLongName = std::string(250, 'L') + ".GIF";
inline const std::string kVeryLong = std::string(5000, 'v') + ".gif";

// The book's files; each one's bytes are its name.
inline const std::vector<std::string> kBookFiles = {
    "INDEX.HTM", "B.GIF", "B.HTM",    "A",          "A%ZZ.GIF",        "CUT%4",
    "CUT%",      "HOST",  "100%.HTM", "SP ACE.GIF", "CAF\xC3\x89.GIF", "\xEF\xBF\xBD.GIF",
    kLongName};

struct ReferenceCase {
    std::string written; // the attribute's value, entities decoded
    std::optional<std::string> address;
    std::string serves;
    bool leaves_book = false; // another scheme, which no check or handler is about
};

inline const std::vector<ReferenceCase> kReferenceCases = {
    {"b.gif", kPageFolder + "b.gif", "B.GIF"},
    {"B.GIF", kPageFolder + "B.GIF", "B.GIF"},
    {"../b.gif", "res:///opt/b.gif", "B.GIF"},
    {"../../../../../b.gif", "res:///b.gif", "B.GIF"},
    {"./b.gif", kPageFolder + "b.gif", "B.GIF"},
    {"sub/b.gif", kPageFolder + "sub/b.gif", "B.GIF"},
    {"sub/deeper/B.gif", kPageFolder + "sub/deeper/B.gif", "B.GIF"},
    {"sub%2Fb.gif", kPageFolder + "sub%2Fb.gif", ""},
    {"sub%2fb.gif", kPageFolder + "sub%2fb.gif", ""},
    {"%62.gif", kPageFolder + "%62.gif", "B.GIF"},
    {"b%00.gif", kPageFolder + "b%00.gif", ""},
    {"a%zz.gif", kPageFolder + "a%zz.gif", ""},
    {"a%25zz.gif", kPageFolder + "a%25zz.gif", "A%ZZ.GIF"},
    {"cut%4", kPageFolder + "cut%4", ""},
    {"cut%", kPageFolder + "cut%", ""},
    {"100%25.htm", kPageFolder + "100%25.htm", "100%.HTM"},
    {"b.gif?x=1/2#y/z", kPageFolder + "b.gif?x=1/2#y/z", "B.GIF"},
    {"b.htm#top", kPageFolder + "b.htm#top", "B.HTM"},
    {"a#b.gif", kPageFolder + "a#b.gif", "A"},
    {"?q", kPageFolder + "index.htm?q", "INDEX.HTM"},
    {"#frag", kPageFolder + "index.htm#frag", "INDEX.HTM"},
    {"", kPageFolder + "index.htm", "INDEX.HTM"},
    {"   ", kPageFolder + "index.htm", "INDEX.HTM"},
    {"/b.gif", "res:///b.gif", "B.GIF"},
    {"/sub/b.gif", "res:///sub/b.gif", "B.GIF"},
    {"//host/b.gif", "res://host/b.gif", "B.GIF"},
    {"///b.gif", "res:///b.gif", "B.GIF"},
    {"//host", "res://host", "HOST"},
    {"\\b.gif", "res:///b.gif", "B.GIF"},
    {"sub\\b.gif", kPageFolder + "sub\\b.gif", ""},
    {"..\\b.gif", "res:///opt/b.gif", "B.GIF"},
    {".\\b.gif", kPageFolder + "b.gif", "B.GIF"},
    {"%5Cb.gif", kPageFolder + "%5Cb.gif", ""},
    {"..%5Cb.gif", kPageFolder + "..%5Cb.gif", ""},
    {"sub\\..\\b.gif", kPageFolder + "sub\\..\\b.gif", ""},
    {"\\\\host\\b.gif", std::nullopt, ""},
    {"%2e%2e/b.gif", "res:///opt/b.gif", "B.GIF"},
    {".%2E/b.gif", "res:///opt/b.gif", "B.GIF"},
    {"x/..", kPageFolder, ""},
    {"x/%2e%2e", kPageFolder, ""},
    {"sub/", kPageFolder + "sub/", ""},
    {"..", "res:///opt/", ""},
    {".", kPageFolder, ""},
    {"...", kPageFolder + "...", ""},
    {"file:///b.gif", std::nullopt, ""},
    {"FILE:b.gif", std::nullopt, ""},
    {"http://example.org/b.gif", std::nullopt, "", true},
    {"mailto:me@example.org", std::nullopt, "", true},
    {"javascript:void(0)", std::nullopt, "", true},
    {"C:\\b.gif", std::nullopt, ""},
    {"c:/b.gif", std::nullopt, ""},
    {"C|/b.gif", kPageFolder + "C|/b.gif", "B.GIF"},
    {"RES:///x/b.gif", "res:///x/b.gif", "B.GIF"},
    {"res:b.gif", "res:b.gif", ""},
    {"res://host/sub/../b.gif", "res://host/b.gif", "B.GIF"},
    {" b.gif ", kPageFolder + "b.gif", "B.GIF"},
    {"b\t.gif", kPageFolder + "b.gif", "B.GIF"},
    {"b\n.gif", kPageFolder + "b.gif", "B.GIF"},
    {"sp ace.gif", kPageFolder + "sp%20ace.gif", "SP ACE.GIF"},
    {"café.gif", kPageFolder + "caf%C3%A9.gif", "CAFÉ.GIF"},
    {"\xE9.gif", kPageFolder + "%EF%BF%BD.gif", "\xEF\xBF\xBD.GIF"}, // not UTF-8: U+FFFD
    {kLongName, kPageFolder + kLongName, kLongName},
    {kVeryLong, kPageFolder + kVeryLong, ""},
    {"x:y", std::nullopt, "", true},
};

// A reference as an attribute value: "&", quotes, tabs and line breaks as entities.
inline std::string InAttribute(const std::string& value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace vellumo::testing

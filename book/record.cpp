#include "book/record.h"

#include <algorithm>
#include <array>

#include <charconv>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/error.h"

namespace vellumo {
namespace {

constexpr std::size_t kFieldCount = 27;

// Code points of bytes 0x80 to 0x9F; the five bytes the code page leaves undefined
// keep their own value, as Windows decodes them.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Signed decimal only: an optional "-" and digits, nothing before or after, within
// the range of a 32-bit integer. Whose bits are the OLE colour.
std::uint32_t ParseColour(const std::string& text, std::uint32_t fallback) {
    std::int32_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, value, 10);
    if (ec != std::errc{} || end != last || text.empty()) {
        return fallback;
    }
    return static_cast<std::uint32_t>(value);
}

// The record's fields as authors count them, from 1.
constexpr std::array<const char*, kRecordFieldCount> kFieldNames{
    "title",
    "author",
    "home page",
    "compile date",
    "e-mail address",
    "web site",
    "copyright line 1",
    "copyright line 2",
    "copyright line 3",
    "Back caption",
    "Forward caption",
    "Reload caption",
    "Home caption",
    "Stop caption",
    "Find caption",
    "Print caption",
    "About caption",
    "toolbar background colour",
    "toolbar text colour",
    "Back flag",
    "Forward flag",
    "Reload flag",
    "Home flag",
    "Stop flag",
    "Find flag",
    "Print flag",
    "About flag",
};

} // namespace

std::string RecordFieldLabel(std::size_t number) {
    if (number < 1 || number > kFieldNames.size()) {
        return "field " + std::to_string(number);
    }
    return "field " + std::to_string(number) + " (" + kFieldNames[number - 1] + ")";
}

std::string DecodeWindows1252(Bytes bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const std::uint8_t b : bytes) {
        if (b >= 0x80 && b <= 0x9F) {
            AppendUtf8(out, kHighControls[b - 0x80]);
        } else {
            AppendUtf8(out, b);
        }
    }
    return out;
}

bool BookRecord::IsButtonHidden(int index) const {
    if (index < 0 || index >= static_cast<int>(ButtonFlags.size())) {
        return false;
    }
    return ButtonFlags[static_cast<std::size_t>(index)] == "false";
}

bool IsUtf8Record(Bytes record) {
    return record.size() >= kUtf8ByteOrderMark.size() &&
           std::equal(kUtf8ByteOrderMark.begin(), kUtf8ByteOrderMark.end(), record.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool LooksLikeUtf8(Bytes record) {
    const std::string_view text(reinterpret_cast<const char*>(record.data()), record.size());
    return !IsUtf8Record(record) && IsValidUtf8(text) &&
           std::any_of(record.begin(), record.end(), [](std::uint8_t b) { return b >= 0x80; });
}

std::optional<std::vector<std::uint8_t>>
RecordEntryFromFile(Bytes file, std::optional<RecordEncoding> encoding, std::string& problem) {
    std::vector<std::uint8_t> bytes(file.begin(), file.end());
    if (!bytes.empty() && bytes.back() == '\n') {
        bytes.pop_back();
        if (!bytes.empty() && bytes.back() == '\r') {
            bytes.pop_back();
        }
    }
    const bool marked = IsUtf8Record(bytes);
    if (marked && encoding == RecordEncoding::Windows1252) {
        problem = "it starts with a UTF-8 byte-order mark, but --record-encoding is windows-1252";
        return std::nullopt;
    }
    if (marked || encoding == RecordEncoding::Utf8) {
        const std::size_t from = marked ? kUtf8ByteOrderMark.size() : 0;
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + from,
                                    bytes.size() - from);
        if (!IsValidUtf8(text)) {
            problem = "it is not UTF-8 text, which " +
                      std::string(marked ? "its byte-order mark" : "--record-encoding utf-8") +
                      " says it is";
            return std::nullopt;
        }
        if (!marked) {
            bytes.insert(bytes.begin(), kUtf8ByteOrderMark.begin(), kUtf8ByteOrderMark.end());
        }
    }
    return bytes;
}

BookRecord ParseBookRecord(Bytes record) {
    const std::string text =
        IsUtf8Record(record)
            ? MakeValidUtf8(
                  std::string_view(reinterpret_cast<const char*>(record.data()), record.size())
                      .substr(kUtf8ByteOrderMark.size()))
            : DecodeWindows1252(record);
    std::vector<std::string> fields;
    fields.reserve(kFieldCount);
    std::size_t start = 0;
    while (fields.size() < kFieldCount) {
        const std::size_t cut = text.find(';', start);
        if (cut == std::string::npos) {
            fields.push_back(text.substr(start));
            break;
        }
        fields.push_back(text.substr(start, cut - start));
        start = cut + 1;
    }
    // A short record: the fields it lacks are empty texts.
    fields.resize(kFieldCount);

    BookRecord r;
    r.Title = fields[0];
    r.Author = fields[1];
    r.HomePage = fields[2];
    r.CompileDate = fields[3];
    r.Email = fields[4];
    r.WebSite = fields[5];
    for (std::size_t i = 0; i < r.CopyrightLines.size(); ++i) {
        r.CopyrightLines[i] = fields[6 + i];
    }
    for (std::size_t i = 0; i < r.ButtonCaptions.size(); ++i) {
        r.ButtonCaptions[i] = fields[9 + i];
    }
    r.ToolbarBackColor = ParseColour(fields[17], kDefaultToolbarBackColor);
    r.ToolbarForeColor = ParseColour(fields[18], kDefaultToolbarForeColor);
    for (std::size_t i = 0; i < r.ButtonFlags.size(); ++i) {
        r.ButtonFlags[i] = fields[19 + i];
    }
    return r;
}

BookRecord LoadBookRecord(const ResourcePackage& package) {
    const ResEntry* entry =
        package.find(ResId::text(std::string(kResRecordType)), ResId::number(kResRecordName));
    if (entry == nullptr) {
        throw Error(ErrorCode::BadPackage, "the book package holds no book record");
    }
    return ParseBookRecord(entry->data);
}

} // namespace vellumo

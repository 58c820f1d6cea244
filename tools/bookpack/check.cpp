#include "tools/bookpack/check.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <set>
#include <tuple>

#include "book/entry_type.h"
#include "book/record.h"
#include "book/reference.h"
#include "platform/base/bytes.h"
#include "platform/base/case.h"
#include "platform/base/utf8.h"
#include "platform/resource/package.h"
#include "platform/resource/res_writer.h"
#include "search/page_refs.h"
#include "search/page_text.h"
#include "tools/bookpack/input.h"

namespace vellumo::bookpack {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRecordFields = 27;
constexpr int kLogoWidth = 154, kLogoHeight = 53;
constexpr std::size_t kLargestShown = 10;

constexpr std::array<const char*, 8> kButtons{"Back", "Forward", "Reload", "Home",
                                              "Stop", "Find",    "Print",  "About"};

bool IsStyleSheet(const std::string& name) {
    return MimeTypeForName(name) == "text/css";
}

struct Reference {
    std::size_t from; // index of the file that makes it
    int line, column;
    std::string written;
};

void JsonString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : MakeValidUtf8(text)) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace

std::string SeverityName(Severity s) {
    switch (s) {
    case Severity::Error:
        return "error";
    case Severity::Warning:
        return "warning";
    case Severity::Note:
        return "note";
    }
    return "note";
}

std::string FormatFinding(const Finding& f) {
    return MakeValidUtf8(f.path) + ":" + std::to_string(f.line) + ": " + SeverityName(f.severity) +
           ": " + MakeValidUtf8(f.message) + " [" + f.code + "]";
}

std::string FindingsJson(const std::vector<Finding>& findings) {
    std::string out = "[";
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const Finding& f = findings[i];
        out += i == 0 ? "\n  {" : ",\n  {";
        out += "\"path\": ";
        JsonString(out, f.path);
        out +=
            ", \"line\": " + std::to_string(f.line) + ", \"column\": " + std::to_string(f.column);
        out += ", \"severity\": \"" + SeverityName(f.severity) + "\", \"code\": ";
        JsonString(out, f.code);
        out += ", \"message\": ";
        JsonString(out, f.message);
        out += "}";
    }
    out += findings.empty() ? "]\n" : "\n]\n";
    return out;
}

std::vector<Finding> CheckRecord(const std::vector<std::uint8_t>& record, const std::string& path,
                                 bool encoding_given) {
    std::vector<Finding> findings;
    if (!encoding_given && LooksLikeUtf8(record)) {
        findings.push_back({path, 1, 0, Severity::Warning, "record-encoding",
                            "this record looks like UTF-8; it will be read as Windows-1252 \u2014"
                            " add a byte-order mark or pass --record-encoding utf-8"});
    }
    const std::size_t fields =
        static_cast<std::size_t>(std::count(record.begin(), record.end(), ';')) + 1;
    if (fields < kRecordFields) {
        std::string message = "the record has " + std::to_string(fields) + " field" +
                              (fields == 1 ? "" : "s") + ", not 27; missing: ";
        for (std::size_t n = fields + 1; n <= kRecordFields; ++n) {
            message += (n == fields + 1 ? "" : ", ") + RecordFieldLabel(n);
        }
        findings.push_back({path, 1, 0, Severity::Warning, "short-record", message});
    }
    const BookRecord r = ParseBookRecord(record);
    for (std::size_t b = 0; b < kButtons.size(); ++b) {
        // Only captions the record has: the missing ones are told above.
        if (10 + b <= fields && r.ButtonCaptions[b].empty() &&
            !r.IsButtonHidden(static_cast<int>(b))) {
            findings.push_back({path, 1, 0, Severity::Warning, "empty-caption",
                                RecordFieldLabel(10 + b) + " is empty, but the " + kButtons[b] +
                                    " button is shown (set " + RecordFieldLabel(20 + b) +
                                    " to false to hide it)"});
        }
    }
    return findings;
}

std::vector<Finding> CheckBook(const CheckInputs& in) {
    std::vector<Finding> findings;
    const auto add = [&](std::string path, int line, int column, Severity s, const char* code,
                         std::string message) {
        findings.push_back({std::move(path), line, column, s, code, std::move(message)});
    };
    const std::vector<BookFile>& files = in.files;
    std::map<std::string, std::size_t> by_key;
    for (std::size_t i = 0; i < files.size(); ++i) {
        by_key.emplace(CaseKey(files[i].upper_name), i);
    }
    const auto find = [&](const std::string& name) -> std::optional<std::size_t> {
        const auto at = by_key.find(CaseKey(name));
        return at == by_key.end() ? std::nullopt : std::optional<std::size_t>(at->second);
    };

    for (const NameClash& c : in.clashes) {
        add(c.second.string(), 1, 0, Severity::Error, "name-clash",
            "this file's name matches " + c.first.string() +
                " once upper-cased; the reader finds files by name alone, so rename one of them");
    }

    // The record: its own faults, and the home page it names.
    std::optional<std::size_t> home;
    if (in.record) {
        const auto bytes = ReadWhole(*in.record, "the record", res::kMaxEntryDataSize);
        std::string problem;
        const auto entry = RecordEntryFromFile(bytes, in.record_encoding, problem);
        if (!entry) {
            add(in.record->string(), 1, 0, Severity::Error, "record-encoding",
                "the record cannot be read: " + problem);
        }
        const std::vector<std::uint8_t> record = entry.value_or(bytes);
        for (Finding& f :
             CheckRecord(record, in.record->string(), in.record_encoding.has_value())) {
            findings.push_back(std::move(f));
        }
        const BookRecord r = ParseBookRecord(record);
        if (r.HomePage.empty()) {
            add(in.record->string(), 1, 0, Severity::Error, "no-home-page",
                "the record names no home page (" + RecordFieldLabel(3) + " is empty)");
        } else if (!(home = find(r.HomePage))) {
            add(in.record->string(), 1, 0, Severity::Error, "missing-home-page",
                "the home page " + r.HomePage + " is not in the book");
        }
    }

    if (in.logo) {
        const auto bmp = ReadWhole(*in.logo, "the logo", res::kMaxEntryDataSize);
        const LeReader r(bmp);
        const auto w = r.u32(18), h = r.u32(22);
        if (w && h) {
            const auto width = static_cast<std::int32_t>(*w);
            const auto height = static_cast<std::int32_t>(*h);
            const int shown_height = height < 0 ? -height : height;
            if (width != kLogoWidth || shown_height != kLogoHeight) {
                add(in.logo->string(), 1, 0, Severity::Warning, "logo-size",
                    "the logo is " + std::to_string(width) + " x " + std::to_string(shown_height) +
                        " pixels; the toolbar shows it at 154 x 53, so it will be stretched");
            }
        }
    }

    // Every reference of every page and style sheet, and the anchors of every page.
    std::vector<std::set<std::string>> anchors(files.size());
    std::vector<std::vector<Reference>> refs(files.size());
    if (in.read_pages) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const BookFile& f = files[i];
            if (!IsPageName(f.upper_name) && !IsStyleSheet(f.upper_name)) {
                continue;
            }
            const auto bytes = ReadWhole(f.source, "the book file", res::kMaxEntryDataSize);
            std::vector<PageReference> found;
            if (IsPageName(f.upper_name)) {
                const ParsedPage page = ParseHtmlPage(Bytes(bytes), f.upper_name);
                found = PageReferences(page);
                for (const PageAnchor& a : page.anchors) {
                    anchors[i].insert(a.name);
                }
            } else {
                found = CssReferences(
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            }
            for (PageReference& r : found) {
                refs[i].push_back({i, r.line, r.column, std::move(r.target)});
            }
        }
    }

    // Each reference resolved; the files each one reaches.
    std::vector<std::vector<std::size_t>> reaches(files.size());
    std::vector<bool> referenced(files.size(), false);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string path = files[i].path.string();
        for (const Reference& r : refs[i]) {
            const ReferenceTarget t = ResolveReference(r.written);
            const int line = r.line > 0 ? r.line : 1;
            const std::optional<std::size_t> to =
                t.kind == ReferenceTarget::Kind::Entry ? find(t.name) : std::nullopt;
            if (t.absolute && !to) {
                add(path, line, r.column, Severity::Error, "absolute-path",
                    "an absolute path cannot work for a reader of the book: " + r.written +
                        " (refer to the file by a relative name)");
                continue;
            }
            if (t.absolute) {
                add(path, line, r.column, Severity::Warning, "absolute-path",
                    "an absolute path, which the reader follows only because it finds " +
                        files[*to].upper_name + " by the last part of the address: " + r.written +
                        " (refer to the file by a relative name)");
            }
            switch (t.kind) {
            case ReferenceTarget::Kind::Outside:
                break;
            case ReferenceTarget::Kind::FileUrl:
                add(path, line, r.column, Severity::Error, "file-url",
                    "a file: URL cannot work for a reader of the book: " + r.written);
                break;
            case ReferenceTarget::Kind::Refused:
                add(path, line, r.column, Severity::Error, "unservable-reference",
                    r.written + " cannot be served: " + t.fault);
                break;
            case ReferenceTarget::Kind::SamePage:
                if (!t.fragment.empty() && t.fragment != "top" && IsPageName(files[i].upper_name) &&
                    !anchors[i].contains(t.fragment)) {
                    add(path, line, r.column, Severity::Warning, "missing-anchor",
                        "this page has no anchor #" + t.fragment);
                }
                break;
            case ReferenceTarget::Kind::Entry: {
                if (!to) {
                    add(path, line, r.column, Severity::Error, "missing-file",
                        r.written + " is not in the book");
                    break;
                }
                referenced[*to] = referenced[*to] || *to != i;
                reaches[i].push_back(*to);
                if (!t.fragment.empty() && t.fragment != "top" &&
                    IsPageName(files[*to].upper_name) && !anchors[*to].contains(t.fragment)) {
                    add(path, line, r.column, Severity::Warning, "missing-anchor",
                        files[*to].path.filename().string() + " has no anchor #" + t.fragment);
                }
                break;
            }
            }
        }
    }

    // What the home page leads to, through pages and the style sheets they use.
    if (home && in.read_pages) {
        std::vector<bool> reached(files.size(), false);
        std::deque<std::size_t> queue{*home};
        reached[*home] = true;
        while (!queue.empty()) {
            const std::size_t at = queue.front();
            queue.pop_front();
            for (const std::size_t to : reaches[at]) {
                if (!reached[to]) {
                    reached[to] = true;
                    queue.push_back(to);
                }
            }
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!reached[i] && IsPageName(files[i].upper_name) && referenced[i]) {
                add(files[i].path.string(), 1, 0, Severity::Warning, "unreachable-page",
                    "no chain of links from the home page reaches this page");
            }
        }
    }
    if (in.read_pages) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!referenced[i] && (!home || *home != i)) {
                add(files[i].path.string(), 1, 0, Severity::Warning, "unreferenced-file",
                    "nothing in the book refers to this file");
            }
        }
    }

    // Sizes.
    std::uint64_t total = 0;
    std::vector<std::size_t> order(files.size());
    std::vector<IndexEntry> entries;
    for (std::size_t i = 0; i < files.size(); ++i) {
        total += static_cast<std::uint64_t>(files[i].st.st_size);
        order[i] = i;
        entries.push_back(
            {ResId::number(kResTypeBookFile), ResId::text(files[i].upper_name), 0, 0, 0});
    }
    add(in.book_dir.string(), 1, 0, Severity::Note, "size-total",
        std::to_string(files.size()) + " file" + (files.size() == 1 ? "" : "s") + ", " +
            std::to_string(total) + " bytes in all");
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return files[a].st.st_size > files[b].st.st_size;
    });
    for (std::size_t k = 0; k < std::min(kLargestShown, order.size()); ++k) {
        const BookFile& f = files[order[k]];
        add(f.path.string(), 1, 0, Severity::Note, "size-largest",
            "largest file " + std::to_string(k + 1) +
                " of the book: " + std::to_string(f.st.st_size) + " bytes");
    }
    add(in.book_dir.string(), 1, 0, Severity::Note, "size-index",
        "the package's lookup index takes " + std::to_string(EncodePackageIndex(entries).size()) +
            " bytes for " + std::to_string(entries.size()) + " entries");

    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return std::tie(a.path, a.line, a.column) < std::tie(b.path, b.line, b.column);
    });
    return findings;
}

} // namespace vellumo::bookpack

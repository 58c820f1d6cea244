#pragma once
// The author checks: what readers of a book would otherwise find broken, found before it
// ships. One checker serves `bookpack check` and packing. Findings are values, printed as
// "PATH:LINE: error|warning|note: message [code]" or written as JSON.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "book/record.h"
#include "tools/bookpack/book_folder.h"

namespace vellumo::bookpack {

enum class Severity { Error, Warning, Note };

struct Finding {
    std::string path; // as the author gave it (the book folder's path, then the file's)
    int line = 0;     // 1-based; 1 for a finding about a whole file
    int column = 0;   // 1-based; 0 when it does not apply
    Severity severity = Severity::Note;
    std::string code; // "missing-file", "missing-anchor", ...
    std::string message;
};

struct CheckInputs {
    std::vector<BookFile> files;    // as CollectBookFiles found them
    std::vector<NameClash> clashes; // names that match once upper-cased
    std::filesystem::path book_dir;
    std::optional<std::filesystem::path> record; // the record file, if one is given
    std::optional<std::filesystem::path> logo;
    // Reading the pages (for references and anchors) can be left out by a caller that
    // only wants the record and name checks.
    bool read_pages = true;
    std::optional<RecordEncoding> record_encoding{}; // as --record-encoding gives it
};

// Every finding, sorted by path, line and column.
std::vector<Finding> CheckBook(const CheckInputs& in);

std::string SeverityName(Severity s);
// "PATH:LINE: severity: message [code]"
std::string FormatFinding(const Finding& f);
// A JSON array of objects {path, line, column, severity, code, message}, one per line.
std::string FindingsJson(const std::vector<Finding>& findings);

// The record's faults alone (short record, empty captions of buttons that show), for a
// record that has no file of its own (a .res); path names where it came from.
// A record without a byte-order mark that looks like UTF-8 is warned about unless
// encoding_given (the author said it is Windows-1252).
std::vector<Finding> CheckRecord(const std::vector<std::uint8_t>& record, const std::string& path,
                                 bool encoding_given = false);

} // namespace vellumo::bookpack

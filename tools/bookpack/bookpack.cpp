// bookpack: attaches a book package (a .res and its lookup index) to a copy of the
// reader, or lists a packed book.
//
//   bookpack -o OUTPUT --record RECORD [--logo LOGO.bmp] [--icon ICON.ico]
//            [--reader READER] [--no-index] BOOKDIR
//   bookpack --res BOOK.res -o OUTPUT [--reader READER]
//   bookpack --list BOOK
//   bookpack --search BOOK QUERY

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "book/desktop_entry.h"
#include "book/entry_name.h"
#include "book/icon_png.h"
#include "book/identity.h"
#include "book/reader_mark.h"
#include "book/record.h"
#include "platform/base/case.h"
#include "platform/base/utf16.h"
#include "platform/base/utf8.h"
#include "platform/error.h"
#include "platform/resource/package.h"
#include "platform/resource/res_writer.h"
#include "tools/bookpack/book_folder.h"
#include "tools/bookpack/book_search.h"
#include "tools/bookpack/check.h"
#include "tools/bookpack/deb.h"
#include "tools/bookpack/input.h"
#include "tools/bookpack/output.h"
#include "tools/bookpack/reader_manual.h"

namespace fs = std::filesystem;
using vellumo::Bytes;
using vellumo::Error;
using vellumo::kRecordFieldCount;
using vellumo::RecordFieldLabel;
using vellumo::ResId;
using vellumo::bookpack::Failure;
using vellumo::bookpack::Input;
using vellumo::bookpack::MapInput;
using vellumo::bookpack::Mapping;

namespace {

// Goes to stderr after a usage error, and to stdout together with kOptions for --help.
constexpr const char* kUsage =
    "usage: bookpack -o OUTPUT --record RECORD [--logo LOGO.bmp] [--icon ICON.ico]\n"
    "                [--reader READER] [--desktop DIR] [--deb OUT.deb] [--no-index] BOOKDIR\n"
    "       bookpack --res BOOK.res -o OUTPUT [--reader READER] [--desktop DIR] [--deb OUT.deb]\n"
    "       bookpack --list BOOK\n"
    "       bookpack --search BOOK QUERY\n"
    "       bookpack check [--record RECORD] [--logo LOGO.bmp] [--strict] [--json FILE] BOOKDIR\n"
    "       (and --record-encoding utf-8|windows-1252 wherever --record goes)\n";

// One line per option; the manual page (docs/bookpack.1) says more.
constexpr const char* kOptions =
    "\n"
    "  -o, --output FILE   the book to write: a copy of the reader with the book attached\n"
    "  --record FILE       the book record: 27 fields separated by \";\", in Windows-1252\n"
    "                      (UTF-8 when it starts with a byte-order mark)\n"
    "  --record-encoding E how the record is written: windows-1252 or utf-8\n"
    "  --logo FILE.bmp     the toolbar logo, 154 x 53 pixels, a 24-bit BMP\n"
    "  --icon FILE.ico     the program icon\n"
    "  --reader FILE       the reader to copy (default: vellumo-reader beside bookpack)\n"
    "  --res FILE.res      attach a resource compiler's .res instead of a book folder\n"
    "  --list BOOK         list the type, name and size of every entry of a packed book\n"
    "  --search BOOK       print a packed book's ranked search results for the query after it\n"
    "  --no-index          leave the whole-book search index out of the book\n"
    "  --desktop DIR       also write the .desktop file and icons, laid out as under a data "
    "folder\n"
    "  --deb OUT.deb       also build a Debian package of the book (dpkg-deb, dpkg-shlibdeps)\n"
    "  --force             pack even when the checks find errors (warnings never stop it)\n"
    "  --strict            let warnings stop packing or fail the check too, for CI\n"
    "  --json FILE         also write the checks' findings to FILE as JSON\n"
    "  -h, --help          show this help and exit\n";

// A command line that makes no sense, as opposed to a Failure in the work itself: main prints the
// usage after it and exits with 2, where a Failure exits with 1 and its message alone.
struct UsageError {
    std::string message;
};

// An empty string means that the option was not given. ParseArgs refuses empty values, so the two
// cases cannot be confused, and main can choose the mode by testing list, search and res for
// emptiness.
struct Options {
    std::string output, record, logo, icon, reader, res, list, desktop, deb, json, search;
    std::string record_encoding; // "utf-8", "windows-1252" or empty
    bool check = false, force = false, strict = false, no_index = false;
    std::vector<std::string> positional;
};

// Records what was given and checks each option by itself; which options go together is decided
// later, by main and by the function for each mode.
Options ParseArgs(int argc, char** argv) {
    Options o;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_ended) {
            o.positional.push_back(arg);
            continue;
        }
        // Takes the next argument whatever it looks like and moves i past it, so "-o --force"
        // names an output called "--force" and does not set force. The test for a second use
        // relies on into being empty until now, which is why an empty value has to be refused as
        // well.
        const auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                throw UsageError{arg + " needs a value"};
            }
            if (!into.empty()) {
                throw UsageError{arg + " is given twice"};
            }
            into = argv[++i];
            if (into.empty()) {
                throw UsageError{arg + " needs a non-empty value"};
            }
        };
        if (arg == "-o" || arg == "--output") {
            value(o.output);
        } else if (arg == "--record") {
            value(o.record);
        } else if (arg == "--record-encoding") {
            value(o.record_encoding);
            if (o.record_encoding != "utf-8" && o.record_encoding != "windows-1252") {
                throw UsageError{"--record-encoding is utf-8 or windows-1252, not " +
                                 o.record_encoding};
            }
        } else if (arg == "--logo") {
            value(o.logo);
        } else if (arg == "--icon") {
            value(o.icon);
        } else if (arg == "--reader") {
            value(o.reader);
        } else if (arg == "--res") {
            value(o.res);
        } else if (arg == "--list") {
            value(o.list);
        } else if (arg == "--desktop") {
            value(o.desktop);
        } else if (arg == "--deb") {
            value(o.deb);
        } else if (arg == "--json") {
            value(o.json);
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "--strict") {
            o.strict = true;
        } else if (arg == "check" && i == 1) {
            // A command only as the very first argument. Later on the word is an ordinary
            // positional, so "-o out --record r check" packs a folder called check.
            o.check = true;
        } else if (arg == "--search") {
            value(o.search);
        } else if (arg == "--no-index") {
            o.no_index = true;
        } else if (arg == "--") {
            options_ended = true; // a query may start with '-'
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage << kOptions;
            // Leaves during parsing, so arguments after --help are not looked at, while a mistake
            // before it has already been thrown.
            std::exit(0);
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" has size 1 and so falls through to the positionals.
            throw UsageError{"unknown option " + arg};
        } else {
            o.positional.push_back(arg);
        }
    }
    return o;
}

// No value leaves the choice of encoding to the code that reads the record. ParseArgs has let just
// two spellings through, so whatever is not "utf-8" here is "windows-1252".
std::optional<vellumo::RecordEncoding> RecordEncodingOf(const Options& o) {
    if (o.record_encoding.empty()) {
        return std::nullopt;
    }
    return o.record_encoding == "utf-8" ? vellumo::RecordEncoding::Utf8
                                        : vellumo::RecordEncoding::Windows1252;
}

// The record entry: as the author wrote it, less the one line ending editors add, with
// the byte-order mark that makes the reader read it as UTF-8 when it is UTF-8.
std::vector<std::uint8_t> RecordBytes(const Options& o) {
    // The limit is that of one resource entry, since the record becomes a single entry of the
    // package.
    const auto bytes =
        vellumo::bookpack::ReadWhole(o.record, "the record", vellumo::res::kMaxEntryDataSize);
    std::string problem;
    auto entry = vellumo::RecordEntryFromFile(bytes, RecordEncodingOf(o), problem);
    if (!entry) {
        throw Failure{"the record " + o.record + " cannot be read: " + problem};
    }
    return *entry;
}

// A short record still packs (the reader shows the missing fields as empty, its colours
// and flags as their defaults), but the author most likely lost a ";" somewhere.
void WarnAboutShortRecord(Bytes record) {
    // Separators are counted and not fields, hence the 1 added: 24 semicolons make 25 fields, and
    // an empty record counts as one field. Of 27 fields, 26 and 27 would then be listed as
    // missing.
    const std::size_t fields =
        static_cast<std::size_t>(std::count(record.begin(), record.end(), ';')) + 1;
    if (fields >= kRecordFieldCount) {
        return;
    }
    std::cerr << "bookpack: warning: the record has " << fields << " field"
              << (fields == 1 ? "" : "s") << ", not " << kRecordFieldCount << "; missing: ";
    // Fields are numbered from 1, so the loop starts one past the last field present and includes
    // kRecordFieldCount itself.
    for (std::size_t n = fields + 1; n <= kRecordFieldCount; ++n) {
        std::cerr << (n == fields + 1 ? "" : ", ") << RecordFieldLabel(n);
    }
    std::cerr << "\n";
}

// /proc/self/exe leads to the running program file, so the reader is looked for beside the real
// bookpack even when it was started through a link or from another folder. Whether the file exists
// is not tested here; OpenReader finds out when it opens it.
fs::path DefaultReader() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        throw Failure{"cannot find the reader next to bookpack (" + ec.message() +
                      "); name it with --reader"};
    }
    return self.parent_path() / "vellumo-reader";
}

// The reader program, mapped, and its own bytes: everything before the package it may
// already carry.
struct Reader {
    fs::path path;
    Input input;
    Mapping mapping;
    // A view into mapping and not a copy, so the Reader must stay alive for as long as these bytes
    // are being written.
    Bytes program;
};

Reader OpenReader(const std::string& given) {
    Reader r;
    r.path = given.empty() ? DefaultReader() : fs::path(given);
    r.input = vellumo::bookpack::OpenInput(r.path, "the reader");
    r.mapping = MapInput(r.input.fd.get(), static_cast<std::uint64_t>(r.input.st.st_size), r.path,
                         "the reader");
    r.program = r.mapping.bytes();
    try {
        // A packed book can serve as the reader too. Its program is cut off where the old package
        // starts, so the new book takes the place of the old one instead of being stacked behind
        // it.
        if (const auto where = vellumo::find_package_trailer(r.program)) {
            r.program = r.program.first(static_cast<std::size_t>(where->start()));
        }
    } catch (const Error&) {
        throw Failure{"the reader " + r.path.string() + " carries a damaged package trailer"};
    }
    // Looked for after the cut, so a mark that lies merely in an attached package does not count.
    if (!vellumo::CarriesReaderMark(r.program)) {
        throw Failure{"the reader " + r.path.string() +
                      " is not a reader program built by this project (it carries no reader"
                      " mark), so a book made from it could not run; name the vellumo-reader"
                      " program with --reader"};
    }
    return r;
}

// The files a run reads, so that the output is never one of them.
class Inputs {
public:
    // Takes the caller's stat, so a file that is already open is recorded by the identity of what
    // was opened, not of what its path may lead to by now.
    void add(const std::string& what, const fs::path& path, const struct stat& st) {
        list_.push_back({what, path, st.st_dev, st.st_ino});
    }
    // A path that cannot be examined is passed over in silence. Nothing is lost by that: the step
    // that opens the file reports the failure with a better message.
    void add(const std::string& what, const fs::path& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            add(what, path, st);
        }
    }
    // An output is refused when it is an input under any name (a hard link) or a link
    // to one: renaming the book, the package or the findings over it would destroy the
    // author's file. `what` names the output ("output", "package", "findings file").
    void check_output(const fs::path& output, const std::string& what = "output") const {
        struct stat st {};
        // stat follows links, so an output that is a link to an input has the input's device and
        // inode. An output that does not exist yet cannot be an input.
        if (::stat(output.c_str(), &st) != 0) {
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            throw Failure{"the " + what + " " + output.string() + " is a folder; name a file"};
        }
        for (const auto& in : list_) {
            if (in.dev == st.st_dev && in.ino == st.st_ino) {
                // The label is compared as text, so it must stay the same as the one that
                // KnownInputs, Pack and AttachRes hand to add.
                if (in.what == "the reader") {
                    throw Failure{"the " + what + " " + output.string() +
                                  " is the reader itself; choose another output file"};
                }
                throw Failure{"the " + what + " " + output.string() + " is " + in.what + " " +
                              in.path.string() + "; choose another output file"};
            }
        }
    }

private:
    struct Entry {
        std::string what;
        fs::path path;
        // An inode number is unique within one device only, so a file is identified by the pair.
        dev_t dev;
        ino_t ino;
    };
    std::vector<Entry> list_;
};

// Serves twice: on a .res as it was given, before anything is written, and on the finished package
// when WriteBook reads it back.
void CheckRecordPresent(const vellumo::ResourcePackage& package, const std::string& what) {
    if (package.find(ResId::text(std::string(vellumo::kResRecordType)),
                     ResId::number(vellumo::kResRecordName)) == nullptr) {
        throw Failure{what + " holds no book record (CUSTOM 101)"};
    }
}

// What the desktop needs of a book just written: read back from its own package, as the
// reader will see it.
struct Written {
    vellumo::BookIdentity identity;
    vellumo::BookRecord record;
    std::vector<vellumo::IconPng> icons;
};

// Writes reader + package + index + trailer to a temporary file beside OUTPUT, reads it
// back through the reader's own lookup code, and only then renames it into place, so a
// failure never leaves a half-written book, nor a book the reader would refuse.
Written WriteBook(
    const Reader& reader, const fs::path& output,
    const std::function<std::vector<std::uint8_t>(const std::function<void(Bytes)>&)>& write_res,
    const std::string& what) {
    vellumo::bookpack::TempOutput out(output);
    out.write(reader.program);
    const std::uint64_t res_at = out.size();
    std::vector<std::uint8_t> index;
    try {
        // write_res sends the package through the sink and returns the index for it. The index
        // comes back as a value because it lies behind the package in the file and can be written
        // only when the package is complete.
        index = write_res([&](Bytes piece) { out.write(piece); });
    } catch (const Error& e) {
        throw Failure{what + ": " + e.what()};
    }
    // Must be taken before the index is written, or the index would be counted as part of the
    // package.
    const std::uint64_t res_size = out.size() - res_at;
    out.write(index);
    // The trailer holds offsets from the start of the whole file. With a program of 1000 bytes, a
    // package of 300 and an index of 40 it is given 1000, 300, 1300 and 40.
    out.write(vellumo::res::EncodeTrailer(res_at, res_size, res_at + res_size, index.size()));
    out.finish();
    Written result;
    {
        // The block ends the mapping and the package before commit. result lives on after it, so
        // nothing stored there may point into the mapped bytes.
        const Mapping written = out.map();
        try {
            const auto package = vellumo::ResourcePackage::from_file(written.bytes());
            package.verify();
            CheckRecordPresent(package, what);
            result.identity = *vellumo::IdentifyBook(package);
            result.record = vellumo::LoadBookRecord(package);
            result.icons = vellumo::IconPngsFromPackage(package);
        } catch (const Error& e) {
            throw Failure{what + ": " + e.what()};
        }
    }
    // Comes last on purpose: an exception from any step above leaves the function before the
    // rename, and a book already at the output path stays as it was.
    out.commit();
    return result;
}

// Every output of a run (the book, the package, the findings file, the desktop folder) is
// checked as -o is: none is an input (under any name), a folder where a file goes, inside
// the book folder, where the next run would pack it, or the same file as another output.
void CheckOutputs(const Options& o, const Inputs& inputs) {
    const std::vector<std::pair<std::string, std::string>> files{
        {"-o", o.output}, {"--deb", o.deb}, {"--json", o.json}};
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (std::size_t k = i + 1; k < files.size(); ++k) {
            // Paths are compared and not inodes, because outputs often do not exist yet.
            // weakly_canonical resolves the part that exists and tidies the rest, so "book" and
            // "./x/../book" are seen as one file.
            if (!files[i].second.empty() && !files[k].second.empty() &&
                fs::weakly_canonical(fs::absolute(files[i].second)) ==
                    fs::weakly_canonical(fs::absolute(files[k].second))) {
                throw UsageError{files[k].first + " and " + files[i].first +
                                 " name the same file " + files[k].second};
            }
        }
    }
    // The desktop folder is missing from this list because check_output refuses folders;
    // WriteDesktopFilesAndDeb checks the files inside it one by one.
    for (const auto& [what, path] : {std::pair<std::string, std::string>{"output", o.output},
                                     {"package", o.deb},
                                     {"findings file", o.json}}) {
        if (!path.empty()) {
            inputs.check_output(path, what);
        }
    }
    std::error_code ec;
    // With --res there is no positional argument, so book_dir stays empty and the function ends
    // after the checks above.
    const fs::path book_dir =
        o.positional.empty() ? fs::path() : fs::canonical(o.positional[0], ec);
    if (book_dir.empty() || ec) {
        return; // no book folder: told in its place
    }
    for (const auto& [what, path] : {std::pair<std::string, std::string>{"output", o.output},
                                     {"desktop folder", o.desktop},
                                     {"package", o.deb},
                                     {"findings file", o.json}}) {
        if (path.empty()) {
            continue;
        }
        const fs::path p = fs::weakly_canonical(fs::absolute(path));
        // The mismatch stops at the end of book_dir exactly when all its components lead p. For
        // the folder /a/book, /a/book/x is refused and /a/book-out/x passes, since the second
        // component already differs. Unlike IsInside in the folder walk, the folder itself is
        // refused too.
        if (std::mismatch(book_dir.begin(), book_dir.end(), p.begin(), p.end()).first ==
            book_dir.end()) {
            throw Failure{"the " + what + " " + path + " lies inside the book folder " +
                          o.positional[0] + ", where the next run would pack it; choose another" +
                          (what == "output" ? " output file" : "")};
        }
    }
}

// A small output (the findings) written as the book is: through a hidden file renamed
// into place, removed on failure and on the signals.
void WriteOutputFile(const fs::path& path, const std::string& text) {
    vellumo::bookpack::TempOutput out(path);
    out.write(Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // Mode 0644 makes a plain data file that everyone may read and nobody may run; the book itself
    // is finished with the default of finish.
    out.finish(0644);
    out.commit();
}

// The libraries the reader loads at run time rather than links (the web engine): its
// Debian package must depend on them although dpkg-shlibdeps cannot see them.
std::vector<std::string> LoadedLibraries() {
    std::vector<std::string> files;
    const std::string list = VELLUMO_READER_LOADS; // paths separated by ":"
    for (std::size_t at = 0; at < list.size();) {
        // find gives npos for the last path, and min turns that into the end of the list. For
        // "a.so:b.so" end is 4 and then 9, after which at is 10 and the loop stops. An empty list
        // gives no paths.
        const std::size_t end = std::min(list.find(':', at), list.size());
        files.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return files;
}

// The Debian package of the book just written, and its .desktop file and icons, laid out
// as under a data folder, with Exec naming the book.
void WriteDesktopFilesAndDeb(const Options& o, const Written& book, const Inputs& inputs,
                             vellumo::bookpack::FontNeeds& fonts) {
    // Runs after WriteBook has renamed the book into place, because the package is built from the
    // file at o.output. The page text is in fonts by now; the window's own texts have to be added
    // before fonts.packages() is asked below, or scripts used only there would be left out.
    if (!o.deb.empty()) {
        // The title and captions show in the window's title bar, toolbar and About window.
        const vellumo::BookRecord& r = book.record;
        for (const std::string* text : {&r.Title, &r.Author, &r.WebSite}) {
            fonts.add(*text);
        }
        for (const std::string& text : r.CopyrightLines) {
            fonts.add(text);
        }
        for (const std::string& text : r.ButtonCaptions) {
            fonts.add(text);
        }
        // The reader's manual, under the launcher's name.
        vellumo::bookpack::BuildDeb(
            {fs::absolute(o.output),
             book.identity,
             book.record,
             book.icons,
             {{"share/man/man1/" + vellumo::bookpack::DebPackageName(book.identity) + ".1",
               {vellumo::bookpack::kReaderManual.begin(), vellumo::bookpack::kReaderManual.end()}}},
             LoadedLibraries(),
             fonts.packages()},
            o.deb);
        std::cout << o.deb << "\n";
    }
    if (o.desktop.empty()) {
        return;
    }
    // A launcher does not start in the folder where bookpack ran, so a relative output path would
    // lead nowhere; Exec gets the absolute one.
    const std::string exec = fs::weakly_canonical(fs::absolute(o.output)).string();
    const auto files = vellumo::DesktopFiles(book.identity, exec, book.icons);
    // All targets are checked before the first is written, so one that is refused leaves none of
    // the desktop files behind.
    for (const vellumo::DataFile& f : files) {
        inputs.check_output(fs::path(o.desktop) / f.path, "desktop file");
    }
    try {
        for (const fs::path& p : vellumo::WriteDataFiles(o.desktop, files)) {
            std::cout << p.string() << "\n";
        }
    } catch (const Error& e) {
        throw Failure{e.what()};
    }
}

// The files a run reads that are known before the book is packed: the record, logo,
// icon and reader (the default one when none is named) and the book's files.
Inputs KnownInputs(const Options& o, const std::vector<vellumo::bookpack::BookFile>& files) {
    Inputs inputs;
    for (const auto& [what, path] : {std::pair<std::string, std::string>{"the record", o.record},
                                     {"the logo", o.logo},
                                     {"the icon", o.icon}}) {
        if (!path.empty()) {
            inputs.add(what, path);
        }
    }
    // A check packs nothing and needs no reader, so none is looked for or recorded.
    if (!o.check) {
        try {
            inputs.add("the reader", o.reader.empty() ? DefaultReader() : fs::path(o.reader));
        } catch (const Failure&) {
            // No reader to be found: told when it is opened.
        }
    }
    for (const auto& f : files) {
        // f.st describes the source, so for a link in the book folder it is the link's target that
        // is protected from being overwritten.
        inputs.add("the book file", f.path, f.st);
    }
    return inputs;
}

// Runs the author checks, prints what they find and writes the JSON when asked. True
// when the run may go on: no errors (unless forced), and no warnings under --strict.
bool Checked(const Options& o, const std::vector<vellumo::bookpack::BookFile>& files,
             const std::vector<vellumo::bookpack::NameClash>& clashes, bool checking_only,
             const Inputs& inputs) {
    using vellumo::bookpack::Severity;
    // The two empty values are the record and the logo, which are filled in below when given.
    vellumo::bookpack::CheckInputs in{files, clashes, o.positional[0], std::nullopt, std::nullopt};
    if (!o.record.empty()) {
        in.record = o.record;
    }
    if (!o.logo.empty()) {
        in.logo = o.logo;
    }
    in.record_encoding = RecordEncodingOf(o);
    const auto findings = vellumo::bookpack::CheckBook(in);
    // Indexed by the value of Severity, and read below as errors at 0, warnings at 1 and notes at
    // 2. The order of that enum and this array must change together, and a fourth severity would
    // need a larger array.
    std::array<std::size_t, 3> count{};
    for (const auto& f : findings) {
        ++count[static_cast<std::size_t>(f.severity)];
        // Packing tells errors and warnings; the sizes are for `check` and the JSON.
        if (checking_only) {
            std::cout << vellumo::bookpack::FormatFinding(f) << "\n";
        } else if (f.severity != Severity::Note) {
            std::cerr << vellumo::bookpack::FormatFinding(f) << "\n";
        }
    }
    // Written before the verdict, so a run that stops because of errors still leaves its findings
    // for whoever asked for the JSON.
    if (!o.json.empty()) {
        inputs.check_output(o.json, "findings file");
        WriteOutputFile(o.json, vellumo::bookpack::FindingsJson(findings));
    }
    const std::size_t errors = count[0], warnings = count[1];
    if (checking_only) {
        std::cerr << "bookpack: " << errors << " error" << (errors == 1 ? "" : "s") << ", "
                  << warnings << " warning" << (warnings == 1 ? "" : "s") << ", " << count[2]
                  << " note" << (count[2] == 1 ? "" : "s") << "\n";
        return errors == 0 && (!o.strict || warnings == 0);
    }
    // Stands before both tests below, so --force wins over errors and over --strict alike. A name
    // clash is not settled here: Pack stops on that whatever this returns.
    if (o.force) {
        return true;
    }
    if (errors > 0) {
        std::cerr << "bookpack: " << errors << " error" << (errors == 1 ? "" : "s")
                  << " in the book; nothing written (--force packs it anyway)\n";
        return false;
    }
    // Reached with no errors left, so warnings alone decide here.
    if (o.strict && warnings > 0) {
        std::cerr << "bookpack: " << warnings << " warning" << (warnings == 1 ? "" : "s")
                  << " in the book and --strict; nothing written\n";
        return false;
    }
    return true;
}

int Check(const Options& o) {
    if (!o.output.empty() || !o.res.empty() || !o.list.empty() || !o.icon.empty() ||
        !o.reader.empty() || !o.desktop.empty() || !o.deb.empty() || o.force) {
        throw UsageError{"check takes only --record, --record-encoding, --logo, --strict, --json"
                         " and the book folder"};
    }
    if (o.positional.size() != 1) {
        throw UsageError{o.positional.empty() ? "name the book folder"
                                              : "name exactly one book folder"};
    }
    // Passing the list keeps the walk from stopping at the first clash, so the checks can report
    // all of them in one run.
    std::vector<vellumo::bookpack::NameClash> clashes;
    const auto files = vellumo::bookpack::CollectBookFiles(o.positional[0], &clashes);
    const Inputs inputs = KnownInputs(o, files);
    CheckOutputs(o, inputs);
    return Checked(o, files, clashes, true, inputs) ? 0 : 1;
}

// Everything that can fail early comes before WriteBook: the command line, the record, the folder
// walk, the checks, the logo, the icon and the reader. Until then the findings file is the only
// thing written. An exit code of 1 without an exception means that the checks stopped the run and
// have already said why.
int Pack(const Options& o) {
    if (o.positional.size() != 1) {
        throw UsageError{o.positional.empty() ? "name the book folder"
                                              : "name exactly one book folder"};
    }
    if (o.record.empty()) {
        throw UsageError{"name the book record with --record"};
    }
    const auto record = RecordBytes(o);
    std::vector<vellumo::bookpack::NameClash> clashes;
    const auto files = vellumo::bookpack::CollectBookFiles(o.positional[0], &clashes);
    Inputs inputs = KnownInputs(o, files);
    CheckOutputs(o, inputs);
    const bool go_on = Checked(o, files, clashes, false, inputs);
    // Tested after Checked, so the findings are printed and the JSON is written first, and before
    // go_on, so a clash ends in this Failure whether or not --force was given.
    if (!clashes.empty()) {
        // Not even --force packs these: one of the two files would be lost.
        throw Failure{"the book files " + clashes[0].first.string() + " and " +
                      clashes[0].second.string() +
                      " have the same name once upper-cased; the reader finds files by name"
                      " alone, so rename one of them"};
    }
    if (!go_on) {
        return 1;
    }
    std::optional<std::vector<std::uint8_t>> logo;
    if (!o.logo.empty()) {
        try {
            logo = vellumo::res::BitmapResourceFromBmp(
                vellumo::bookpack::ReadWhole(o.logo, "the logo", vellumo::res::kMaxEntryDataSize));
        } catch (const Error& e) {
            throw Failure{"the logo " + o.logo + " cannot be used: " + e.what()};
        }
    }
    // The base number handed over here must be the one used when the images are added below, since
    // the group entry refers to its images by number.
    std::optional<vellumo::res::IconResources> icon;
    if (!o.icon.empty()) {
        try {
            icon = vellumo::res::IconResourcesFromIco(
                vellumo::bookpack::ReadWhole(o.icon, "the icon", vellumo::res::kMaxEntryDataSize),
                vellumo::kResIconName);
        } catch (const Error& e) {
            throw Failure{"the icon " + o.icon + " cannot be used: " + e.what()};
        }
    }

    // Has to live until WriteBook returns, as the program bytes are read straight from its
    // mapping.
    const Reader reader = OpenReader(o.reader);
    // KnownInputs recorded the reader by its path; this adds the file actually opened, and the
    // output is then checked once more against that.
    inputs.add("the reader", reader.path, reader.input.st);
    inputs.check_output(o.output);
    const fs::path book_dir = fs::canonical(o.positional[0]);
    // Looks at the folder that holds the output's name, where CheckOutputs resolved the whole
    // path. An output that is a link lying in the book folder but leading out of it passes there
    // and is caught here: the rename puts the book where the link is, not where it leads.
    const fs::path output_dir = fs::weakly_canonical(fs::absolute(o.output).parent_path());
    if (std::mismatch(book_dir.begin(), book_dir.end(), output_dir.begin(), output_dir.end())
            .first == book_dir.end()) {
        throw Failure{"the output " + o.output + " lies inside the book folder " + o.positional[0] +
                      ", where the next run would pack it; choose another"
                      " output file"};
    }

    // The fonts the pages' scripts need, for the package's Recommends: noted while the
    // pages are indexed anyway.
    vellumo::bookpack::FontNeeds fonts;
    std::optional<std::vector<std::uint8_t>> search_index;
    // fonts matters for the Debian package alone. Without --deb the index is built with no notes
    // taken; with --no-index and --deb the pages are parsed just for the notes; with --no-index
    // and no --deb they are not parsed for either purpose.
    if (!o.no_index) {
        search_index = vellumo::bookpack::BuildSearchIndex(files, o.deb.empty() ? nullptr : &fonts);
    } else if (!o.deb.empty()) {
        vellumo::bookpack::NoteFontNeeds(files, fonts);
    }

    const Written written = WriteBook(
        reader, o.output,
        [&](const std::function<void(Bytes)>& sink) {
            vellumo::res::ResStream res(sink);
            res.add(ResId::text(std::string(vellumo::kResRecordType)),
                    ResId::number(vellumo::kResRecordName), record);
            for (const auto& file : files) {
                // Opened only now, one at a time, and copied through in pieces.
                const Input in = vellumo::bookpack::OpenInput(file.source, "the book file");
                // The size comes from the file as opened now and not from the walk's file.st. The
                // same number is given to add_streamed and StreamExactly, so the length declared
                // for the entry and the bytes asked of the file agree.
                res.add_streamed(ResId::number(vellumo::kResTypeBookFile),
                                 ResId::text(file.upper_name),
                                 static_cast<std::uint64_t>(in.st.st_size),
                                 [&](const vellumo::res::ResStream::Sink& piece) {
                                     vellumo::bookpack::StreamExactly(
                                         in.fd.get(), static_cast<std::uint64_t>(in.st.st_size),
                                         file.path, piece);
                                 });
            }
            if (logo) {
                res.add(ResId::number(vellumo::kResTypeBitmap),
                        ResId::number(vellumo::kResLogoName), *logo);
            }
            if (icon) {
                // Image i is named kResIconName + i, so three images take the base number and the
                // two after it, in the order in which the .ico was read.
                for (std::size_t i = 0; i < icon->images.size(); ++i) {
                    res.add(ResId::number(vellumo::kResTypeIcon),
                            ResId::number(static_cast<std::uint16_t>(vellumo::kResIconName + i)),
                            icon->images[i]);
                }
                res.add(ResId::number(vellumo::kResTypeGroupIcon),
                        ResId::number(vellumo::kResIconGroupName), icon->group);
            }
            if (search_index) {
                res.add(ResId::number(vellumo::kResTypeSearchIndex),
                        ResId::number(vellumo::kResSearchIndexName), *search_index);
            }
            // Comes after the last add, because an entry added later would be in the package but
            // not in its index.
            return vellumo::EncodePackageIndex(res.entries());
        },
        "the package just built");
    WriteDesktopFilesAndDeb(o, written, inputs, fonts);
    return 0;
}

// Attaches a finished .res byte for byte. Nothing in it is changed, so oddities in the record or
// in file names lead to warnings here, while a package that cannot be parsed or has no record is
// refused before any output is begun.
int AttachRes(const Options& o) {
    if (!o.positional.empty() || !o.record.empty() || !o.logo.empty() || !o.icon.empty() ||
        !o.record_encoding.empty()) {
        throw UsageError{"--res takes no book folder, record, logo or icon"};
    }
    const Input res_input = vellumo::bookpack::OpenInput(o.res, "the resource file");
    const Mapping res =
        MapInput(res_input.fd.get(), static_cast<std::uint64_t>(res_input.st.st_size), o.res,
                 "the resource file");
    try {
        const auto package = vellumo::ResourcePackage::parse(res.bytes());
        CheckRecordPresent(package, o.res);
        // The pointer from find is used without a test because CheckRecordPresent has just thrown
        // if the record was missing.
        const Bytes record = package
                                 .find(ResId::text(std::string(vellumo::kResRecordType)),
                                       ResId::number(vellumo::kResRecordName))
                                 ->data;
        WarnAboutShortRecord(record);
        if (vellumo::LooksLikeUtf8(record)) {
            std::cerr << "bookpack: warning: " << o.res
                      << ": this record looks like UTF-8; it will be read as Windows-1252"
                         " \u2014 add a byte-order mark or pass --record-encoding utf-8\n";
        }
        // A resource compiler takes any name; the reader will never serve some of them.
        for (const vellumo::ResEntry& e : package.entries()) {
            // Book files are the entries of this type with a text name; is_number is tested first
            // so that text_value is asked only of names that are text.
            if (e.type.is_number() && e.type.number_value() == vellumo::kResTypeBookFile &&
                !e.name.is_number()) {
                if (const auto fault = vellumo::BookFileNameFault(e.name.text_value())) {
                    std::cerr << "bookpack: warning: the reader cannot serve the book file "
                              << vellumo::MakeValidUtf8(e.name.text_value()) << " in " << o.res
                              << ": " << *fault << "\n";
                }
            }
        }
    } catch (const Error& e) {
        throw Failure{o.res + ": " + e.what()};
    }
    // KnownInputs is not used, as there is no folder, record, logo or icon. The resource file and
    // the reader are recorded from their open files, and both must be in the list before
    // CheckOutputs looks at it.
    Inputs inputs;
    inputs.add("the resource file", o.res, res_input.st);
    const Reader reader = OpenReader(o.reader);
    inputs.add("the reader", reader.path, reader.input.st);
    CheckOutputs(o, inputs);
    const Written written = WriteBook(
        reader, o.output,
        [&](const std::function<void(Bytes)>& sink) {
            // The .res goes through in one piece. No ResStream has gathered its entries on the
            // way, so the index is worked out from the bytes themselves.
            sink(res.bytes());
            return vellumo::BuildPackageIndex(res.bytes());
        },
        o.res);
    vellumo::bookpack::FontNeeds fonts;
    if (!o.deb.empty()) {
        try {
            // Parsed again because the package above ended with its try block. The mapping res is
            // still open, so the file is not read anew.
            vellumo::bookpack::NoteFontNeeds(vellumo::ResourcePackage::parse(res.bytes()), fonts);
        } catch (const Error& e) {
            throw Failure{o.res + ": " + e.what()};
        }
    }
    WriteDesktopFilesAndDeb(o, written, inputs, fonts);
    return 0;
}

int List(const Options& o) {
    const Input input = vellumo::bookpack::OpenInput(o.list, "the book");
    const Mapping book =
        MapInput(input.fd.get(), static_cast<std::uint64_t>(input.st.st_size), o.list, "the book");
    try {
        // A packed reader, whose index is checked against its .res, or a bare .res.
        const Bytes file = book.bytes();
        // The same choice as in SearchBook: a trailer means a packed reader, and anything else
        // must parse as a bare .res. verify runs before the first line is printed, so a damaged
        // book gives an error and not half a list.
        const auto package = vellumo::find_package_trailer(file)
                                 ? vellumo::ResourcePackage::from_file(file)
                                 : vellumo::ResourcePackage::parse(file);
        package.verify();
        for (const vellumo::ResEntry& e : package.entries()) {
            std::cout << e.type.to_string() << '\t' << e.name.to_string() << '\t' << e.data.size()
                      << '\n';
        }
    } catch (const Error& e) {
        throw Failure{o.list + ": " + e.what()};
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Set up before any mode runs, so the signals are covered by the time the first temporary file
    // is made.
    vellumo::bookpack::RemoveTemporaryFileOnSignals();
    try {
        const Options o = ParseArgs(argc, argv);
        // The modes are tried in a fixed order: check, --list, --search, and then packing, where
        // --res decides between AttachRes and Pack. The output is asked for only after the first
        // three, which return before that test.
        if (o.check) {
            return Check(o);
        }
        if (!o.list.empty()) {
            if (!o.output.empty() || !o.res.empty() || !o.record.empty() || !o.positional.empty() ||
                !o.desktop.empty() || !o.deb.empty() || o.no_index || !o.search.empty()) {
                throw UsageError{"--list takes only the book to list"};
            }
            return List(o);
        }
        // --search takes the book as its value, and the query is the one positional argument. A
        // query of several words must therefore be quoted into a single argument, and one that
        // starts with "-" needs "--" before it.
        if (!o.search.empty()) {
            if (!o.output.empty() || !o.res.empty() || !o.record.empty() || o.no_index ||
                o.positional.size() != 1) {
                throw UsageError{"--search takes only the book and one query"};
            }
            vellumo::bookpack::SearchBook(o.search, o.positional[0], std::cout);
            return 0;
        }
        if (o.no_index && !o.res.empty()) {
            throw UsageError{"--no-index is for packing a book folder; --res books carry no index"};
        }
        if (o.output.empty()) {
            throw UsageError{"name the output file with -o"};
        }
        return o.res.empty() ? Pack(o) : AttachRes(o);
    } catch (const UsageError& e) {
        std::cerr << "bookpack: " << e.message << "\n" << kUsage;
        return 2;
    } catch (const Failure& e) {
        std::cerr << "bookpack: " << e.message << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        // bad_alloc is a std::exception too, so this handler must stay ahead of the general one
        // below, or the advice about memory would not be printed.
        std::cerr << "bookpack: out of memory; close other programs or pack on a machine with"
                     " more memory\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "bookpack: " << e.what() << "\n";
        return 1;
    }
}

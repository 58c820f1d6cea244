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

#include "app/reader/reader_mark.h"
#include "platform/base/case.h"
#include "platform/base/utf16.h"
#include "platform/base/utf8.h"
#include "platform/error.h"
#include "platform/resource/book_file_name.h"
#include "platform/resource/package.h"
#include "reader/book_record.h"
#include "tools/bookpack/book_folder.h"
#include "tools/bookpack/book_search.h"
#include "tools/bookpack/input.h"
#include "tools/bookpack/output.h"
#include "tools/bookpack/res_writer.h"

namespace fs = std::filesystem;
using vellumo::Bytes;
using vellumo::Error;
using vellumo::ResId;
using vellumo::bookpack::Failure;
using vellumo::bookpack::Input;
using vellumo::bookpack::MapInput;
using vellumo::bookpack::Mapping;

namespace {

constexpr const char* kUsage =
    "usage: bookpack -o OUTPUT --record RECORD [--logo LOGO.bmp] [--icon ICON.ico]\n"
    "                [--reader READER] [--no-index] BOOKDIR\n"
    "       bookpack --res BOOK.res -o OUTPUT [--reader READER]\n"
    "       bookpack --list BOOK\n"
    "       bookpack --search BOOK QUERY\n";

struct UsageError {
    std::string message;
};

struct Options {
    std::string output, record, logo, icon, reader, res, list, search;
    bool no_index = false;
    std::vector<std::string> positional;
};

Options ParseArgs(int argc, char** argv) {
    Options o;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_ended) {
            o.positional.push_back(arg);
            continue;
        }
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
        } else if (arg == "--search") {
            value(o.search);
        } else if (arg == "--no-index") {
            o.no_index = true;
        } else if (arg == "--") {
            options_ended = true; // a query may start with '-'
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"unknown option " + arg};
        } else {
            o.positional.push_back(arg);
        }
    }
    return o;
}

// The record's fields as authors count them, from 1.
constexpr std::array<const char*, 27> kFieldNames{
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

std::string FieldLabel(std::size_t number) {
    return "field " + std::to_string(number) + " (" + kFieldNames[number - 1] + ")";
}

// The record as the author wrote it, less the one line ending editors add.
std::vector<std::uint8_t> RecordBytes(const fs::path& path) {
    auto bytes = vellumo::bookpack::ReadWhole(path, "the record", vellumo::res::kMaxEntryDataSize);
    if (!bytes.empty() && bytes.back() == '\n') {
        bytes.pop_back();
        if (!bytes.empty() && bytes.back() == '\r') {
            bytes.pop_back();
        }
    }
    return bytes;
}

// A short record still packs (the reader shows the missing fields as empty, its colours
// and flags as their defaults), but the author most likely lost a ";" somewhere.
void WarnAboutShortRecord(Bytes record) {
    const std::size_t fields =
        static_cast<std::size_t>(std::count(record.begin(), record.end(), ';')) + 1;
    if (fields >= kFieldNames.size()) {
        return;
    }
    std::cerr << "bookpack: warning: the record has " << fields << " field"
              << (fields == 1 ? "" : "s") << ", not " << kFieldNames.size() << "; missing: ";
    for (std::size_t n = fields + 1; n <= kFieldNames.size(); ++n) {
        std::cerr << (n == fields + 1 ? "" : ", ") << FieldLabel(n);
    }
    std::cerr << "\n";
}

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
    Bytes program;
};

bool CarriesReaderMark(Bytes program) {
    const auto head = vellumo::kReaderMarkHead;
    const auto tail = vellumo::kReaderMarkTail;
    const std::boyer_moore_horspool_searcher search(head.begin(), head.end());
    auto from = program.begin();
    while (true) {
        const auto [at, end] = search(from, program.end());
        if (at == program.end()) {
            return false;
        }
        if (static_cast<std::size_t>(program.end() - end) >= tail.size() &&
            std::equal(tail.begin(), tail.end(), end)) {
            return true;
        }
        from = at + 1;
    }
}

Reader OpenReader(const std::string& given) {
    Reader r;
    r.path = given.empty() ? DefaultReader() : fs::path(given);
    r.input = vellumo::bookpack::OpenInput(r.path, "the reader");
    r.mapping = MapInput(r.input.fd.get(), static_cast<std::uint64_t>(r.input.st.st_size), r.path,
                         "the reader");
    r.program = r.mapping.bytes();
    try {
        if (const auto where = vellumo::find_package_trailer(r.program)) {
            r.program = r.program.first(static_cast<std::size_t>(where->start()));
        }
    } catch (const Error&) {
        throw Failure{"the reader " + r.path.string() + " carries a damaged package trailer"};
    }
    if (!CarriesReaderMark(r.program)) {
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
    void add(const std::string& what, const fs::path& path, const struct stat& st) {
        list_.push_back({what, path, st.st_dev, st.st_ino});
    }
    void add(const std::string& what, const fs::path& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            add(what, path, st);
        }
    }
    // The output is refused when it is an input under any name (a hard link) or a link
    // to one: renaming the book over it would destroy the author's file.
    void check_output(const fs::path& output) const {
        struct stat st {};
        if (::stat(output.c_str(), &st) != 0) {
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            throw Failure{"the output " + output.string() + " is a folder; name a file"};
        }
        for (const auto& in : list_) {
            if (in.dev == st.st_dev && in.ino == st.st_ino) {
                if (in.what == "the reader") {
                    throw Failure{"the output " + output.string() +
                                  " is the reader itself; choose another output file"};
                }
                throw Failure{"the output " + output.string() + " is " + in.what + " " +
                              in.path.string() + "; choose another output file"};
            }
        }
    }

private:
    struct Entry {
        std::string what;
        fs::path path;
        dev_t dev;
        ino_t ino;
    };
    std::vector<Entry> list_;
};

void CheckRecordPresent(const vellumo::ResourcePackage& package, const std::string& what) {
    if (package.find(ResId::text(std::string(vellumo::kResRecordType)),
                     ResId::number(vellumo::kResRecordName)) == nullptr) {
        throw Failure{what + " holds no book record (CUSTOM 101)"};
    }
}

// Writes reader + package + index + trailer to a temporary file beside OUTPUT, reads it
// back through the reader's own lookup code, and only then renames it into place, so a
// failure never leaves a half-written book, nor a book the reader would refuse.
void WriteBook(
    const Reader& reader, const fs::path& output,
    const std::function<std::vector<std::uint8_t>(const std::function<void(Bytes)>&)>& write_res,
    const std::string& what) {
    vellumo::bookpack::TempOutput out(output);
    out.write(reader.program);
    const std::uint64_t res_at = out.size();
    std::vector<std::uint8_t> index;
    try {
        index = write_res([&](Bytes piece) { out.write(piece); });
    } catch (const Error& e) {
        throw Failure{what + ": " + e.what()};
    }
    const std::uint64_t res_size = out.size() - res_at;
    out.write(index);
    out.write(vellumo::res::EncodeTrailer(res_at, res_size, res_at + res_size, index.size()));
    out.finish();
    {
        const Mapping written = out.map();
        try {
            const auto package = vellumo::ResourcePackage::from_file(written.bytes());
            package.verify();
            CheckRecordPresent(package, what);
        } catch (const Error& e) {
            throw Failure{what + ": " + e.what()};
        }
    }
    out.commit();
}

int Pack(const Options& o) {
    if (o.positional.size() != 1) {
        throw UsageError{o.positional.empty() ? "name the book folder"
                                              : "name exactly one book folder"};
    }
    if (o.record.empty()) {
        throw UsageError{"name the book record with --record"};
    }
    Inputs inputs;
    const auto record = RecordBytes(o.record);
    inputs.add("the record", o.record);
    WarnAboutShortRecord(record);
    const auto files = vellumo::bookpack::CollectBookFiles(o.positional[0]);
    for (const auto& f : files) {
        inputs.add("the book file", f.path, f.st);
    }
    std::optional<std::vector<std::uint8_t>> logo;
    if (!o.logo.empty()) {
        inputs.add("the logo", o.logo);
        try {
            logo = vellumo::res::BitmapResourceFromBmp(
                vellumo::bookpack::ReadWhole(o.logo, "the logo", vellumo::res::kMaxEntryDataSize));
        } catch (const Error& e) {
            throw Failure{"the logo " + o.logo + " cannot be used: " + e.what()};
        }
    }
    std::optional<vellumo::res::IconResources> icon;
    if (!o.icon.empty()) {
        inputs.add("the icon", o.icon);
        try {
            icon = vellumo::res::IconResourcesFromIco(
                vellumo::bookpack::ReadWhole(o.icon, "the icon", vellumo::res::kMaxEntryDataSize),
                vellumo::kResIconName);
        } catch (const Error& e) {
            throw Failure{"the icon " + o.icon + " cannot be used: " + e.what()};
        }
    }

    // Worth a word, not a refusal: tests make books without a home page on purpose.
    const auto parsed = vellumo::ParseBookRecord(record);
    if (parsed.HomePage.empty()) {
        std::cerr << "bookpack: warning: the record names no home page (" << FieldLabel(3)
                  << " is empty)\n";
    } else if (std::none_of(files.begin(), files.end(), [&](const auto& f) {
                   return vellumo::EqualsIgnoringCase(f.upper_name, parsed.HomePage);
               })) {
        std::cerr << "bookpack: warning: the home page " << parsed.HomePage
                  << " is not in the book folder\n";
    }

    const Reader reader = OpenReader(o.reader);
    inputs.add("the reader", reader.path, reader.input.st);
    inputs.check_output(o.output);
    const fs::path book_dir = fs::canonical(o.positional[0]);
    const fs::path output_dir = fs::weakly_canonical(fs::absolute(o.output).parent_path());
    if (std::mismatch(book_dir.begin(), book_dir.end(), output_dir.begin(), output_dir.end())
            .first == book_dir.end()) {
        throw Failure{"the output " + o.output + " lies inside the book folder " + o.positional[0] +
                      ", where the next run would pack it; choose another"
                      " output file"};
    }

    std::optional<std::vector<std::uint8_t>> search_index;
    if (!o.no_index) {
        search_index = vellumo::bookpack::BuildSearchIndex(files);
    }

    WriteBook(
        reader, o.output,
        [&](const std::function<void(Bytes)>& sink) {
            vellumo::res::ResStream res(sink);
            res.add(ResId::text(std::string(vellumo::kResRecordType)),
                    ResId::number(vellumo::kResRecordName), record);
            for (const auto& file : files) {
                // Opened only now, one at a time, and copied through in pieces.
                const Input in = vellumo::bookpack::OpenInput(file.source, "the book file");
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
            return vellumo::EncodePackageIndex(res.entries());
        },
        "the package just built");
    return 0;
}

int AttachRes(const Options& o) {
    if (!o.positional.empty() || !o.record.empty() || !o.logo.empty() || !o.icon.empty()) {
        throw UsageError{"--res takes no book folder, record, logo or icon"};
    }
    const Input res_input = vellumo::bookpack::OpenInput(o.res, "the resource file");
    const Mapping res =
        MapInput(res_input.fd.get(), static_cast<std::uint64_t>(res_input.st.st_size), o.res,
                 "the resource file");
    try {
        const auto package = vellumo::ResourcePackage::parse(res.bytes());
        CheckRecordPresent(package, o.res);
        WarnAboutShortRecord(package
                                 .find(ResId::text(std::string(vellumo::kResRecordType)),
                                       ResId::number(vellumo::kResRecordName))
                                 ->data);
        // A resource compiler takes any name; the reader will never serve some of them.
        for (const vellumo::ResEntry& e : package.entries()) {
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
    Inputs inputs;
    inputs.add("the resource file", o.res, res_input.st);
    const Reader reader = OpenReader(o.reader);
    inputs.add("the reader", reader.path, reader.input.st);
    inputs.check_output(o.output);
    WriteBook(
        reader, o.output,
        [&](const std::function<void(Bytes)>& sink) {
            sink(res.bytes());
            return vellumo::BuildPackageIndex(res.bytes());
        },
        o.res);
    return 0;
}

int List(const Options& o) {
    const Input input = vellumo::bookpack::OpenInput(o.list, "the book");
    const Mapping book =
        MapInput(input.fd.get(), static_cast<std::uint64_t>(input.st.st_size), o.list, "the book");
    try {
        // A packed reader, whose index is checked against its .res, or a bare .res.
        const Bytes file = book.bytes();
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
    vellumo::bookpack::RemoveTemporaryFileOnSignals();
    try {
        const Options o = ParseArgs(argc, argv);
        if (!o.list.empty()) {
            if (!o.output.empty() || !o.res.empty() || !o.record.empty() || !o.positional.empty() ||
                o.no_index || !o.search.empty()) {
                throw UsageError{"--list takes only the book to list"};
            }
            return List(o);
        }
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
        std::cerr << "bookpack: out of memory; close other programs or pack on a machine with"
                     " more memory\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "bookpack: " << e.what() << "\n";
        return 1;
    }
}

// bookpack: attaches a book package (a .res and its lookup index) to a copy of the
// reader, or lists a packed book.
//
//   bookpack -o OUTPUT --record RECORD [--logo LOGO.bmp] [--icon ICON.ico]
//            [--reader READER] BOOKDIR
//   bookpack --res BOOK.res -o OUTPUT [--reader READER]
//   bookpack --list BOOK

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/base/case.h"
#include "platform/base/utf16.h"
#include "platform/error.h"
#include "platform/resource/package.h"
#include "reader/book_record.h"
#include "tools/bookpack/res_writer.h"

namespace fs = std::filesystem;
using vellumo::Bytes;
using vellumo::Error;
using vellumo::ErrorCode;
using vellumo::ResId;

namespace {

constexpr const char* kUsage =
    "usage: bookpack -o OUTPUT --record RECORD [--logo LOGO.bmp] [--icon ICON.ico]\n"
    "                [--reader READER] BOOKDIR\n"
    "       bookpack --res BOOK.res -o OUTPUT [--reader READER]\n"
    "       bookpack --list BOOK\n";

// A failure the user can fix; main prints it and exits with status 1.
struct Failure {
    std::string message;
};

struct UsageError {
    std::string message;
};

struct Options {
    std::string output, record, logo, icon, reader, res, list;
    std::vector<std::string> positional;
};

std::string Errno() {
    return std::strerror(errno);
}

std::vector<std::uint8_t> ReadFile(const fs::path& path, const char* what) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        throw Failure{std::string("cannot read the ") + what + " " + path.string() +
                      ": it is a directory"};
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        throw Failure{std::string("cannot read the ") + what + " " + path.string() + ": " +
                      Errno()};
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        throw Failure{std::string("cannot read the ") + what + " " + path.string()};
    }
    return bytes;
}

Options ParseArgs(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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

// The record as the author wrote it, less the one line ending editors add.
std::vector<std::uint8_t> RecordBytes(const fs::path& path) {
    auto bytes = ReadFile(path, "record");
    if (!bytes.empty() && bytes.back() == '\n') {
        bytes.pop_back();
        if (!bytes.empty() && bytes.back() == '\r') {
            bytes.pop_back();
        }
    }
    return bytes;
}

struct BookFile {
    std::string upper_name;
    fs::path path;
};

std::vector<BookFile> CollectBookFiles(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        throw Failure{"the book folder " + dir.string() + " does not exist or is not a folder"};
    }
    std::vector<BookFile> files;
    std::map<std::string, std::string> by_key; // CaseKey -> original name
    fs::directory_iterator it(dir, ec);
    if (ec) {
        throw Failure{"cannot read the book folder " + dir.string() + ": " + ec.message()};
    }
    for (const fs::directory_entry& entry : it) {
        if (!entry.is_regular_file(ec)) {
            continue;
        }
        const std::string name = entry.path().filename().string();
        if (!vellumo::Utf8ToUtf16(name)) {
            throw Failure{"the book file name " + name + " is not UTF-8 text"};
        }
        const auto [at, inserted] = by_key.try_emplace(vellumo::CaseKey(name), name);
        if (!inserted) {
            throw Failure{"the book files " + at->second + " and " + name +
                          " have the same name once upper-cased"};
        }
        files.push_back({vellumo::UpperCaseUtf8(name), entry.path()});
    }
    std::sort(files.begin(), files.end(),
              [](const BookFile& a, const BookFile& b) { return a.upper_name < b.upper_name; });
    return files;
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

bool SameFile(const fs::path& a, const fs::path& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) {
        return false;
    }
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The reader's own bytes: everything before the package it may already carry.
Bytes ReaderProgram(const vellumo::MappedFile& reader, const fs::path& path) {
    try {
        if (const auto where = vellumo::find_package_trailer(reader.bytes())) {
            return reader.bytes().first(static_cast<std::size_t>(where->start()));
        }
    } catch (const Error& e) {
        throw Failure{"the reader " + path.string() + " carries a damaged package trailer"};
    }
    return reader.bytes();
}

// The index of a checked .res, read back through the reader's own lookup code before
// it is written, so a book whose index the reader would refuse is never made.
std::vector<std::uint8_t> IndexFor(Bytes package, const std::string& what) {
    try {
        std::vector<std::uint8_t> index = vellumo::BuildPackageIndex(package);
        vellumo::ResourcePackage::with_index(package, index).verify();
        return index;
    } catch (const Error& e) {
        throw Failure{what + ": " + e.what()};
    }
}

// Writes reader + package + index + trailer to a temporary file beside OUTPUT and
// renames it into place, so a failure never leaves a half-written book behind.
void WriteBook(const fs::path& reader_path, const fs::path& output, Bytes package,
               const std::string& what) {
    std::error_code ec;
    if (SameFile(reader_path, output)) {
        throw Failure{"the output " + output.string() +
                      " is the reader itself; choose another"
                      " output file"};
    }
    vellumo::MappedFile reader = [&] {
        try {
            return vellumo::MappedFile::open(reader_path);
        } catch (const Error& e) {
            throw Failure{std::string("cannot read the reader ") + e.what()};
        }
    }();
    const Bytes program = ReaderProgram(reader, reader_path);
    const std::vector<std::uint8_t> index = IndexFor(package, what);
    const auto trailer = vellumo::res::EncodeTrailer(program.size(), package.size(),
                                                     program.size() + package.size(), index.size());

    const fs::path dir = output.has_parent_path() ? output.parent_path() : fs::path(".");
    std::string temp = (dir / ("." + output.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        throw Failure{"cannot create a file in " + dir.string() + ": " + Errno()};
    }
    const auto fail = [&](const std::string& what) {
        const std::string why = Errno();
        ::close(fd);
        ::unlink(temp.c_str());
        throw Failure{what + ": " + why};
    };
    for (const Bytes part : {program, package, Bytes(index), Bytes(trailer)}) {
        std::size_t done = 0;
        while (done < part.size()) {
            const ssize_t n = ::write(fd, part.data() + done, part.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                fail("cannot write " + output.string());
            }
            done += static_cast<std::size_t>(n);
        }
    }
    if (::fchmod(fd, 0755) != 0) {
        fail("cannot make " + output.string() + " executable");
    }
    if (::fsync(fd) != 0) {
        fail("cannot write " + output.string());
    }
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        throw Failure{"cannot write " + output.string() + ": " + Errno()};
    }
    if (::rename(temp.c_str(), output.c_str()) != 0) {
        const std::string why = Errno();
        ::unlink(temp.c_str());
        throw Failure{"cannot write " + output.string() + ": " + why};
    }
}

void CheckPackage(Bytes package, const std::string& what) {
    try {
        const auto parsed = vellumo::ResourcePackage::parse(package);
        if (parsed.find(ResId::text(std::string(vellumo::kResRecordType)),
                        ResId::number(vellumo::kResRecordName)) == nullptr) {
            throw Failure{what + " holds no book record (CUSTOM 101)"};
        }
    } catch (const Error& e) {
        throw Failure{what + ": " + e.what()};
    }
}

int Pack(const Options& o) {
    if (o.positional.size() != 1) {
        throw UsageError{o.positional.empty() ? "name the book folder"
                                              : "name exactly one book folder"};
    }
    if (o.record.empty()) {
        throw UsageError{"name the book record with --record"};
    }
    const auto record = RecordBytes(o.record);
    const auto files = CollectBookFiles(o.positional[0]);

    vellumo::res::ResWriter writer;
    writer.add(ResId::text(std::string(vellumo::kResRecordType)),
               ResId::number(vellumo::kResRecordName), record);
    for (const BookFile& file : files) {
        const auto bytes = ReadFile(file.path, "book file");
        writer.add(ResId::number(vellumo::kResTypeBookFile), ResId::text(file.upper_name), bytes);
    }
    if (!o.logo.empty()) {
        try {
            writer.add(ResId::number(vellumo::kResTypeBitmap), ResId::number(vellumo::kResLogoName),
                       vellumo::res::BitmapResourceFromBmp(ReadFile(o.logo, "logo")));
        } catch (const Error& e) {
            throw Failure{"the logo " + o.logo + " cannot be used: " + e.what()};
        }
    }
    if (!o.icon.empty()) {
        vellumo::res::IconResources icon;
        try {
            icon =
                vellumo::res::IconResourcesFromIco(ReadFile(o.icon, "icon"), vellumo::kResIconName);
        } catch (const Error& e) {
            throw Failure{"the icon " + o.icon + " cannot be used: " + e.what()};
        }
        for (std::size_t i = 0; i < icon.images.size(); ++i) {
            writer.add(ResId::number(vellumo::kResTypeIcon),
                       ResId::number(static_cast<std::uint16_t>(vellumo::kResIconName + i)),
                       icon.images[i]);
        }
        writer.add(ResId::number(vellumo::kResTypeGroupIcon),
                   ResId::number(vellumo::kResIconGroupName), icon.group);
    }
    CheckPackage(writer.bytes(), "the package just built");

    // Worth a word, not a refusal: tests make books without a home page on purpose.
    const auto parsed = vellumo::ParseBookRecord(record);
    if (parsed.HomePage.empty()) {
        std::cerr << "bookpack: warning: the record names no home page (field 3 is empty)\n";
    } else if (std::none_of(files.begin(), files.end(), [&](const BookFile& f) {
                   return vellumo::EqualsIgnoringCase(f.upper_name, parsed.HomePage);
               })) {
        std::cerr << "bookpack: warning: the home page " << parsed.HomePage
                  << " is not in the book folder\n";
    }

    WriteBook(o.reader.empty() ? DefaultReader() : fs::path(o.reader), o.output, writer.bytes(),
              "the package just built");
    return 0;
}

int AttachRes(const Options& o) {
    if (!o.positional.empty() || !o.record.empty() || !o.logo.empty() || !o.icon.empty()) {
        throw UsageError{"--res takes no book folder, record, logo or icon"};
    }
    const auto res = ReadFile(o.res, "resource file");
    CheckPackage(res, o.res);
    WriteBook(o.reader.empty() ? DefaultReader() : fs::path(o.reader), o.output, res, o.res);
    return 0;
}

int List(const Options& o) {
    vellumo::MappedFile book = [&] {
        try {
            return vellumo::MappedFile::open(o.list);
        } catch (const Error& e) {
            throw Failure{std::string("cannot read the book ") + e.what()};
        }
    }();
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
    try {
        const Options o = ParseArgs(argc, argv);
        if (!o.list.empty()) {
            if (!o.output.empty() || !o.res.empty() || !o.record.empty() || !o.positional.empty()) {
                throw UsageError{"--list takes only the book to list"};
            }
            return List(o);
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
    } catch (const std::exception& e) {
        std::cerr << "bookpack: " << e.what() << "\n";
        return 1;
    }
}

/*
 * Stages a packed book as a Debian file tree in a scratch folder, gathers its control fields and
 * has dpkg-deb turn the tree into a package. BuildDeb drives the rest: it fills the tree first,
 * then asks dpkg-shlibdeps and dpkg-query for the dependencies, and writes the control file last,
 * since its size and Depends fields come from the earlier steps. Text from the book's record
 * passes through OneLine before it becomes a field, and a tool that exits with a non-zero status
 * ends the build with a Failure.
 */
#include "tools/bookpack/deb.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "book/app_id.h"
#include "tools/bookpack/input.h"
#include "tools/bookpack/output.h"
#include "tools/bookpack/subprocess.h"

namespace vellumo::bookpack {
namespace {

namespace fs = std::filesystem;

// A control field's value on one line: line breaks and other control characters become
// blanks; C1 controls (U+0080 to U+009F, from the record's bytes 0x81, 0x8D, 0x8F, 0x90
// and 0x9D) go.
std::string OneLine(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Read as unsigned: where plain char is signed, the bytes of a UTF-8 letter would be
        // negative, count as below 0x20 and turn into blanks.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        out += c < 0x20 || c == 0x7F ? ' ' : text[i];
    }
    const auto first = out.find_first_not_of(' ');
    const auto last = out.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // The year is taken to start in March, which makes a leap day its last day; January and
    // February belong to the year before.
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // For 2024-06-01: era 5, yoe 24, doy (153 * 3 + 2) / 5 + 1 - 1 = 92, doe 8760 + 6 - 0 + 92 =
    // 8858, and 730485 + 8858 - 719468 = 19875 days.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The environment wins when it holds digits alone; otherwise the compile date at midnight UTC is
// used, and 0 when that does not parse.
std::string SourceDateEpoch(const std::string& compile_date) {
    if (const char* env = std::getenv("SOURCE_DATE_EPOCH");
        env != nullptr && *env != '\0' &&
        std::string(env).find_first_not_of("0123456789") == std::string::npos) {
        return env;
    }
    unsigned y = 0, m = 0, d = 0;
    char tail = 0;
    // The %c catches leftovers: "2024-06-01" fills three fields and is accepted, "2024-06-01x"
    // fills four and is not.
    if (std::sscanf(compile_date.c_str(), "%4u-%2u-%2u%c", &y, &m, &d, &tail) == 3 && y >= 1970 &&
        m >= 1 && m <= 12 && d >= 1 && d <= 31) {
        return std::to_string(DaysFromCivil(y, m, d) * 86400);
    }
    return "0";
}

// The mode is set after writing, so it does not depend on the umask.
void Put(const fs::path& path, const std::vector<std::uint8_t>& bytes, fs::perms mode) {
    const fs::path dir = path.parent_path();
    fs::create_directories(dir);
    WriteDataFiles(dir, {{path.filename().string(), bytes}});
    fs::permissions(path, mode);
}

std::vector<std::uint8_t> Text(const std::string& s) {
    return {s.begin(), s.end()};
}

// The text in what opens the error message, so callers word it as an activity. Exit status 127 is
// taken to mean that the program was not found.
ProgramResult Must(const std::vector<std::string>& argv, const fs::path& cwd,
                   const std::string& what, const std::vector<std::string>& env = {}) {
    ProgramResult r = RunProgram(argv, cwd, env);
    if (r.status != 0) {
        throw Failure{what + " failed (" + argv[0] +
                      (r.status == 127 ? " is missing; run scripts/install-deps" : "") +
                      "): " + OneLine(r.err)};
    }
    return r;
}

// ", DEPENDENCY" for each library: the one its package declares for the programs that use
// it (the package's shlibs file).
std::string LoadedLibrariesDepends(const std::vector<std::string>& files, const fs::path& cwd) {
    std::string depends;
    for (const std::string& file : files) {
        // "libwebkit2gtk-4.1-0:amd64: /usr/lib/x86_64-linux-gnu/libwebkit2gtk-4.1.so.0"
        const std::string owner =
            Must({"dpkg-query", "-S", file}, cwd, "asking dpkg which package has " + file).out;
        // The search includes the blank because the name may hold a colon itself:
        // "libwebkit2gtk-4.1-0:amd64: /usr/..." must keep its ":amd64".
        const std::string package = owner.substr(0, owner.find(": "));
        // Lines "NAME VERSION DEPENDENCY", for the library NAME.so.VERSION.
        const std::string shlibs = Must({"dpkg-query", "--control-show", package, "shlibs"}, cwd,
                                        "reading the shlibs file of " + package)
                                       .out;
        const std::string soname = fs::path(file).filename().string();
        std::string dependency;
        std::size_t line_start = 0;
        while (line_start < shlibs.size() && dependency.empty()) {
            // A last line without a line break ends at the end of the text, and the next start
            // then lies past it, which stops the loop.
            const std::size_t line_end = std::min(shlibs.find('\n', line_start), shlibs.size());
            std::istringstream line(shlibs.substr(line_start, line_end - line_start));
            line_start = line_end + 1;
            std::string name, version;
            // "libwebkit2gtk-4.1 0 DEPENDENCY" matches the file name libwebkit2gtk-4.1.so.0; the
            // rest of the line is the dependency, blanks and version limits included.
            if (line >> name >> version && name + ".so." + version == soname)
                std::getline(line >> std::ws, dependency);
        }
        if (dependency.empty())
            throw Failure{package + "'s shlibs file names no dependency for " + soname};
        depends += ", " + OneLine(dependency);
    }
    return depends;
}

// "Recommends: a, b\n", or nothing.
std::string Recommends(const std::vector<std::string>& packages) {
    std::string line;
    for (const std::string& p : packages) {
        line += (line.empty() ? "Recommends: " : ", ") + p;
    }
    // An empty list must add no line at all, since a blank line would end the control paragraph.
    return line.empty() ? line : line + "\n";
}

} // namespace

std::string DebPackageName(const BookIdentity& book) {
    // The prefix is cut off by length, not compared, so the id must already start with it.
    return book.id.substr(kBookIdPrefix.size());
}

std::string DebVersion(const std::string& date) {
    if (date.empty() || date[0] < '0' || date[0] > '9' ||
        date.find_first_not_of(
            "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.+~-") !=
            std::string::npos) {
        return "1";
    }
    std::string v = date;
    for (char& c : v) {
        // In a Debian version a hyphen sets off the package revision, so a date must not keep its
        // own.
        c = c == '-' ? '.' : c;
    }
    return v;
}

void BuildDeb(const DebBook& book, const fs::path& out) {
    const std::string name = DebPackageName(book.identity);
    const std::string id = book.identity.id;
    const ScratchFolder scratch("bookpack-deb");
    // dpkg-shlibdeps looks for the package's files under debian/NAME beside
    // debian/control.
    const fs::path root = scratch.path() / "debian" / name;
    const auto copy = [&](const fs::path& to) {
        fs::create_directories(to.parent_path());
        fs::copy_file(book.program, to);
        fs::permissions(to, fs::perms(0755));
    };
    const fs::path program = root / "usr/lib" / id / id;
    copy(program);
    // exec puts the reader in the shell's place, and the quoted "$@" hands on arguments with
    // blanks whole.
    Put(root / "usr/bin" / name, Text("#!/bin/sh\nexec /usr/lib/" + id + "/" + id + " \"$@\"\n"),
        fs::perms(0755));
    for (const DataFile& f : DesktopFiles(book.identity, "/usr/bin/" + name, book.icons)) {
        Put(root / "usr/share" / f.path, f.bytes, fs::perms(0644));
    }
    for (const DataFile& f : book.extra) {
        Put(root / "usr" / f.path, f.bytes, fs::perms(0644));
        // Manual pages go in compressed, without a time stamp that would change the bytes.
        if (f.path.starts_with("share/man/")) {
            // gzip replaces the page with a .gz file, so the size added up below is the compressed
            // one.
            Must({"gzip", "-9n", (root / "usr" / f.path).string()}, scratch.path(),
                 "compressing the manual page");
        }
    }
    // A stub for dpkg-shlibdeps, which reads it from its working folder; the package's real
    // control file goes under DEBIAN later.
    Put(scratch.path() / "debian/control",
        Text("Source: " + name + "\n\nPackage: " + name + "\nArchitecture: any\n"),
        fs::perms(0644));

    const std::string shlibs =
        Must({"dpkg-shlibdeps", "-O", "-e", program.lexically_relative(scratch.path()).string()},
             scratch.path(), "working out the libraries the reader needs")
            .out;
    const std::string key = "shlibs:Depends=";
    const auto at = shlibs.find(key);
    if (at == std::string::npos) {
        throw Failure{"dpkg-shlibdeps named no libraries for the reader"};
    }
    // The value runs from after "shlibs:Depends=" to the end of that line. LoadedLibrariesDepends
    // starts each entry with a comma, so the two join directly.
    const std::string depends =
        OneLine(shlibs.substr(at + key.size(), shlibs.find('\n', at) - at - key.size())) +
        LoadedLibrariesDepends(book.loaded_libraries, scratch.path());
    const std::string arch = OneLine(
        Must({"dpkg", "--print-architecture"}, scratch.path(), "asking dpkg for the architecture")
            .out);

    // Added up before DEBIAN exists, so that the control file is not counted as installed.
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) {
            bytes += e.file_size();
        }
        // Folders were created under the caller's umask; a strict one would leave them closed to
        // other users once installed.
        if (e.is_directory()) {
            fs::permissions(e.path(), fs::perms(0755));
        }
    }
    std::string maintainer_name = OneLine(book.record.Author);
    // These characters would break the "Name <email>" form of the Maintainer field.
    std::erase_if(maintainer_name, [](char c) { return c == '<' || c == '>' || c == ','; });
    std::string email = OneLine(book.record.Email);
    if (email.find('@') == std::string::npos || email.find_first_of(" <>,") != std::string::npos) {
        email = "unknown@invalid";
    }
    const std::string title = OneLine(book.identity.title);
    // Installed-Size is in KiB, rounded up: 1025 bytes give 2. The line after Description starts
    // with a blank because that marks it as a continuation, not a new field.
    std::string control =
        "Package: " + name + "\nVersion: " + DebVersion(OneLine(book.record.CompileDate)) +
        "\nArchitecture: " + arch +
        "\nMaintainer: " + (maintainer_name.empty() ? "Unknown" : maintainer_name) + " <" + email +
        ">\nInstalled-Size: " + std::to_string((bytes + 1023) / 1024) + "\nDepends: " + depends +
        "\n" + Recommends(book.recommends) + "Section: doc\nPriority: optional\n" +
        "Description: " + (title.empty() ? std::string("Untitled book") : title) + "\n A book" +
        (maintainer_name.empty() ? std::string() : " by " + maintainer_name) +
        ", to read in its own window.\n";
    Put(root / "DEBIAN/control", Text(control), fs::perms(0644));
    // The walk above ran before DEBIAN was made and does not visit root itself, so both get their
    // modes here.
    fs::permissions(root / "DEBIAN", fs::perms(0755));
    fs::permissions(root, fs::perms(0755));

    // Written as every output is: a hidden file beside it, renamed into place once whole,
    // removed on failure and on the signals.
    TempOutput package(fs::absolute(out));
    // The tool runs in the scratch folder, hence the absolute output path above.
    // --root-owner-group records root as owner, whoever runs the build.
    const auto result = RunProgram(
        {"dpkg-deb", "--root-owner-group", "-Zgzip", "--build", root.string(),
         package.temporary_path().string()},
        scratch.path(), {"SOURCE_DATE_EPOCH=" + SourceDateEpoch(book.record.CompileDate)});
    // Checked here rather than through Must so that the message names the package the author asked
    // for; throwing skips the commit below.
    if (result.status != 0) {
        throw Failure{"dpkg-deb could not build " + out.string() + ": " + OneLine(result.err)};
    }
    package.finish(0644);
    package.commit();
}

} // namespace vellumo::bookpack

// Runs the real bookpack program on temporary folders and reads its books back.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "book/identity.h"
#include "book/reader_mark.h"
#include "book/record.h"
#include "platform/base/bytes.h"
#include "platform/base/case.h"
#include "platform/error.h"
#include "platform/resource/package.h"
#include "platform/resource/res_writer.h"
#include "search/page_text.h"
#include "search/search_index.h"

namespace vellumo {
namespace {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

// Exactly one of the two numbers tells how a run ended. A normal exit with code 1 gives status 1
// and signal 0; a run ended by SIGTERM gives status -1 and that signal's number. A test that wants
// status 0 or 1 therefore also fails when bookpack dies by a signal.
struct RunResult {
    int status = -1;
    int signal = 0; // the signal that ended it, if one did
    // Filled by Wait from the files the child wrote its standard output and standard error to,
    // after the child has ended.
    std::string out, err;
};

// Reads to the end of the stream through its buffer, so zero bytes and line endings come through
// unchanged. A file that cannot be opened gives an empty vector, the same as an empty file, so
// callers that compare contents must first make sure the file is there.
ByteVector ReadAll(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Goes through ReadAll, so the string may hold zero bytes and bytes that are not UTF-8; nothing is
// converted.
std::string ReadText(const fs::path& path) {
    const ByteVector b = ReadAll(path);
    return {b.begin(), b.end()};
}

// Replaces what the file held before. The stream is a temporary that is closed at the end of the
// statement, so the bytes are in the file before a run of bookpack is started on it.
void WriteAll(const fs::path& path, const ByteVector& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text) {
    WriteAll(path, ByteVector(text.begin(), text.end()));
}

// A 2 x 2 24-bit BMP file.
ByteVector SmallBmp() {
    // These two bytes and the next three fields make the 14-byte file header: 2 + 4 + 4 + 4.
    // Packing has to strip exactly this header from a logo, which the first test checks by
    // comparing from byte 14 on.
    ByteVector b{'B', 'M'};
    LeWriter w(b);
    // The whole file is 70 bytes. A row of two 3-byte pixels takes 6 bytes and is padded to a
    // multiple of 4, so 8, and two rows make the 16 bytes of pixels.
    w.u32(14 + 40 + 16);
    w.u32(0);
    // Pixels start at byte 54, right behind the file header and the 40-byte image header.
    w.u32(14 + 40);
    w.u32(40);
    w.u32(2);
    w.u32(2);
    w.u16(1);
    w.u16(24);
    // The fields from the header's own size to the bit count took 4 + 4 + 4 + 2 + 2 = 16 bytes;
    // six zero words bring the image header to its 40.
    w.zeros(6 * 4);
    // Sixteen different byte values, so pixel data that was shifted, cut or reordered would not
    // compare equal.
    for (std::uint8_t i = 0; i < 16; ++i) {
        w.u8(i);
    }
    return b;
}

// An ICO with two made-up DIB images of 48 and 60 bytes; the second entry leaves
// planes and bit count zero, so the group must take them from the image header.
ByteVector TwoImageIco() {
    // The writer appends to this same vector, so the direct inserts below and the writer's calls
    // can be mixed as long as they stay in file order.
    ByteVector b;
    LeWriter w(b);
    w.u16(0);
    w.u16(1);
    w.u16(2);
    // The images start behind the 6-byte header and two 16-byte directory entries, at byte 38. The
    // second one follows at 38 + 48 = 86, and the tests slice the file at these two places.
    const std::uint32_t first = 6 + 2 * 16;
    // The single-byte fields of a directory entry: width, height, colour count and a reserved
    // zero. Planes, bit count, data size and data offset follow, 16 bytes in all.
    b.insert(b.end(), {32, 32, 0, 0});
    // This entry states its planes and bit count (1 and 8), so the group can take them over from
    // the directory.
    w.u16(1);
    w.u16(8);
    w.u32(48);
    w.u32(first);
    b.insert(b.end(), {16, 16, 0, 0});
    // Both are left at zero here, although the image's own header says 1 plane and 4 bits. The
    // group test expects 1 and 4, which can only come from that header.
    w.u16(0);
    w.u16(0);
    w.u32(60);
    w.u32(first + 48);
    // The order has to match the directory: the 48-byte image at byte 38, then the 60-byte one at
    // byte 86.
    for (std::uint32_t size : {48U, 60U}) {
        ByteVector img;
        LeWriter iw(img);
        iw.u32(40);
        iw.u32(size == 48 ? 32 : 16);
        // The height in an icon's image header counts the colour rows and the mask rows together,
        // so it is twice the width for a square icon: 64 for 32, 32 for 16.
        iw.u32(size == 48 ? 64 : 32);
        iw.u16(1);
        iw.u16(size == 48 ? 8 : 4);
        // The fields written so far take 16 bytes; the rest is filled with the image's size as a
        // byte value, 48 or 60. The two images thus differ, and swapping them in the book would
        // show.
        img.resize(size, static_cast<std::uint8_t>(size));
        w.bytes(img);
    }
    return b;
}

// A complete record: all 27 fields.
const std::string kFullRecord = "Caf\xE9 book;Me;index.htm;2024;me@example.org;https://example.org;"
                                "C1;C2;C3;Back;Forward;Reload;Home;Stop;Find;Print;About;"
                                "14737632;-2147483630;;;;;;;;false";

// A program that passes for a reader: any bytes, with the mark every reader carries.
ByteVector FakeReader() {
    // The literal is split behind \x7F because the E of ELF is a hexadecimal digit and would be
    // read as part of the escape. The explicit length of 30 keeps the zero byte and the word
    // behind it, where a plain C string would end.
    const std::string text("\x7F"
                           "ELF fake reader program\0bytes",
                           30);
    ByteVector b(text.begin(), text.end());
    const auto mark = ReaderMark();
    // The mark is what lets this file through as a reader; the error tables use files without it,
    // or with half of it, to see them refused.
    b.insert(b.end(), mark.begin(), mark.end());
    // A few bytes follow the mark, so it is found only by a search that looks inside the file and
    // not just at its end.
    b.insert(b.end(), {0, 'e', 'n', 'd'});
    return b;
}

// How a run is made: a limit on its heap, as another user, with standard input.
struct RunOptions {
    // In bytes, applied as RLIMIT_DATA to the child alone. When empty, the child keeps the limits
    // of the test process.
    std::optional<rlim_t> data_limit{};
    // Takes effect only when the tests run as root, since others cannot change user; otherwise the
    // run stays with the user who started the tests.
    bool as_nobody = false;
    // Relative paths in the arguments are resolved from here. The files that catch the output do
    // not depend on it, as they are opened before the change of folder.
    std::optional<fs::path> cwd{};
    std::vector<std::pair<std::string, std::string>> env{}; // set in the child
};

// Turns a view of bytes into a string that owns its copy, so book entries can be compared with
// text and a mismatch is printed readably.
std::string Slice(Bytes b) {
    return {b.begin(), b.end()};
}

// Members are public so the error table's set-up functions can arrange files.
class Bookpack : public ::testing::Test {
public:
    // Gives each case a folder of its own with an empty book folder and a fake reader. The record
    // and the pages come later, from MakeBook or from the case itself, so a case can leave out
    // what it wants to be missing.
    void SetUp() override {
        // mkdtemp writes the chosen letters over the six X in place, which is why the pattern is a
        // string that can be changed and is then used as the folder's name.
        std::string pattern = (fs::temp_directory_path() / "vellumo-bookpack-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // The book folder is one level below the case's folder, so there is room for files that
        // lie outside the book but are still cleaned up and still seen by Snapshot.
        book_ = dir_ / "pages";
        fs::create_directory(book_);
        reader_ = dir_ / "reader";
        WriteAll(reader_, FakeReader());
        // The output has a folder to itself. Whatever appears in it during a run comes from
        // bookpack, so OutDirListing can show temporary files as well as the finished book.
        out_ = dir_ / "out" / "Book";
        fs::create_directory(out_.parent_path());
    }
    void TearDown() override {
        // Undo what a case did to keep its own files from being read.
        for (const auto& [rel, state] : Snapshot()) {
            // Links are left out because changing permissions follows a link, and some cases make
            // links to a device, to nothing or in a loop. Snapshot reports a link as a link, so
            // its type alone decides.
            if (S_ISDIR(std::get<0>(state)) || S_ISREG(std::get<0>(state))) {
                // Owner rights are added to what is there. Without them, remove_all could not list
                // or empty a folder whose permissions a case had taken away.
                fs::permissions(dir_ / rel, fs::perms::owner_all, fs::perm_options::add);
            }
        }
        // Links are removed as links, so what they point to outside the case's folder stays as it
        // is.
        fs::remove_all(dir_);
    }

    // Starts bookpack; `wait` collects it. The child is killed by an alarm after 20 s, so
    // a run that would block for ever fails instead of hanging the test.
    pid_t Start(const std::vector<std::string>& args, const RunOptions& options = {}) {
        // Both names are the same for each run of a case, and opening them empties them. Wait
        // therefore has to read one run's output before the next run starts.
        const fs::path out_file = dir_ / "stdout";
        const fs::path err_file = dir_ / "stderr";
        // From here on the child must not return into the test framework. It either becomes
        // bookpack or leaves through _exit, which skips the exit handlers and buffered output it
        // inherited from the test process.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Opened before the user and the folder are changed, so the file is made with the
            // tests' own rights and under the path the parent will read.
            const int o = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int e = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            ::dup2(o, 1);
            ::dup2(e, 2);
            if (options.data_limit) {
                // The soft and the hard limit are set alike, so the program cannot raise its own
                // limit again. Limits survive execv and thus apply to bookpack.
                const rlimit limit{*options.data_limit, *options.data_limit};
                ::setrlimit(RLIMIT_DATA, &limit);
            }
            // The group goes first: once the process has given up root, it may no longer change
            // its group. If either step fails the child exits with 126, so the case fails instead
            // of passing with root's rights.
            if (options.as_nobody && ::geteuid() == 0 &&
                (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                ::_exit(126);
            }
            // The status 125 sets a wrong working folder apart from 126 for a failed change of
            // user and 127 for a program that could not be started.
            if (options.cwd && ::chdir(options.cwd->c_str()) != 0) {
                ::_exit(125);
            }
            // Added to the inherited environment, replacing a variable that is already set. PATH
            // and the like thus stay as they were.
            for (const auto& [key, value] : options.env) {
                ::setenv(key.c_str(), value.c_str(), 1);
            }
            ::alarm(20);
            // The path of the program serves as argument zero. The casts are needed because execv
            // takes pointers to non-const characters, though it does not write through them.
            std::vector<char*> argv{const_cast<char*>(BOOKPACK_PATH)};
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            ::execv(BOOKPACK_PATH, argv.data());
            ::_exit(127);
        }
        // Reached by the parent alone. The caller has to hand this number to Wait, or the child
        // stays uncollected and its output unread.
        return pid;
    }

    // Blocks until the child ends, which the alarm set in Start bounds to about 20 seconds. Both
    // output files are complete by then and can be read as a whole.
    RunResult Wait(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        RunResult r;
        // A run that a signal ended has no exit code, so -1 is reported, which no exit can give:
        // exit codes lie between 0 and 255.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        r.out = ReadText(dir_ / "stdout");
        r.err = ReadText(dir_ / "stderr");
        return r;
    }

    // For runs the test does not have to interfere with. The signal tests call Start and Wait
    // themselves, to send a signal in between.
    RunResult Run(const std::vector<std::string>& args, const RunOptions& options = {}) {
        return Wait(Start(args, options));
    }

    // The ordinary command line, with the book folder last. It names record.txt in the case's
    // folder without making it, so the case has to write the record first. With adds to this list,
    // and Replace exchanges one option's value in it.
    std::vector<std::string> PackArgs(const fs::path& reader) {
        return {"-o",       out_.string(),   "--record",    (dir_ / "record.txt").string(),
                "--reader", reader.string(), book_.string()};
    }

    // The sample book the tests share. Its contents are chosen so that packing succeeds but still
    // gives warnings: the start page links to one other page, and nothing refers to the remaining
    // four files.
    void MakeBook() {
        // Written with a line ending that is not part of the record; the book is expected to store
        // kFullRecord without it.
        WriteText(dir_ / "record.txt", kFullRecord + "\r\n");
        // The link has a non-ASCII name, so café.htm counts as used only if the name in the page
        // and the name on disk are matched as the same text.
        WriteText(book_ / "index.htm", "<html><a href=\"café.htm\">x</a></html>");
        WriteText(book_ / "café.htm", "<p>café</p>");
        // Holds bytes of value 0 and 255, which would be lost or changed if pages were handled as
        // text.
        WriteAll(book_ / "cover.gif", ByteVector{'G', 'I', 'F', '8', '9', 'a', 0, 0, 1, 255});
        // An empty file is a valid page and is expected in the book with a size of 0.
        WriteText(book_ / "empty.txt", "");
        // Two levels deep, so that a walk which stopped at the first level of folders would miss
        // dot.gif.
        fs::create_directories(book_ / "images" / "old");
        WriteAll(book_ / "images" / "old" / "dot.gif", ByteVector{'G', 'I', 'F', '8', '7', 'a'});
        fs::create_directory(book_ / "css");
        // The capital in the name shows that names are matched without regard to case. The text is
        // 17 bytes long, the size the listing test expects.
        WriteText(book_ / "css" / "Style.css", "p { color: teal }");
        // The logo and the icon lie beside the book folder and not in it, so they are not packed
        // as pages and enter a book only through --logo and --icon.
        WriteAll(dir_ / "logo.bmp", SmallBmp());
        WriteAll(dir_ / "icon.ico", TwoImageIco());
    }

    // "{dir}" and "{book}" in a message stand for this case's folders.
    std::string Expand(std::string text) const {
        // {dir} is replaced first, then {book}. For a case in /tmp/x, "{book}/a.htm" becomes
        // "/tmp/x/pages/a.htm".
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"{dir}", dir_.string()},
              {"{book}", book_.string()}}) {
            // Searches from the start again after each replacement, so a placeholder may appear
            // several times in one message. This ends because the folders' paths do not themselves
            // contain a placeholder.
            for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
                text.replace(at, key.size(), value);
            }
        }
        return text;
    }

    // Every file under the case's folder, without following links, with what would
    // change if it were written, replaced or added (bookpack's own output aside).
    using FileState = std::tuple<unsigned, std::uintmax_t, ino_t, std::int64_t>;
    // Taken before and after a run and compared as a whole, it shows that the run changed nothing.
    // The sorted map makes two snapshots equal whatever order the folders list their files in.
    std::map<std::string, FileState> Snapshot() {
        std::map<std::string, FileState> files;
        SnapshotInto(dir_, files);
        return files;
    }
    // Calls itself for subfolders and keeps adding to the same map, so the keys stay relative to
    // the case's folder, as in "pages/css/Style.css".
    void SnapshotInto(const fs::path& dir, std::map<std::string, FileState>& files) {
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string rel = e.path().lexically_relative(dir_).string();
            // Start empties and rewrites these two in each run, so they would differ even when
            // bookpack changed nothing. Only the two at the top are skipped; a file of that name
            // further down has a longer relative path.
            if (rel == "stdout" || rel == "stderr") {
                continue;
            }
            struct stat st {};
            ::lstat(e.path().c_str(), &st);
            // A file that is replaced by renaming gets another inode number, a rewrite in place
            // changes the time or the size, and adding or removing a name changes the time of the
            // folder. The time is in nanoseconds, so a change within the same second is seen too.
            files[rel] = {st.st_mode, static_cast<std::uintmax_t>(st.st_size), st.st_ino,
                          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                              st.st_mtim.tv_nsec};
            // A folder its owner may not read is recorded but not entered, since the iterator
            // would throw on it. A link to a folder is not entered either, because lstat reports
            // the link itself.
            if (S_ISDIR(st.st_mode) && (st.st_mode & S_IRUSR) != 0) {
                SnapshotInto(e.path(), files);
            }
        }
    }

    // Hidden names are included, which matters because bookpack's temporary files start with a
    // dot. The set allows comparison with a list of names in whatever order.
    std::set<std::string> OutDirListing() {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(out_.parent_path())) {
            names.insert(e.path().filename().string());
        }
        return names;
    }

    // Paths of the case's folder, the book folder, the fake reader and the output file. The output
    // file does not exist until a run succeeds or a case puts something there.
    fs::path dir_, book_, reader_, out_;
};

// Packs the sample book with a logo and an icon and checks the result in four ways: by looking up
// entries, by the listing, against the in-memory writer, and by the messages. The later parts
// reuse the bytes taken in the earlier ones, so their order matters.
TEST_F(Bookpack, PacksListsAndReadsBackEveryEntry) {
    MakeBook();
    auto args = PackArgs(reader_);
    args.insert(args.end(),
                {"--logo", (dir_ / "logo.bmp").string(), "--icon", (dir_ / "icon.ico").string()});
    const RunResult r = Run(args);
    // Stops here on failure, since everything below reads the book this run should have written.
    ASSERT_EQ(r.status, 0) << r.err;
    // Warnings do not stop packing; they are told, in the checks' form.
    EXPECT_EQ(r.err, Expand("{dir}/logo.bmp:1: warning: the logo is 2 x 2 pixels; the toolbar"
                            " shows it at 154 x 53, so it will be stretched [logo-size]\n"
                            "{book}/cover.gif:1: warning: nothing in the book refers to this file"
                            " [unreferenced-file]\n"
                            "{book}/css/Style.css:1: warning: nothing in the book refers to this"
                            " file [unreferenced-file]\n"
                            "{book}/empty.txt:1: warning: nothing in the book refers to this file"
                            " [unreferenced-file]\n"
                            "{book}/images/old/dot.gif:1: warning: nothing in the book refers to"
                            " this file [unreferenced-file]\n"));

    const ByteVector file = ReadAll(out_);
    const ByteVector reader = ReadAll(reader_);
    ASSERT_GT(file.size(), reader.size());
    // The reader's bytes stand unchanged at the front, so the book is still a program that can
    // start; the package is behind them.
    EXPECT_TRUE(std::equal(reader.begin(), reader.end(), file.begin()));
    // The fake reader was written as a plain file without execute permission, so the permission on
    // the book has to come from bookpack itself.
    EXPECT_NE(fs::status(out_).permissions() & fs::perms::owner_exec, fs::perms::none);

    // Has to stay alive while the package and the entries taken from it are used below.
    const auto image = BookImage::open(out_);
    const ResourcePackage& p = image->package();
    // Returns a reference, so the fatal assertions, which need a function without a return value,
    // cannot be used. Throwing ends the test as a failure, with the missing entry's type and name
    // in the message.
    const auto entry = [&](const ResId& type, const ResId& name) -> const ResEntry& {
        const ResEntry* e = p.find(type, name);
        if (e == nullptr) {
            throw Error(ErrorCode::NotFound, type.to_string() + "/" + name.to_string());
        }
        return *e;
    };
    // The line ending of record.txt is gone, and the byte E9 of the title is stored as it was
    // written.
    EXPECT_EQ(Slice(entry(ResId::text("CUSTOM"), ResId::number(101)).data), kFullRecord);
    // Files in subfolders go in under their own names, as the reader looks them up.
    for (const char* name : {"index.htm", "café.htm", "cover.gif", "empty.txt",
                             "images/old/dot.gif", "css/Style.css"}) {
        // Looks the page up without its folder: images/old/dot.gif is found as dot.gif. This flat
        // naming is why two files of the same name in different folders have to be refused.
        const auto data = p.find_book_file(fs::path(name).filename().string());
        ASSERT_TRUE(data.has_value()) << name;
        EXPECT_EQ(Slice(*data), ReadText(book_ / name)) << name;
    }
    const ByteVector bmp = SmallBmp();
    // A bitmap entry starts at the image header, so the 14 bytes of the file header are missing
    // from it: 70 bytes on disk, 56 in the book.
    EXPECT_EQ(Slice(entry(ResId::number(2), ResId::number(102)).data),
              std::string(bmp.begin() + 14, bmp.end()));
    const ByteVector ico = TwoImageIco();
    // The first image is the 48 bytes from byte 38 of the .ico file.
    EXPECT_EQ(Slice(entry(ResId::number(3), ResId::number(30001)).data),
              std::string(ico.begin() + 38, ico.begin() + 38 + 48));
    // The second image runs from byte 86 to the end, 60 bytes.
    EXPECT_EQ(Slice(entry(ResId::number(3), ResId::number(30002)).data),
              std::string(ico.begin() + 86, ico.end()));
    const Bytes group = entry(ResId::number(14), ResId::number(1)).data;
    // The group keeps the 6-byte header of the .ico but has 14 bytes for each image instead of 16:
    // the 4-byte file offset gives way to a 2-byte entry number. Two images make 34 bytes.
    ASSERT_EQ(group.size(), 6U + 2 * 14);
    // Reads 16 bits, low byte first, at a byte offset into the group. The first image's record
    // starts at byte 6 and the second's at 6 + 14 = 20.
    const auto word = [&](std::size_t at) { return LeReader(group).u16(at).value(); };
    EXPECT_EQ(word(2), 1);     // icons
    EXPECT_EQ(word(4), 2);     // two images
    EXPECT_EQ(group[6], 32);   // width of the first
    EXPECT_EQ(word(6 + 6), 8); // its bit count
    // The number that replaces the file offset. It has to be that of the entry holding the 48-byte
    // image, or the icon would show the wrong picture at this size.
    EXPECT_EQ(word(6 + 12), 30001);
    EXPECT_EQ(word(20 + 4), 1); // planes and bit count of the second, from its header
    EXPECT_EQ(word(20 + 6), 4);
    EXPECT_EQ(word(20 + 12), 30002);
    // Holds for the record, the pages, the images and the search index alike.
    for (const ResEntry& e : p.entries()) {
        EXPECT_EQ(e.language, 0x0409) << e.name.to_string();
    }

    // The search index of the two pages, in entry order, as the index code writes it.
    SearchIndexBuilder pages;
    // The order is that of the upper-cased names, CAFÉ.HTM before INDEX.HTM. The index is later
    // compared byte for byte, so another order here would make the test fail.
    for (const char* name : {"café.htm", "index.htm"}) {
        // The builder gets the name in the form the package stores it in, and the parser gets the
        // same one.
        const std::string upper = UpperCaseUtf8(name);
        pages.add(upper, ParseHtmlPage(ReadText(book_ / name), upper));
    }
    // Finishing consumes the builder, hence the move; it must not be used after this.
    const ByteVector search_index = std::move(pages).finish();

    const RunResult list = Run({"--list", out_.string()});
    ASSERT_EQ(list.status, 0) << list.err;
    // One line for each entry: type, name and size, with tabs between. Record, pages, logo, icon
    // images, icon group and search index follow each other in the order they are stored, and the
    // pages are sorted by upper-cased name without their folder. The group's 34 bytes are 6 + 2 *
    // 14.
    EXPECT_EQ(list.out, "CUSTOM\t101\t" + std::to_string(kFullRecord.size()) +
                            "\n"
                            "2110\tCAFÉ.HTM\t" +
                            std::to_string(ReadText(book_ / "café.htm").size()) +
                            "\n"
                            "2110\tCOVER.GIF\t10\n"
                            "2110\tDOT.GIF\t6\n"
                            "2110\tEMPTY.TXT\t0\n"
                            "2110\tINDEX.HTM\t" +
                            std::to_string(ReadText(book_ / "index.htm").size()) +
                            "\n"
                            "2110\tSTYLE.CSS\t17\n"
                            "2\t102\t56\n"
                            "3\t30001\t48\n"
                            "3\t30002\t60\n"
                            "14\t1\t34\n"
                            "2111\t1\t" +
                            std::to_string(search_index.size()) + "\n");

    // The streamed package is, byte for byte, the one the in-memory writer makes of the
    // same entries, and its index the one built by walking it: what the reader expects.
    res::ResWriter w;
    // The writer stores entries in the order they are added, so the calls below have to follow the
    // order of the listing above.
    w.add(ResId::text("CUSTOM"), ResId::number(101),
          Bytes(reinterpret_cast<const std::uint8_t*>(kFullRecord.data()), kFullRecord.size()));
    // Sorted by the bare upper-cased name, not by path: DOT.GIF comes between COVER.GIF and
    // EMPTY.TXT, although its file is in images/old.
    for (const char* name : {"café.htm", "cover.gif", "images/old/dot.gif", "empty.txt",
                             "index.htm", "css/Style.css"}) {
        const ByteVector data = ReadAll(book_ / name);
        w.add(ResId::number(2110), ResId::text(UpperCaseUtf8(fs::path(name).filename().string())),
              data);
    }
    w.add(ResId::number(2), ResId::number(102), ByteVector(bmp.begin() + 14, bmp.end()));
    w.add(ResId::number(3), ResId::number(30001),
          ByteVector(ico.begin() + 38, ico.begin() + 38 + 48));
    w.add(ResId::number(3), ResId::number(30002), ByteVector(ico.begin() + 86, ico.end()));
    // The group is taken from the book under test, so this comparison proves only its place in the
    // package; its contents were checked field by field above.
    w.add(ResId::number(14), ResId::number(1), ByteVector(group.begin(), group.end()));
    w.add(ResId::number(2111), ResId::number(1), search_index);
    // Compares the complete file: reader, package, index and trailer. A padding byte or an offset
    // that differs is enough to fail.
    EXPECT_EQ(ReadAll(out_), res::PackBook(reader, w.bytes()));
}

// The bytes of the record file and the bytes the book is expected to hold for them.
struct RecordEnding {
    std::string written;
    std::string stored;
};

class BookpackRecordEnding : public Bookpack, public ::testing::WithParamInterface<RecordEnding> {};

// Goes by the bytes in the finished book, not by a message, so what is checked is exactly what a
// reader program would be given.
TEST_P(BookpackRecordEnding, DropsOneLineEndingOnly) {
    WriteText(dir_ / "record.txt", GetParam().written);
    // The name most of the records give as home page, so those cases have a page to open.
    WriteText(book_ / "index.htm", "x");
    // Forced: a record whose home page keeps a stray line ending names no page of the
    // book, which the checks call an error.
    auto args = PackArgs(reader_);
    args.push_back("--force");
    const RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto image = BookImage::open(out_);
    const ResEntry* e = image->package().find(ResId::text("CUSTOM"), ResId::number(101));
    // A fatal check, because the next line reads through the pointer.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Slice(e->data), GetParam().stored);
}

// One "\n" is dropped, together with a "\r" right before it. Of "\n\n" the first stays, and a "\r"
// on its own stays as well. Spaces and a final semicolon belong to the record and are kept. A file
// that holds only "\n" gives an empty record.
INSTANTIATE_TEST_SUITE_P(Table, BookpackRecordEnding,
                         ::testing::Values(RecordEnding{"T;A;index.htm", "T;A;index.htm"},
                                           RecordEnding{"T;A;index.htm\n", "T;A;index.htm"},
                                           RecordEnding{"T;A;index.htm\r\n", "T;A;index.htm"},
                                           RecordEnding{"T;A;index.htm\n\n", "T;A;index.htm\n"},
                                           RecordEnding{"T;A;index.htm\r", "T;A;index.htm\r"},
                                           RecordEnding{" T ;A;index.htm ;\n", " T ;A;index.htm ;"},
                                           RecordEnding{"\n", ""}));

// Uses a finished book as the reader for a second run. The old package has to be cut off first, or
// the file would grow with each repacking and keep pages that were deleted.
TEST_F(Bookpack, RepackingReplacesThePackage) {
    MakeBook();
    ASSERT_EQ(Run(PackArgs(reader_)).status, 0);
    const fs::path first = dir_ / "first";
    // Moved away because the output must not be the reader itself. It also leaves the output path
    // free, so the file found there later is the second run's.
    fs::rename(out_, first);
    // One page is removed and one is added, so a package left over from the first run would show
    // in both directions.
    fs::remove(book_ / "café.htm");
    WriteText(book_ / "new.htm", "new page");
    // Forced past the link to café.htm that is now broken.
    auto args = PackArgs(first);
    args.push_back("--force");
    const RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;

    const ByteVector reader = ReadAll(reader_);
    const ByteVector file = ReadAll(out_);
    const auto where = find_package_trailer(file);
    ASSERT_TRUE(where.has_value());
    // The package starts where the bare reader ends, not behind the first book's package.
    EXPECT_EQ(where->offset, reader.size()); // the old package is gone
    ASSERT_TRUE(where->has_index);
    // The parts follow one another without a gap: reader, package, index, trailer.
    EXPECT_EQ(where->index_offset, reader.size() + where->size);
    // Adding up the four parts must give the file's length, so there are no stray bytes between or
    // behind them.
    EXPECT_EQ(file.size(), reader.size() + where->size + where->index_size + kTrailerSize);
    const auto image = BookImage::open(out_);
    EXPECT_TRUE(image->package().find_book_file("new.htm").has_value());
    EXPECT_FALSE(image->package().find_book_file("café.htm").has_value());
}

TEST_F(Bookpack, ReplacesAnExistingOutput) {
    MakeBook();
    // The old file is not a book at all; it must be replaced completely and not be appended to or
    // refused.
    WriteText(out_, "old contents");
    ASSERT_EQ(Run(PackArgs(reader_)).status, 0);
    EXPECT_NO_THROW(BookImage::open(out_));
    // The finished book is the only name left, so the temporary file it was written to is gone.
    EXPECT_EQ(OutDirListing(), std::set<std::string>{"Book"});
}

// A home page that is not in the book is an error: nothing is written, unless forced.
TEST_F(Bookpack, RefusesAHomePageThatIsNotInTheBookUnlessForced) {
    // The record names a page that is not in the folder, while the page that is there goes
    // unnamed.
    WriteText(dir_ / "record.txt", "T;A;absent.htm;d");
    WriteText(book_ / "index.htm", "x");
    // Taken when the input is complete and before the run, so it also covers the output folder,
    // which must stay empty.
    const auto before = Snapshot();
    const RunResult r = Run(PackArgs(reader_));
    // Status 1 stands for a book that was refused. Mistakes in the command line itself give 2 in
    // other tests.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(Expand("{dir}/record.txt:1: error: the home page absent.htm is not in "
                                "the book [missing-home-page]\n")),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("bookpack: 1 error in the book; nothing written (--force packs it"
                         " anyway)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Snapshot(), before);
    // The same inputs, with the one option added. The error is still printed, but the status is 0
    // and the book is written.
    auto forced = PackArgs(reader_);
    forced.push_back("--force");
    const RunResult f = Run(forced);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_NE(f.err.find("error: the home page absent.htm is not in the book"), std::string::npos);
    EXPECT_NO_THROW(BookImage::open(out_));
}

// One way to make bookpack refuse. The sample book is ready when the setup function runs, and the
// function changes it until exactly one thing is wrong.
struct ErrorCase {
    const char* what;
    // Gets the fixture itself, so it can use the case's paths, which are not known until the test
    // runs.
    std::function<std::vector<std::string>(Bookpack&)> setup; // returns the arguments
    // A part of the expected error text, not all of it. Placeholders are expanded before the
    // comparison.
    const char* message;
};

// Found by the test framework through its name and namespace. Without it a failing case would be
// shown as the raw bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.what;
}

class BookpackErrors : public Bookpack, public ::testing::WithParamInterface<ErrorCase> {};

// The shared body of both tables below. The order is fixed: make the book, let the case spoil it,
// take the snapshots, run. Snapshots taken earlier would count the case's own changes as
// bookpack's.
TEST_P(BookpackErrors, FailWithAMessageAndWriteNothing) {
    const ErrorCase& c = GetParam();
    MakeBook();
    const auto args = c.setup(*this);
    const auto before = OutDirListing();
    const auto everything_before = Snapshot();
    const RunResult r = Run(args);
    EXPECT_NE(r.status, 0) << c.what;
    // A run that waits on a FIFO or reads a device without end is ended by the alarm, and shows up
    // here rather than as a wrong message.
    EXPECT_EQ(r.signal, 0) << c.what << ": ended by a signal (blocked?)";
    const std::string message = Expand(c.message);
    EXPECT_NE(r.err.find(message), std::string::npos)
        << c.what << "\n  got: " << r.err << "\n  want part: " << message;
    // Covered by the full snapshot below as well, but this gives a short and readable difference
    // when a temporary file was left.
    EXPECT_EQ(OutDirListing(), before) << c.what << ": something was left in the output folder";
    EXPECT_EQ(Snapshot(), everything_before) << c.what << ": a file was changed or left behind";
}

// Adds behind the book folder, so the tests also rely on options being accepted after it. A bare
// path added this way counts as a second book folder.
std::vector<std::string> With(std::vector<std::string> args, std::vector<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BookpackErrors,
    ::testing::Values(
        ErrorCase{"missing record",
                  [](Bookpack& t) {
                      // Takes away the record MakeBook wrote, while the arguments still name it.
                      fs::remove(t.dir_ / "record.txt");
                      return t.PackArgs(t.reader_);
                  },
                  "cannot read the record"},
        ErrorCase{"missing book folder",
                  [](Bookpack& t) {
                      fs::remove_all(t.book_);
                      return t.PackArgs(t.reader_);
                  },
                  "does not exist or is not a folder"},
        ErrorCase{"missing reader", [](Bookpack& t) { return t.PackArgs(t.dir_ / "nothing"); },
                  "cannot read the reader"},
        ErrorCase{"names collide once upper-cased",
                  [](Bookpack& t) {
                      // Becomes INDEX.HTM, the same as index.htm. The reader looks pages up by the
                      // upper-cased name and could reach only one of the two.
                      WriteText(t.book_ / "Index.HTM", "y");
                      return t.PackArgs(t.reader_);
                  },
                  "have the same name once upper-cased"},
        ErrorCase{"non-ASCII names collide once upper-cased",
                  [](Bookpack& t) {
                      // Upper-casing has to cover é as well; a conversion limited to ASCII would
                      // see two different names here.
                      WriteText(t.book_ / "CAFÉ.htm", "y");
                      return t.PackArgs(t.reader_);
                  },
                  "have the same name once upper-cased"},
        ErrorCase{"file name not UTF-8",
                  [](Bookpack& t) {
                      // The byte E9 announces a longer UTF-8 sequence, but a full stop follows.
                      // Such a name is legal on Linux yet cannot be stored as text.
                      WriteText(t.book_ / "caf\xE9.htm", "y");
                      return t.PackArgs(t.reader_);
                  },
                  "is not UTF-8 text"},
        ErrorCase{
            "logo is not a BMP",
            [](Bookpack& t) {
                // cover.gif starts with GIF89a and not with BM, so the contents give it away
                // whatever the name says.
                return With(t.PackArgs(t.reader_), {"--logo", (t.book_ / "cover.gif").string()});
            },
            "cannot be used: it is not a BMP file"},
        ErrorCase{
            "icon is not an ICO",
            [](Bookpack& t) {
                return With(t.PackArgs(t.reader_), {"--icon", (t.dir_ / "logo.bmp").string()});
            },
            "cannot be used: it is not an ICO file"},
        ErrorCase{"missing logo",
                  [](Bookpack& t) {
                      return With(t.PackArgs(t.reader_), {"--logo", (t.dir_ / "no.bmp").string()});
                  },
                  "cannot read the logo"},
        ErrorCase{"output is the reader",
                  [](Bookpack& t) {
                      // Output and reader are the same path. Writing the book would destroy the
                      // reader it is made from.
                      fs::copy_file(t.reader_, t.out_);
                      return t.PackArgs(t.out_);
                  },
                  "is the reader itself"},
        ErrorCase{"output is the reader under another name",
                  [](Bookpack& t) {
                      fs::copy_file(t.reader_, t.out_);
                      // Two names for one file. Comparing the paths as text would find them
                      // different, so the check has to go by the file itself.
                      fs::create_hard_link(t.out_, t.dir_ / "link");
                      return t.PackArgs(t.dir_ / "link");
                  },
                  "is the reader itself"},
        ErrorCase{"reader with a damaged trailer",
                  [](Bookpack& t) {
                      // Replaces the whole fake reader, its mark included, yet the message wanted
                      // is the one about the trailer. That check therefore has to come before the
                      // one for the mark.
                      WriteAll(t.reader_,
                               ByteVector{1, 0, 0, 0, 0,   0,   0,   0,   9,   0,   0,   0,
                                          0, 0, 0, 0, 'V', 'L', 'M', 'O', 'B', 'O', 'O', 'K'});
                      return t.PackArgs(t.reader_);
                  },
                  "carries a damaged package trailer"},
        ErrorCase{"--res that is not a resource file",
                  [](Bookpack& t) {
                      // With --res neither a record nor a book folder is named. The bitmap is
                      // readable but is not a resource file, so the failure comes from its
                      // contents.
                      return std::vector<std::string>{"--res",    (t.dir_ / "logo.bmp").string(),
                                                      "-o",       t.out_.string(),
                                                      "--reader", t.reader_.string()};
                  },
                  "the book package is damaged"},
        ErrorCase{"no output",
                  [](Bookpack& t) { return std::vector<std::string>{t.book_.string()}; },
                  "name the output file with -o"},
        ErrorCase{"two book folders",
                  [](Bookpack& t) { return With(t.PackArgs(t.reader_), {t.dir_.string()}); },
                  "name exactly one book folder"},
        ErrorCase{"unknown option",
                  [](Bookpack& t) { return With(t.PackArgs(t.reader_), {"--colour"}); },
                  "unknown option --colour"},
        ErrorCase{"list of a missing book",
                  [](Bookpack& t) {
                      return std::vector<std::string>{"--list", (t.dir_ / "none").string()};
                  },
                  "cannot read the book"},
        ErrorCase{"list of a file without a package",
                  [](Bookpack& t) {
                      // The fake reader is a program with no book attached, so there is nothing to
                      // list.
                      return std::vector<std::string>{"--list", t.reader_.string()};
                  },
                  "the book package is damaged"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Makes a FIFO (or fails the test).
void MakeFifo(const fs::path& path) {
    // Nobody ever opens the other end, so a plain open for reading would block until the alarm.
    // The cases that use this prove that the kind of file is checked before it is opened that way.
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// A listening Unix socket at path; the socket file stays after the descriptor closes.
void MakeSocket(const fs::path& path) {
    // A socket file can only be made by binding a socket to the path, so a real one is opened for
    // a moment.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zero-filled, which also provides the zero byte that ends the path after the copy below.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string name = path.string();
    // The address holds a short fixed array for the path. A very long temporary folder would not
    // fit, and this stops the copy before it runs over the end.
    ASSERT_LT(name.size(), sizeof addr.sun_path);
    std::copy(name.begin(), name.end(), addr.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

// A file of `size` bytes that takes no room on disk.
void MakeSparse(const fs::path& path, std::uintmax_t size) {
    // Made empty first, because resize_file needs a file that exists. A file that was there before
    // loses its contents.
    WriteText(path, "");
    // The file grows without data being written and reads as zero bytes, so gigabytes cost no disk
    // space on file systems that support holes.
    fs::resize_file(path, size);
}

// Above both the 4294967280 bytes an entry may hold and 2^32. If the size were kept in 32 bits it
// would wrap to 536870912, 512 MiB, and look acceptable, so these cases also guard the width of
// the check.
constexpr std::uintmax_t kOverLimit = 4'831'838'208; // 4.5 GiB

// Replaces one option's value in an argument list.
std::vector<std::string> Replace(std::vector<std::string> args, const std::string& option,
                                 const std::string& value) {
    // Stops one before the end, so there is a value to replace. An option that does not occur
    // leaves the list as it was, and one that occurs twice is changed in both places.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == option) {
            args[i + 1] = value;
        }
    }
    return args;
}

// A second table for the same test body. The separate prefix is needed because both tables name
// their cases case0, case1 and so on.
INSTANTIATE_TEST_SUITE_P(
    Refusals, BookpackErrors,
    ::testing::Values(
        ErrorCase{"a page in a subfolder has the name of one at the top",
                  [](Bookpack& t) {
                      // The two files are in different folders and differ in case; both end up as
                      // INDEX.HTM. The message has to name both with their folders, so the author
                      // can find them.
                      WriteText(t.book_ / "images" / "INDEX.htm", "y");
                      return t.PackArgs(t.reader_);
                  },
                  "the book files {book}/images/INDEX.htm and {book}/index.htm have the same "
                  "name once upper-cased"},
        ErrorCase{"two subfolders hold the same name",
                  [](Bookpack& t) {
                      // Neither file is at the top of the book, so each folder's files have to be
                      // compared with those of the other folders.
                      WriteText(t.book_ / "css" / "DOT.GIF", "y");
                      return t.PackArgs(t.reader_);
                  },
                  "the book files {book}/css/DOT.GIF and {book}/images/old/dot.gif have the "
                  "same name once upper-cased"},
        ErrorCase{"a link to a file outside the book folder",
                  [](Bookpack& t) {
                      WriteText(t.dir_ / "id_rsa", "secret");
                      // The file exists and can be read, so the refusal can only be due to where
                      // it lies. Packing it would put a private file into a book that is handed
                      // on.
                      fs::create_symlink(t.dir_ / "id_rsa", t.book_ / "key.htm");
                      return t.PackArgs(t.reader_);
                  },
                  "the symbolic link {book}/key.htm leads outside the book folder (to "
                  "{dir}/id_rsa)"},
        ErrorCase{"a relative link out of a subfolder and the book",
                  [](Bookpack& t) {
                      WriteText(t.dir_ / "id_rsa", "secret");
                      // Relative links are resolved from the folder they are in: three steps up
                      // from pages/images/old lead to the case's folder, one level above the book.
                      fs::create_symlink("../../../id_rsa", t.book_ / "images" / "old" / "up.gif");
                      return t.PackArgs(t.reader_);
                  },
                  "the symbolic link {book}/images/old/up.gif leads outside the book folder"},
        ErrorCase{"a link to a link inside that leads outside",
                  [](Bookpack& t) {
                      WriteText(t.dir_ / "id_rsa", "secret");
                      // The first step stays inside the book, so looking at a link's direct target
                      // is not enough; the whole chain has to be followed. The message names the
                      // first link, a.htm.
                      fs::create_symlink("b.htm", t.book_ / "a.htm");
                      fs::create_symlink(t.dir_ / "id_rsa", t.book_ / "b.htm");
                      return t.PackArgs(t.reader_);
                  },
                  "the symbolic link {book}/a.htm leads outside the book folder"},
        ErrorCase{"a link to a device",
                  [](Bookpack& t) {
                      // Reading this device would give zero bytes without end. It lies outside the
                      // book folder and is refused for that, before anything is read.
                      fs::create_symlink("/dev/zero", t.book_ / "zero.htm");
                      return t.PackArgs(t.reader_);
                  },
                  "the symbolic link {book}/zero.htm leads outside the book folder"},
        ErrorCase{"a link to a folder",
                  [](Bookpack& t) {
                      // Refused although the folder is inside the book. Its files are already
                      // packed through the folder itself, and following the link would bring them
                      // in a second time under the same names.
                      fs::create_symlink("images", t.book_ / "pictures");
                      return t.PackArgs(t.reader_);
                  },
                  "the symbolic link {book}/pictures leads to a folder"},
        ErrorCase{"a dangling link",
                  [](Bookpack& t) {
                      fs::create_symlink("nothing.htm", t.book_ / "gone.htm");
                      return t.PackArgs(t.reader_);
                  },
                  "the symbolic link {book}/gone.htm leads nowhere (to nothing.htm)"},
        ErrorCase{"a loop of links",
                  [](Bookpack& t) {
                      // Each link names the other, so following them without a check would never
                      // finish.
                      fs::create_symlink("loop2.htm", t.book_ / "loop1.htm");
                      fs::create_symlink("loop1.htm", t.book_ / "loop2.htm");
                      return t.PackArgs(t.reader_);
                  },
                  "the symbolic link {book}/loop1.htm is part of a loop"},
        ErrorCase{"a FIFO in a subfolder",
                  [](Bookpack& t) {
                      // Placed in a subfolder to show that the kind of a file is checked at each
                      // level and not only at the top.
                      MakeFifo(t.book_ / "css" / "pipe.css");
                      return t.PackArgs(t.reader_);
                  },
                  "the book file {book}/css/pipe.css is a FIFO, not a regular file"},
        ErrorCase{"a socket in the book folder",
                  [](Bookpack& t) {
                      MakeSocket(t.book_ / "sock");
                      return t.PackArgs(t.reader_);
                  },
                  "the book file {book}/sock is a socket, not a regular file"},
        ErrorCase{"a name with a backslash",
                  [](Bookpack& t) {
                      // The doubled backslash is a single one in the file name. On Linux it is an
                      // ordinary character and not a folder separator, so the file can really
                      // exist.
                      WriteText(t.book_ / "images" / "a\\b.gif", "y");
                      return t.PackArgs(t.reader_);
                  },
                  "the book file {book}/images/a\\b.gif cannot be served by the reader: it "
                  "holds a backslash"},
        ErrorCase{"a name with a line break",
                  [](Bookpack& t) {
                      // The name goes into the message as it is, line break included, so the
                      // expected text holds one too.
                      WriteText(t.book_ / "two\nlines.htm", "y");
                      return t.PackArgs(t.reader_);
                  },
                  "the book file {book}/two\nlines.htm cannot be served by the reader: it holds "
                  "a control character"},
        ErrorCase{"a name with a tab",
                  [](Bookpack& t) {
                      WriteText(t.book_ / "tab\t.htm", "y");
                      return t.PackArgs(t.reader_);
                  },
                  "it holds a control character"},
        ErrorCase{"a page too large for one entry, refused before it is read",
                  [](Bookpack& t) {
                      // The size alone decides. Reading 4.5 GiB first would take long and might
                      // run into the alarm.
                      MakeSparse(t.book_ / "images" / "huge.jpg", kOverLimit);
                      return t.PackArgs(t.reader_);
                  },
                  "the book file {book}/images/huge.jpg is 4831838208 bytes; a book file can "
                  "hold at most 4294967280 bytes"},
        ErrorCase{"a logo too large for one entry",
                  [](Bookpack& t) {
                      MakeSparse(t.dir_ / "big.bmp", kOverLimit);
                      return With(t.PackArgs(t.reader_), {"--logo", (t.dir_ / "big.bmp").string()});
                  },
                  "the logo {dir}/big.bmp is 4831838208 bytes; a book can hold at most "
                  "4294967280 bytes in one entry"},
        ErrorCase{"a FIFO as the record",
                  [](Bookpack& t) {
                      // Removed first, because mkfifo fails on a name that is already taken.
                      fs::remove(t.dir_ / "record.txt");
                      MakeFifo(t.dir_ / "record.txt");
                      return t.PackArgs(t.reader_);
                  },
                  "cannot read the record {dir}/record.txt: it is a FIFO, not a regular file"},
        ErrorCase{"a FIFO as the reader",
                  [](Bookpack& t) {
                      MakeFifo(t.dir_ / "fifo");
                      return t.PackArgs(t.dir_ / "fifo");
                  },
                  "cannot read the reader {dir}/fifo: it is a FIFO, not a regular file"},
        ErrorCase{"a FIFO as the logo",
                  [](Bookpack& t) {
                      MakeFifo(t.dir_ / "fifo");
                      return With(t.PackArgs(t.reader_), {"--logo", (t.dir_ / "fifo").string()});
                  },
                  "cannot read the logo {dir}/fifo: it is a FIFO, not a regular file"},
        ErrorCase{"a device as the icon",
                  [](Bookpack& t) {
                      // An input named on the command line may lie anywhere, so here the refusal
                      // is for being a device, not for its place as with links in the book.
                      return With(t.PackArgs(t.reader_), {"--icon", "/dev/zero"});
                  },
                  "cannot read the icon /dev/zero: it is a device, not a regular file"},
        ErrorCase{"a FIFO as the resource file",
                  [](Bookpack& t) {
                      MakeFifo(t.dir_ / "fifo");
                      return std::vector<std::string>{"--res",    (t.dir_ / "fifo").string(),
                                                      "-o",       t.out_.string(),
                                                      "--reader", t.reader_.string()};
                  },
                  "cannot read the resource file {dir}/fifo: it is a FIFO, not a regular file"},
        ErrorCase{"a FIFO to list",
                  [](Bookpack& t) {
                      // Listing takes only one file and writes none, but has to check the kind of
                      // that file all the same.
                      MakeFifo(t.dir_ / "fifo");
                      return std::vector<std::string>{"--list", (t.dir_ / "fifo").string()};
                  },
                  "cannot read the book {dir}/fifo: it is a FIFO, not a regular file"},
        ErrorCase{
            "a folder as the record",
            [](Bookpack& t) { return Replace(t.PackArgs(t.reader_), "--record", t.dir_ / "out"); },
            "cannot read the record {dir}/out: it is a folder, not a regular file"},
        ErrorCase{"a reader without the reader mark",
                  [](Bookpack& t) {
                      // Starts like a Linux program, so the beginning of the file is not enough to
                      // pass for a reader.
                      WriteText(t.reader_, "\x7F"
                                           "ELF some other program");
                      return t.PackArgs(t.reader_);
                  },
                  "the reader {dir}/reader is not a reader program built by this project (it "
                  "carries no reader mark)"},
        ErrorCase{"a reader with the mark's head but not its tail",
                  [](Bookpack& t) {
                      // The head alone is not accepted: a tail that belongs to it has to follow. A
                      // program that merely contains the head as a text constant is thus not taken
                      // for a reader.
                      WriteText(t.reader_, "\x7F"
                                           "ELF " +
                                               std::string(kReaderMarkHead) + "0000000000000000");
                      return t.PackArgs(t.reader_);
                  },
                  "carries no reader mark"},
        ErrorCase{"bookpack itself as the reader",
                  [](Bookpack& t) { return t.PackArgs(BOOKPACK_PATH); }, "carries no reader mark"},
        ErrorCase{"--res into a program without the mark",
                  [](Bookpack& t) {
                      // The resource file built below is a valid one with a record, which leaves
                      // the reader as the only reason to refuse.
                      WriteText(t.reader_, "not a reader");
                      res::ResWriter w;
                      w.add(ResId::text("CUSTOM"), ResId::number(101), ByteVector{'T'});
                      WriteAll(t.dir_ / "book.res", w.bytes());
                      return std::vector<std::string>{"--res",    (t.dir_ / "book.res").string(),
                                                      "-o",       t.out_.string(),
                                                      "--reader", t.reader_.string()};
                  },
                  "carries no reader mark"},
        // The output must never replace one of the author's files.
        ErrorCase{
            "-o naming the record",
            [](Bookpack& t) { return Replace(t.PackArgs(t.reader_), "-o", t.dir_ / "record.txt"); },
            "the output {dir}/record.txt is the record {dir}/record.txt; choose another "
            "output file"},
        ErrorCase{"-o naming the logo",
                  [](Bookpack& t) {
                      // With has to run first and Replace on its result: the logo and the output
                      // then name the same file, while the other arguments stay as usual.
                      return Replace(
                          With(t.PackArgs(t.reader_), {"--logo", (t.dir_ / "logo.bmp").string()}),
                          "-o", t.dir_ / "logo.bmp");
                  },
                  "the output {dir}/logo.bmp is the logo {dir}/logo.bmp"},
        ErrorCase{"-o naming the icon through ./",
                  [](Bookpack& t) {
                      // The same file spelled with an extra "/./". A comparison of the paths as
                      // text would miss it, and the book would overwrite the icon.
                      return Replace(
                          With(t.PackArgs(t.reader_), {"--icon", (t.dir_ / "icon.ico").string()}),
                          "-o", t.dir_ / "." / "icon.ico");
                  },
                  "is the icon {dir}/icon.ico"},
        ErrorCase{"-o a link to the record",
                  [](Bookpack& t) {
                      // The output path is a link to the record. The message names the output as
                      // it was given and the record under its own name.
                      fs::create_symlink(t.dir_ / "record.txt", t.out_);
                      return t.PackArgs(t.reader_);
                  },
                  "the output {dir}/out/Book is the record {dir}/record.txt"},
        ErrorCase{"-o a hard link to a page in a subfolder",
                  [](Bookpack& t) {
                      // A hard link has no target to follow; it is the same file under a second
                      // name. Only comparing the output with each book file, subfolders included,
                      // finds it.
                      fs::create_hard_link(t.book_ / "css" / "Style.css", t.out_);
                      return t.PackArgs(t.reader_);
                  },
                  "the output {dir}/out/Book is the book file {book}/css/Style.css"},
        ErrorCase{
            "-o naming a page",
            [](Bookpack& t) { return Replace(t.PackArgs(t.reader_), "-o", t.book_ / "index.htm"); },
            "the output {book}/index.htm is the book file {book}/index.htm"},
        ErrorCase{"-o inside the book folder",
                  [](Bookpack& t) {
                      // No such file exists yet, so nothing would be overwritten, but the finished
                      // book would lie among the pages and be packed into itself on the next run.
                      return Replace(t.PackArgs(t.reader_), "-o", t.book_ / "images" / "Book");
                  },
                  "the output {book}/images/Book lies inside the book folder"},
        ErrorCase{"-o naming the resource file",
                  [](Bookpack& t) {
                      // The entry is the least that makes a resource file with a record, so the
                      // refusal is due to the output's name and not to the contents.
                      res::ResWriter w;
                      w.add(ResId::text("CUSTOM"), ResId::number(101), ByteVector{'T'});
                      WriteAll(t.dir_ / "book.res", w.bytes());
                      return std::vector<std::string>{"--res",    (t.dir_ / "book.res").string(),
                                                      "-o",       (t.dir_ / "book.res").string(),
                                                      "--reader", t.reader_.string()};
                  },
                  "the output {dir}/book.res is the resource file {dir}/book.res"},
        ErrorCase{"-o naming a folder",
                  [](Bookpack& t) { return Replace(t.PackArgs(t.reader_), "-o", t.dir_ / "out"); },
                  "the output {dir}/out is a folder"},
        // Every other output gets the same checks.
        ErrorCase{
            "--deb naming the record",
            [](Bookpack& t) {
                // The .deb is a second output beside the book and is checked against the inputs in
                // the same way. The message calls it the package, so the author knows which option
                // is meant.
                return With(t.PackArgs(t.reader_), {"--deb", (t.dir_ / "record.txt").string()});
            },
            "the package {dir}/record.txt is the record {dir}/record.txt; choose another "
            "output file"},
        ErrorCase{"--deb over the reader",
                  [](Bookpack& t) {
                      return With(t.PackArgs(t.reader_), {"--deb", t.reader_.string()});
                  },
                  "the package {dir}/reader is the reader itself"},
        ErrorCase{"--deb a hard link to the logo",
                  [](Bookpack& t) {
                      // The logo is also given with --logo, for only then is it an input the
                      // package must not replace.
                      fs::create_hard_link(t.dir_ / "logo.bmp", t.dir_ / "logo.deb");
                      return With(t.PackArgs(t.reader_), {"--logo", (t.dir_ / "logo.bmp").string(),
                                                          "--deb", (t.dir_ / "logo.deb").string()});
                  },
                  "the package {dir}/logo.deb is the logo {dir}/logo.bmp"},
        ErrorCase{"--deb naming a folder",
                  [](Bookpack& t) {
                      return With(t.PackArgs(t.reader_), {"--deb", (t.dir_ / "out").string()});
                  },
                  "the package {dir}/out is a folder"},
        ErrorCase{
            "--json naming a page",
            [](Bookpack& t) {
                return With(t.PackArgs(t.reader_), {"--json", (t.book_ / "index.htm").string()});
            },
            "the findings file {book}/index.htm is the book file {book}/index.htm"},
        ErrorCase{"--json inside the book folder",
                  [](Bookpack& t) {
                      // The folder is enough for a refusal; the file does not exist. As with the
                      // book, the next run would pack the findings as a page.
                      return With(t.PackArgs(t.reader_),
                                  {"--json", (t.book_ / "findings.json").string()});
                  },
                  "the findings file {book}/findings.json lies inside the book folder"},
        ErrorCase{"--json over the reader",
                  [](Bookpack& t) {
                      return With(t.PackArgs(t.reader_), {"--json", t.reader_.string()});
                  },
                  "the findings file {dir}/reader is the reader itself"},
        ErrorCase{"--json the same file as -o",
                  [](Bookpack& t) {
                      // The output does not exist at this point, so the clash has to be found from
                      // the paths and not by comparing files.
                      return With(t.PackArgs(t.reader_), {"--json", t.out_.string()});
                  },
                  "--json and -o name the same file"},
        ErrorCase{"--json the same file as --deb",
                  [](Bookpack& t) {
                      // Again a name that does not exist yet: two outputs would be written to it,
                      // and the later one would replace the earlier.
                      return With(t.PackArgs(t.reader_), {"--deb", (t.dir_ / "x").string(),
                                                          "--json", (t.dir_ / "x").string()});
                  },
                  "--json and --deb name the same file"},
        ErrorCase{"check --json naming the record",
                  [](Bookpack& t) {
                      // The check command writes no book, but --json is still an output, so it
                      // gets the same comparison with the inputs.
                      return std::vector<std::string>{"check",
                                                      "--record",
                                                      (t.dir_ / "record.txt").string(),
                                                      "--json",
                                                      (t.dir_ / "record.txt").string(),
                                                      t.book_.string()};
                  },
                  "the findings file {dir}/record.txt is the record {dir}/record.txt"},
        ErrorCase{"check --json a link to a page",
                  [](Bookpack& t) {
                      // The link is outside the book folder, and only its target is a page.
                      // Writing through it would replace the page.
                      fs::create_symlink(t.book_ / "index.htm", t.dir_ / "f.json");
                      return std::vector<std::string>{
                          "check", "--json", (t.dir_ / "f.json").string(), t.book_.string()};
                  },
                  "the findings file {dir}/f.json is the book file {book}/index.htm"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A reader that still carries a package in the older layout (no index) is repacked
// from its program bytes alone.
TEST_F(Bookpack, RepacksABookOfTheOlderLayout) {
    // Makes a current book first and rebuilds the older layout from its bytes, so both hold
    // exactly the same package and can be compared.
    MakeBook();
    ASSERT_EQ(Run(PackArgs(reader_)).status, 0);
    const ByteVector packed = ReadAll(out_);
    const auto where = find_package_trailer(packed);
    ASSERT_TRUE(where.has_value());
    // Keeps the reader and the package and drops the index and the trailer behind them.
    ByteVector older(packed.begin(),
                     packed.begin() + static_cast<std::ptrdiff_t>(where->offset + where->size));
    LeWriter w(older);
    // The older trailer is the package's offset, its size and a magic of its own, with no mention
    // of an index.
    w.u64(where->offset);
    w.u64(where->size);
    older.insert(older.end(), kLegacyTrailerMagic.begin(), kLegacyTrailerMagic.end());
    const fs::path older_path = dir_ / "older";
    WriteAll(older_path, older);
    // Still readable as it is, by a walk of the whole package.
    EXPECT_TRUE(BookImage::open(older_path)->package().find_book_file("café.htm").has_value());
    const RunResult listed = Run({"--list", older_path.string()});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // The listing must not depend on the layout, so it has to be the same text for both files.
    EXPECT_EQ(listed.out, Run({"--list", out_.string()}).out);

    // The first book is removed so that the comparison below reads the new one; a run that wrote
    // nothing could not pass.
    fs::remove(out_);
    const RunResult r = Run(PackArgs(older_path));
    ASSERT_EQ(r.status, 0) << r.err;
    // Byte for byte the book made from the bare reader. Neither the old package nor its trailer
    // got into the new file.
    EXPECT_EQ(ReadAll(out_), packed);
}

// One byte of the index is overwritten: at says which, value is what goes there, and message is
// the complaint --list should give.
struct IndexFault {
    const char* what;
    std::size_t at; // from the start of the index
    std::uint8_t value;
    const char* message;
};

// Shows the name of the damaged field when a case fails.
void PrintTo(const IndexFault& c, std::ostream* os) {
    *os << c.what;
}

class BookpackListIndex : public Bookpack, public ::testing::WithParamInterface<IndexFault> {};

// --list checks a packed book's index against its package.
TEST_P(BookpackListIndex, RefusesADamagedIndex) {
    const IndexFault& c = GetParam();
    MakeBook();
    ASSERT_EQ(Run(PackArgs(reader_)).status, 0);
    ByteVector file = ReadAll(out_);
    const auto where = find_package_trailer(file);
    // A fatal check for both, since the lines below use the index's place in the file.
    ASSERT_TRUE(where.has_value() && where->has_index);
    // Keeps the change inside the index. A byte further on would damage the trailer instead and
    // test something else.
    ASSERT_LT(c.at, where->index_size);
    file[where->index_offset + c.at] = c.value;
    WriteAll(out_, file);
    const RunResult r = Run({"--list", out_.string()});
    EXPECT_EQ(r.status, 1) << c.what;
    // Nothing may be printed before the index has been checked, or a script could take half a
    // listing for a complete one.
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos)
        << c.what << "\n  got: " << r.err << "\n  want part: " << c.message;
}

// The offsets show the layout: the magic at byte 0, the version at 8, the number of entries at 12,
// and the first record at 16, with its header offset at 8 and its data size at 24 within it. The
// book has 8 entries here (the record, six pages and the search index), so a count of 3 must be
// noticed.
INSTANTIATE_TEST_SUITE_P(
    Table, BookpackListIndex,
    ::testing::Values(IndexFault{"magic", 0, 'X', "its index does not start with VLMOINDX"},
                      IndexFault{"version", 8, 7, "its index has version 7"},
                      IndexFault{"count", 12, 3, "its index lists 3 entries"},
                      // The first record's header offset, low byte: no longer at a header.
                      IndexFault{"header offset", 16 + 8, 0x21, "the book package"},
                      // Its data size.
                      IndexFault{"data size", 16 + 24, 1, "places its data elsewhere"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A .res from an ordinary resource compiler is attached as it is.
TEST_F(Bookpack, AttachesAResourceCompilersOutput) {
    const char* rc = "/usr/bin/llvm-rc";
    // The compiler is an optional tool, so the test is skipped rather than failed where it is
    // missing.
    if (::access(rc, X_OK) != 0) {
        GTEST_SKIP() << "llvm-rc is not installed";
    }
    WriteText(dir_ / "record.txt", "Compiled;Someone;chapter1.htm");
    WriteText(dir_ / "page.htm", "<p>chapter one</p>");
    // The first line makes the record, entry 101 of type CUSTOM; the second makes a page of the
    // type bookpack uses for its pages.
    WriteText(dir_ / "book.rc", "101 CUSTOM \"record.txt\"\n"
                                "CHAPTER1.HTM 2110 \"page.htm\"\n");
    // Runs in the case's folder, because the script names its files without a path. The compiler's
    // messages go to a file that is shown only if it fails.
    const std::string cmd =
        std::string("cd '") + dir_.string() + "' && " + rc + " /fo book.res book.rc > rc.log 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadText(dir_ / "rc.log");

    const RunResult r = Run(
        {"--res", (dir_ / "book.res").string(), "-o", out_.string(), "--reader", reader_.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const ByteVector res = ReadAll(dir_ / "book.res");
    const ByteVector file = ReadAll(out_);
    const auto where = find_package_trailer(file);
    ASSERT_TRUE(where.has_value());
    EXPECT_EQ(where->size, res.size());
    // The .res is in the book unchanged, with the compiler's own order and padding. Only the index
    // and the trailer are added behind it.
    EXPECT_TRUE(std::equal(res.begin(), res.end(), file.begin() + where->offset));
    EXPECT_TRUE(where->has_index);

    const auto image = BookImage::open(out_);
    // The page is stored as CHAPTER1.HTM and asked for in lower case, so the lookup ignores case.
    const auto page = image->package().find_book_file("chapter1.htm");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(Slice(*page), "<p>chapter one</p>");
    const ResEntry* record = image->package().find(ResId::text("CUSTOM"), ResId::number(101));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Slice(record->data), "Compiled;Someone;chapter1.htm");

    const RunResult list = Run({"--list", (dir_ / "book.res").string()});
    // A bare .res can be listed as well as a book. There is no search index in it, since only the
    // two entries of the script exist. The sizes are the lengths of the two texts, 29 and 18.
    EXPECT_EQ(list.out, "CUSTOM\t101\t29\n2110\tCHAPTER1.HTM\t18\n");

    // Without the record it is refused.
    WriteText(dir_ / "book.rc", "CHAPTER1.HTM 2110 \"page.htm\"\n");
    // The same command again, which overwrites book.res with one that has the page but no record.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadText(dir_ / "rc.log");
    // Written to another name, so the check that no file exists is not confused by the book from
    // the first half.
    const RunResult refused =
        Run({"--res", (dir_ / "book.res").string(), "-o", (dir_ / "out" / "Other").string(),
             "--reader", reader_.string()});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("holds no book record"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "Other"));
}

// Links that stay inside the book folder are followed, and packed under the link's name.
TEST_F(Bookpack, FollowsLinksThatStayInsideTheBookFolder) {
    MakeBook();
    // Relative to the folder the link is in, here the top of the book.
    fs::create_symlink("images/old/dot.gif", book_ / "alias.gif");
    // From css one step up is the top of the book, so a path with ".." is fine as long as it ends
    // inside.
    fs::create_symlink("../index.htm", book_ / "css" / "start.htm");
    fs::create_symlink(book_ / "alias.gif", book_ / "images" / "chain.gif"); // via another link
    const RunResult r = Run(PackArgs(reader_));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto image = BookImage::open(out_);
    const ResourcePackage& p = image->package();
    // The name is the link's own, without its folder; the contents are those of the file at the
    // end of the chain.
    for (const auto& [name, target] :
         {std::pair<const char*, const char*>{"alias.gif", "images/old/dot.gif"},
          {"start.htm", "index.htm"},
          {"chain.gif", "images/old/dot.gif"}}) {
        const auto data = p.find_book_file(name);
        ASSERT_TRUE(data.has_value()) << name;
        EXPECT_EQ(Slice(*data), ReadText(book_ / target)) << name;
    }
}

// Covers a hidden file at the top, one in a visible folder, a hidden folder and a hidden link. The
// run still succeeds, and the author is told what was left out.
TEST_F(Bookpack, SkipsHiddenFilesAndFoldersWithANote) {
    MakeBook();
    WriteText(book_ / ".secret.htm", "draft");
    fs::create_directory(book_ / ".git");
    WriteText(book_ / ".git" / "config", "[core]");
    WriteText(book_ / "images" / ".DS_Store", "x");
    // This link leads out of the book folder, which is an error for a visible link. The run
    // succeeds, so hidden names have to be passed over before links are looked at.
    fs::create_symlink(dir_ / "record.txt", book_ / ".link"); // skipped, never followed
    const RunResult r = Run(PackArgs(reader_));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const fs::path& hidden :
         {book_ / ".secret.htm", book_ / "images" / ".DS_Store", book_ / ".link"}) {
        // The text ends with the line, so the path is complete and nothing is added behind it.
        EXPECT_NE(r.err.find("bookpack: note: skipping the hidden file " + hidden.string() + "\n"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_NE(r.err.find("bookpack: note: skipping the hidden folder " + (book_ / ".git").string()),
              std::string::npos)
        << r.err;
    const RunResult list = Run({"--list", out_.string()});
    // The listing shows names in upper case, so the search has to use upper case too or it would
    // find nothing whatever was packed.
    EXPECT_EQ(list.out.find("SECRET"), std::string::npos) << list.out;
    // This file's own name is not hidden; it is missing because its folder was not entered at all.
    EXPECT_EQ(list.out.find("CONFIG"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("DS_STORE"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("LINK"), std::string::npos) << list.out;
}

// Run as an ordinary user (when the tests run as root, as nobody), so that permissions bind.
TEST_F(Bookpack, RefusesFilesAndFoldersItCannotRead) {
    MakeBook();
    // mkdtemp gives the case's folder to its owner alone. The other user needs to get through it
    // to the inputs and to create files in the output folder, or the run would fail for the wrong
    // reason.
    for (const fs::path& p : {dir_, dir_ / "out"}) {
        fs::permissions(p, fs::perms::all);
    }
    // One unreadable file and one unreadable folder, each with the message that names it and the
    // system's reason.
    for (const auto& [unreadable, message] :
         {std::pair<fs::path, std::string>{book_ / "css" / "Style.css",
                                           "cannot read the book file " +
                                               (book_ / "css" / "Style.css").string() +
                                               ": Permission denied"},
          {book_ / "images",
           "cannot read the folder " + (book_ / "images").string() + ": Permission denied"}}) {
        // Root could still read it, which is why the run is made as another user.
        fs::permissions(unreadable, fs::perms::none);
        // Taken after the permissions were removed, since the mode is part of what is compared.
        const auto before = Snapshot();
        const RunResult r = Run(PackArgs(reader_), {.data_limit = std::nullopt, .as_nobody = true});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(), before);
        // Back to full rights for the owner, and reading and entering for the rest. The next round
        // then has a single obstacle again, and the last run has none.
        fs::permissions(unreadable, fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    }
    // And with everything readable again the same user packs the book.
    const RunResult r = Run(PackArgs(reader_), {.data_limit = std::nullopt, .as_nobody = true});
    EXPECT_EQ(r.status, 0) << r.err;
}

// A record, everything bookpack should print about it, and the exit status.
struct ShortRecord {
    std::string record;
    std::string warnings; // all of stderr; "{dir}" stands for the case's folder
    int status = 0;       // 1 where the record names no home page, an error
};

class BookpackShortRecord : public Bookpack, public ::testing::WithParamInterface<ShortRecord> {};

// A short record still packs, with a warning naming the count and every missing field,
// numbered from 1 as authors count them; one without a home page does not.
TEST_P(BookpackShortRecord, WarnsWithTheCountAndTheMissingFields) {
    WriteText(dir_ / "record.txt", GetParam().record);
    WriteText(book_ / "index.htm", "x");
    const RunResult r = Run(PackArgs(reader_));
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    // Compares all of standard error, so an extra message fails the test as well as a missing one.
    // A complete record therefore has to be silent.
    EXPECT_EQ(r.err, Expand(GetParam().warnings));
}

// The first count fields: title, author, home page, then empty fields but for the
// button captions (fields 10 to 17), which an empty caption would warn about.
std::string Fields(int count, const std::string& third = "index.htm") {
    // Starts with three fields; the loop adds one semicolon for each field from the fourth on.
    // Fields(4) gives "T;A;index.htm;", whose fourth field is there but empty.
    std::string text = "T;A;" + third;
    for (int i = 4; i <= count; ++i) {
        text += ";";
        // The captions become C10 to C17, so the expected texts need to cover nothing but the
        // number of fields.
        if (i >= 10 && i <= 17) {
            text += "C" + std::to_string(i);
        }
    }
    // Below three fields the home page is left out too: a count of 1 gives "T", and 2 gives "T;A".
    // The argument third has no effect then.
    return count >= 3 ? text : std::string("T;A").substr(0, count == 1 ? 1 : 3);
}

// The fields 5 to 27 as bookpack words them, shared by the cases whose record stops at or before
// the fourth field. Shorter records put their own missing fields in front.
const std::string kMissingAfter4 =
    "field 5 (e-mail address), field 6 (web site), field 7 (copyright line 1), field 8 "
    "(copyright line 2), field 9 (copyright line 3), field 10 (Back caption), field 11 (Forward "
    "caption), field 12 (Reload caption), field 13 (Home caption), field 14 (Stop caption), "
    "field 15 (Find caption), field 16 (Print caption), field 17 (About caption), field 18 "
    "(toolbar background colour), field 19 (toolbar text colour), field 20 (Back flag), field 21 "
    "(Forward flag), field 22 (Reload flag), field 23 (Home flag), field 24 (Stop flag), field 25 "
    "(Find flag), field 26 (Print flag), field 27 (About flag)";

// An extra 28th field is accepted without a word, and so is a final line ending. In "T;A;;d" the
// home page is there but empty, in "T" it is absent, and both give the same error. As nothing
// names index.htm in these two, it is reported as unreferenced. One field is written "1 field", in
// the singular.
INSTANTIATE_TEST_SUITE_P(
    Table, BookpackShortRecord,
    ::testing::Values(
        ShortRecord{Fields(27), ""}, ShortRecord{Fields(28), ""},
        ShortRecord{Fields(27) + "\n", ""},
        ShortRecord{Fields(26), "{dir}/record.txt:1: warning: the record has 26 fields, not 27;"
                                " missing: field 27 (About flag) [short-record]\n"},
        ShortRecord{Fields(4), "{dir}/record.txt:1: warning: the record has 4 fields, not 27;"
                               " missing: " +
                                   kMissingAfter4 + " [short-record]\n"},
        ShortRecord{"T;A;;d",
                    "{dir}/pages/index.htm:1: warning: nothing in the book refers to this file"
                    " [unreferenced-file]\n"
                    "{dir}/record.txt:1: warning: the record has 4 fields, not 27; missing: " +
                        kMissingAfter4 +
                        " [short-record]\n{dir}/record.txt:1: error: the record names no home"
                        " page (field 3 (home page) is empty) [no-home-page]\nbookpack: 1 error"
                        " in the book; nothing written (--force packs it anyway)\n",
                    1},
        ShortRecord{"T",
                    "{dir}/pages/index.htm:1: warning: nothing in the book refers to this file"
                    " [unreferenced-file]\n"
                    "{dir}/record.txt:1: warning: the record has 1 field, not 27; missing: field"
                    " 2 (author), field 3 (home page), field 4 (compile date), " +
                        kMissingAfter4 +
                        " [short-record]\n{dir}/record.txt:1: error: the record names no home"
                        " page (field 3 (home page) is empty) [no-home-page]\nbookpack: 1 error"
                        " in the book; nothing written (--force packs it anyway)\n",
                    1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A UTF-8 record: warned about without a mark (by packing and by check), stored with the
// mark when it has one or --record-encoding utf-8 says so, and then read as UTF-8.
TEST_F(Bookpack, AUtf8RecordIsWarnedAboutOrStoredWithItsMark) {
    MakeBook();
    // Made of two-byte and three-byte UTF-8 sequences, so it reads correctly as UTF-8 and gives
    // quite different text when taken byte by byte as Windows-1252.
    const std::string title = "\xD9\x85\xD9\x86\xD8\xA7\xD8\xB1\xD8\xA9 \xE7\x81\xAF\xE5\x8F\xB0";
    // Puts this title in place of everything before the first semicolon of the full record. That
    // also removes the byte E9, the one thing in it that is not UTF-8.
    const std::string record = title + kFullRecord.substr(kFullRecord.find(';'));
    WriteText(dir_ / "record.txt", record + "\n");
    const std::string warning =
        Expand("{dir}/record.txt:1: warning: this record looks like UTF-8; it will be read as "
               "Windows-1252 \u2014 add a byte-order mark or pass --record-encoding utf-8 "
               "[record-encoding]\n");
    // Reads the output file anew at each call, so it gives the title from the latest run. The
    // title is decoded as the reader would decode it.
    const auto stored_title = [&] {
        const ByteVector packed = ReadAll(out_);
        return LoadBookRecord(ResourcePackage::from_file(packed)).Title;
    };
    const RunResult plain = Run(PackArgs(reader_));
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.err.find(warning), std::string::npos) << plain.err;
    EXPECT_NE(stored_title(), title); // read as Windows-1252, as it was told
    // The check command prints its findings to standard output, while packing prints them to
    // standard error; the wording is the same.
    const RunResult check =
        Run({"check", "--record", (dir_ / "record.txt").string(), book_.string()});
    EXPECT_NE(check.out.find(warning), std::string::npos) << check.out;
    // With --strict, warnings are enough for status 1, though the book could be packed.
    EXPECT_EQ(Run({"check", "--record", (dir_ / "record.txt").string(), "--strict", book_.string()})
                  .status,
              1);

    // The file on disk is unchanged and has no mark; the option alone has to bring about the right
    // title.
    const RunResult told = Run(With(PackArgs(reader_), {"--record-encoding", "utf-8"}));
    ASSERT_EQ(told.status, 0) << told.err;
    EXPECT_EQ(told.err.find("record-encoding"), std::string::npos) << told.err;
    EXPECT_EQ(stored_title(), title);
    // Naming the encoding is an answer to the warning even when it is the one that would have been
    // assumed, so the warning is not given.
    const RunResult said_1252 = Run({"check", "--record", (dir_ / "record.txt").string(),
                                     "--record-encoding", "windows-1252", book_.string()});
    EXPECT_EQ(said_1252.out.find("record-encoding"), std::string::npos) << said_1252.out;

    // The three bytes in front are the UTF-8 byte-order mark. No option is given here, so the mark
    // alone settles the encoding, and it must not appear in the title.
    WriteText(dir_ / "record.txt", "\xEF\xBB\xBF" + record + "\r\n");
    const RunResult marked = Run(PackArgs(reader_));
    ASSERT_EQ(marked.status, 0) << marked.err;
    EXPECT_EQ(marked.err.find("record-encoding"), std::string::npos) << marked.err;
    EXPECT_EQ(stored_title(), title);

    // A mark on bytes that are not UTF-8 is refused, naming the record.
    WriteText(dir_ / "record.txt", "\xEF\xBB\xBF"
                                   "Caf\xE9" +
                                       record.substr(record.find(';')));
    // The title's last byte, E9, is followed by a semicolon, which does not continue a UTF-8
    // sequence. The mark promises UTF-8, so the record is refused rather than read as
    // Windows-1252.
    const RunResult broken = Run(PackArgs(reader_));
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("is not UTF-8 text"), std::string::npos) << broken.err;
    // An encoding that is not known is a mistake in the command line and gives status 2, unlike a
    // bad record, which gives 1.
    EXPECT_EQ(Run(With(PackArgs(reader_), {"--record-encoding", "latin-9"})).status, 2);
}

// The parameter is the number of the signal that is sent.
class BookpackSignal : public Bookpack, public ::testing::WithParamInterface<int> {};

// Stopped while it writes, bookpack removes its temporary file and ends by the signal.
TEST_P(BookpackSignal, RemovesTheTemporaryFile) {
    MakeBook();
    // 512 MiB, so that writing takes long enough for the temporary file to be seen and the signal
    // to arrive before the run is over.
    MakeSparse(book_ / "big.bin", 512 << 20);
    const pid_t pid = Start(PackArgs(reader_));
    bool seen = false;
    // Looks every half millisecond, for at least 10 seconds in all, which is less than the 20
    // seconds after which the child's alarm would end it.
    for (int i = 0; i < 20000 && !seen; ++i) {
        // The folder was empty at the start, so the first name to appear is the file bookpack is
        // writing.
        seen = !OutDirListing().empty();
        if (!seen) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    ASSERT_TRUE(seen) << "no temporary file appeared";
    ::kill(pid, GetParam());
    const RunResult r = Wait(pid);
    // The run has to end by the signal itself and not by an ordinary exit, so that a shell or a
    // build tool that started it can see it was interrupted.
    EXPECT_EQ(r.signal, GetParam()) << r.err;
    EXPECT_EQ(OutDirListing(), std::set<std::string>{});
}

// The three signals a user or a closing terminal commonly sends. The table applies to each test of
// this suite, so the .deb test below runs with the same three where it is built.
INSTANTIATE_TEST_SUITE_P(Signals, BookpackSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

#ifdef READER_PATH
// Stopped while dpkg-deb builds the package, bookpack ends dpkg-deb, removes its scratch
// folder and the package's hidden file, and ends by the signal: nothing is left in the
// temporary folder or beside the package.
TEST_P(BookpackSignal, DuringDebRemovesTheScratchFolderAndTheHiddenPackage) {
    MakeBook();
    MakeSparse(book_ / "big.bin", 192 << 20);
    // Two empty folders in the case's own space, so whatever is left behind by the run is easy to
    // see. In the shared temporary folder, files of other programs would get in the way.
    const fs::path tmp = dir_ / "tmp";
    const fs::path debs = dir_ / "debs";
    fs::create_directories(tmp);
    fs::create_directories(debs);
    // TMPDIR points bookpack and the dpkg-deb it starts to the case's own folder.
    const pid_t pid = Start(With(PackArgs(READER_PATH), {"--deb", (debs / "book.deb").string()}),
                            RunOptions{.env = {{"TMPDIR", tmp.string()}}});
    bool building = false;
    for (int i = 0; i < 40000 && !building; ++i) {
        // Both folders hold something only while the scratch files exist and the package is being
        // written, which is the moment the signal should arrive.
        building = !fs::is_empty(debs) && !fs::is_empty(tmp);
        if (!building) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    ASSERT_TRUE(building) << "no package was being built";
    ::kill(pid, GetParam());
    const RunResult r = Wait(pid);
    EXPECT_EQ(r.signal, GetParam()) << r.err;
    // The text behind the check is evaluated only when it fails, that is when the folder holds
    // something. The iterator then has a first entry whose name can be shown.
    EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
    EXPECT_TRUE(fs::is_empty(debs)) << fs::directory_iterator(debs)->path();
}
#endif

// A temporary file of ours whose run is gone is removed; nothing else is touched.
TEST_F(Bookpack, RemovesOnlyItsOwnLeftoversOfEarlierRuns) {
    MakeBook();
    // A child that ends at once supplies a process number that certainly belonged to a process and
    // is free again after waitpid has collected it.
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ::waitpid(gone, nullptr, 0);
    const fs::path out = out_.parent_path();
    // The name of a temporary file is a dot, the output's name, ".bookpack-", the number of the
    // process that writes it, a dash and eight hexadecimal digits.
    const std::string dead = ".Book.bookpack-" + std::to_string(gone) + "-";
    // The test's own process is running for the whole test, so a file with its number looks like
    // that of a run still going.
    const std::string live = ".Book.bookpack-" + std::to_string(::getpid()) + "-";
    // The one file that should disappear: the right output name, a process that is gone and eight
    // lower-case digits.
    WriteText(out / (dead + "0123abcd"), "half a book");
    // Each name misses the pattern or the condition in one way: a live process, seven digits, nine
    // digits, capitals, no process number, another output's name, another program's scheme, and an
    // ordinary file.
    const std::set<std::string> kept{
        live + "0123abcd", // a run still going
        dead + "0123abc",  // not our pattern
        dead + "0123abcdx",
        dead + "0123ABCD",
        ".Book.bookpack--0123abcd",
        ".Other.bookpack-" + std::to_string(gone) + "-0123abcd", // another output's
        ".Book.a1b2c3",                                          // someone else's
        "notes.txt",
    };
    for (const std::string& name : kept) {
        WriteText(out / name, "keep");
    }
    // The name fits the pattern and the process is gone, so only its being a link keeps it from
    // being removed.
    fs::create_symlink(dir_ / "record.txt", out / (dead + "fedcba98")); // a link, not a file
    const RunResult r = Run(PackArgs(reader_));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("bookpack: note: removed " + (out / (dead + "0123abcd")).string()),
              std::string::npos)
        << r.err;
    std::set<std::string> want = kept;
    want.insert("Book");
    want.insert(dead + "fedcba98");
    // Compares the whole folder, so it shows both that nothing else was removed and that this run
    // left no temporary file of its own.
    EXPECT_EQ(OutDirListing(), want);
    // The link's target is untouched as well; neither the clean-up nor the packing went through
    // the link.
    EXPECT_EQ(ReadText(dir_ / "record.txt"), kFullRecord + "\r\n");
}

// A .res from elsewhere is attached as it is, with a word for each name the reader can
// never serve.
TEST_F(Bookpack, WarnsAboutResNamesTheReaderCannotServe) {
    res::ResWriter w;
    // A complete record whose home page is the one servable page below, so neither the count nor
    // the home page adds a message to the two expected.
    const std::string record = Fields(27, "A.H");
    w.add(ResId::text("CUSTOM"), ResId::number(101), ByteVector(record.begin(), record.end()));
    w.add(ResId::number(2110), ResId::text("A.H"), ByteVector{'x'});
    // The pages are added under names that bookpack would refuse for files of a book folder. In a
    // .res that is already made they lead to a warning instead, and the run succeeds.
    w.add(ResId::number(2110), ResId::text("DIR\\PAGE.HTM"), ByteVector{'y'});
    w.add(ResId::number(2110), ResId::text("TWO\nLINES.HTM"), ByteVector{'z'});
    WriteAll(dir_ / "book.res", w.bytes());
    const std::string res = (dir_ / "book.res").string();
    const RunResult r = Run({"--res", res, "-o", out_.string(), "--reader", reader_.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // Compares all of standard error, so A.H, the name without a problem, must not be mentioned.
    EXPECT_EQ(r.err, "bookpack: warning: the reader cannot serve the book file DIR\\PAGE.HTM in " +
                         res +
                         ": it holds a backslash\n"
                         "bookpack: warning: the reader cannot serve the book file "
                         "TWO\nLINES.HTM in " +
                         res + ": it holds a control character (a line break, a tab...)\n");
    const ByteVector packed = ReadAll(out_);
    const ByteVector reader = ReadAll(reader_);
    // The two pages are still in the book: the package is exactly the .res, with nothing renamed
    // or left out.
    EXPECT_EQ(packed, res::PackBook(reader, w.bytes()));
}

// The record of an attached .res is counted as well.
TEST_F(Bookpack, WarnsAboutAShortRecordInAResFile) {
    res::ResWriter w;
    // Three fields, so everything from the fourth on is missing. The third names a page that is
    // not in the .res, and yet the expected output has no word about it.
    w.add(ResId::text("CUSTOM"), ResId::number(101), ByteVector{'T', ';', 'A', ';', 'X'});
    WriteAll(dir_ / "book.res", w.bytes());
    const RunResult r = Run(
        {"--res", (dir_ / "book.res").string(), "-o", out_.string(), "--reader", reader_.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // For a .res the warning has bookpack's own prefix, without a file, a line or a rule name in
    // brackets as for a record file. The list of fields is worded the same.
    EXPECT_EQ(r.err, "bookpack: warning: the record has 3 fields, not 27; missing: field 4 "
                     "(compile date), " +
                         kMissingAfter4 + "\n");
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro when the address sanitizer is on, while Clang answers through __has_feature.
// That question stands in an #if of its own, because a preprocessor without __has_feature could
// not parse it even behind a defined() on the same line.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// 48 MiB, or 50331648 bytes: enough for bookpack to run and pack the sample book, and far less
// than the 128 MiB files the two tests below give it.
constexpr rlim_t kHeapLimit = 48 << 20;

// Pages are copied through, never held whole: a page well past the heap limit packs.
TEST_F(Bookpack, StreamsPagesLargerThanItsMemory) {
    if (kSanitized) {
        GTEST_SKIP() << "the sanitizers' own memory does not fit a heap limit";
    }
    MakeBook();
    // More than twice the limit, so reading the page into memory would fail. The file is sparse
    // and costs hardly any disk space.
    MakeSparse(book_ / "images" / "big.bin", 128 << 20);
    const RunResult r = Run(PackArgs(reader_), {.data_limit = kHeapLimit});
    ASSERT_EQ(r.status, 0) << r.err;
    // Opened by the test process, which has no such limit; only the child was given one.
    const auto image = BookImage::open(out_);
    const auto page = image->package().find_book_file("big.bin");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->size(), 128U << 20);
}

// Running out of memory is a message and status 1, not an abort.
TEST_F(Bookpack, RunningOutOfMemoryIsAClearFailure) {
    if (kSanitized) {
        GTEST_SKIP() << "the sanitizers' own memory does not fit a heap limit";
    }
    MakeBook();
    // Takes the place of the record MakeBook wrote. Unlike pages, a record is read into memory as
    // a whole, so 128 MiB cannot fit under the limit.
    MakeSparse(dir_ / "record.txt", 128 << 20);
    const auto before = Snapshot();
    const RunResult r = Run(PackArgs(reader_), {.data_limit = kHeapLimit});
    EXPECT_EQ(r.status, 1);
    // The number is 128 * 1024 * 1024. The message has to be printed while memory is short, and it
    // is expected to be the only one.
    EXPECT_EQ(r.err, "bookpack: not enough memory to read the record " +
                         (dir_ / "record.txt").string() + " (134217728 bytes)\n");
    // The run stops at the record, before a book or a temporary file is left behind.
    EXPECT_EQ(Snapshot(), before);
}

// A copy of the sample book's files in the given order, each with its own mtime.
void CopyInOrder(const fs::path& from, const fs::path& to, std::vector<fs::path> names,
                 std::int64_t mtime_base) {
    // The order of the copies matters because many file systems list a folder in an order that
    // depends on how it was filled.
    fs::create_directories(to);
    for (std::size_t i = 0; i < names.size(); ++i) {
        fs::copy_file(from / names[i], to / names[i]);
        // Access time and modification time get the same value, different for each file: with a
        // base of 1000000000, the third file gets 1000015838. A time that leaked into the book
        // would thus change its bytes.
        const timespec times[2] = {{mtime_base + static_cast<std::int64_t>(i) * 7919, 0},
                                   {mtime_base + static_cast<std::int64_t>(i) * 7919, 0}};
        ::utimensat(AT_FDCWD, (to / names[i]).c_str(), times, 0);
    }
}

// Keeps the order in which the folder lists its files, unlike OutDirListing, which sorts them.
// That order is what the test below wants to compare.
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    return names;
}

// The same inputs give the same bytes, whatever the files' times, the order the folder
// lists them in, the locale, the current folder and how the paths are written.
TEST_F(Bookpack, PacksTheSameBookToTheSameBytes) {
    const fs::path sample = SAMPLE_BOOK_DIR;
    std::vector<fs::path> pages;
    for (const auto& e : fs::directory_iterator(sample / "pages")) {
        pages.push_back(e.path().filename());
    }
    // Sorted first, so the first copy is made in a known order and the second in exactly the
    // reverse.
    std::sort(pages.begin(), pages.end());
    // The second copy on tmpfs when there is one: it lists files newest first, where
    // the first copy's ext4 or the like lists them by a hash of the name.
    std::string pattern =
        ((fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : dir_) / "vellumo-repro-XXXXXX")
            .string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path other = pattern;
    // Removes the second folder when the test ends, also when a fatal check returns early.
    // TearDown clears only the case's own folder, and this one may lie outside it.
    struct Removed {
        fs::path p;
        ~Removed() { fs::remove_all(p); }
    } removed{other};

    const fs::path a = dir_ / "a";
    // Deeper than the first copy and under another parent, so that a path stored in the book would
    // show as a difference.
    const fs::path b = other / "deep" / "b";
    CopyInOrder(sample / "pages", a / "pages", pages, 1000000000);
    std::reverse(pages.begin(), pages.end());
    CopyInOrder(sample / "pages", b / "pages", pages, 1700000000);
    // Makes sure the sample pages were found. With an empty list, both books would be equal
    // without proving much.
    ASSERT_EQ(pages.size(), 8U);
    for (const fs::path& dest : {a, b}) {
        for (const char* name : {"record.txt", "art/logo.bmp", "art/icon.ico"}) {
            fs::create_directories((dest / name).parent_path());
            fs::copy_file(sample / name, dest / name);
        }
    }
    // On tmpfs the two listings have to differ, or the two runs would see their files in the same
    // order and the test would not cover that. Without tmpfs the orders may be equal, so nothing
    // is asked.
    if (other.string().starts_with("/dev/shm")) {
        ASSERT_NE(Listing(a / "pages"), Listing(b / "pages")); // the case is worth making
    }

    // Relative paths from inside the first copy; absolute ones from / for the second.
    const RunResult ra = Run({"-o", "Book", "--record", "record.txt", "--logo", "art/logo.bmp",
                              "--icon", "art/icon.ico", "--reader", reader_.string(), "pages"},
                             {.cwd = a, .env = {{"LC_ALL", "C"}, {"TZ", "UTC"}}});
    ASSERT_EQ(ra.status, 0) << ra.err;
    // Differs from the first run in the locale, the time zone, the working folder, the absolute
    // paths and the slash behind the book folder. The reader is the same file in both, as its
    // bytes are part of the book.
    const RunResult rb = Run(
        {"-o", (other / "Book").string(), "--record", (b / "record.txt").string(), "--logo",
         (b / "art/logo.bmp").string(), "--icon", (b / "art/icon.ico").string(), "--reader",
         reader_.string(), (b / "pages").string() + "/"},
        {.cwd = fs::path("/"),
         .env = {{"LC_ALL", "C.UTF-8"}, {"LANG", "tr_TR.UTF-8"}, {"TZ", "Pacific/Kiritimati"}}});
    ASSERT_EQ(rb.status, 0) << rb.err;
    const ByteVector first = ReadAll(a / "Book");
    // ReadAll gives an empty result for a missing file, and two empty results would be equal. This
    // makes sure there is a real book to compare.
    ASSERT_GT(first.size(), ReadAll(reader_).size());
    // Compared inside EXPECT_TRUE, so that a difference does not print both books byte by byte.
    EXPECT_TRUE(first == ReadAll(other / "Book"));
}

// --desktop lays out the .desktop file and the icon as under a data folder, naming the
// book just written and the id its own package gives.
TEST_F(Bookpack, WritesTheDesktopFileAndTheIcon) {
    const fs::path sample = SAMPLE_BOOK_DIR;
    const fs::path desktop = dir_ / "share";
    // Packs the sample book from its own folder and writes nothing there; the book and the desktop
    // files go to the case's folder.
    const RunResult r =
        Run({"-o", out_.string(), "--record", (sample / "record.txt").string(), "--icon",
             (sample / "art/icon.ico").string(), "--reader", reader_.string(), "--desktop",
             desktop.string(), (sample / "pages").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto image = BookImage::open(out_);
    // The id is worked out from the finished book, the same way a reader would do it, and not from
    // the record or from what bookpack printed.
    const auto book = IdentifyBook(image->package());
    ASSERT_TRUE(book.has_value());
    // The title in lower case with dashes between the words, then a part that is not fixed here.
    // The rest of the test uses the full id.
    EXPECT_TRUE(book->id.starts_with("org.vellumo.book.a-little-guide-to-lighthouses-"))
        << book->id;
    const std::string entry = "applications/" + book->id + ".desktop";
    const std::string icon = "icons/hicolor/32x32/apps/" + book->id + ".png";
    // The icon at every size desktops ask for, the book's own 32 pixels among them.
    std::string listed = (desktop / entry).string() + "\n";
    // Filled along with the printed list: one set for the files on disk, one text for the order in
    // which bookpack names them.
    std::set<std::string> expected{entry};
    // The .ico is not required to hold these sizes; a PNG is expected for each, and its real
    // dimensions are measured and not taken from the folder's name.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string n = std::to_string(size);
        const std::string path = "icons/hicolor/" + n + "x" + n + "/apps/" + book->id + ".png";
        listed += (desktop / path).string() + "\n";
        expected.insert(path);
        FILE* identify = ::popen(
            ("/usr/bin/identify -format '%wx%h' '" + (desktop / path).string() + "'").c_str(), "r");
        // One byte more than is read and zero-filled, so the text is terminated. The result, such
        // as 32x32, is far shorter than the buffer.
        char dims[32] = {};
        const std::size_t got = std::fread(dims, 1, sizeof dims - 1, identify);
        EXPECT_EQ(::pclose(identify), 0) << path;
        EXPECT_EQ(std::string(dims, got), n + "x" + n) << path;
    }
    // The .desktop file first and then the icons from small to large, one path on each line and
    // nothing else on standard output.
    EXPECT_EQ(r.out, listed);
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(desktop)) {
        if (e.is_regular_file()) {
            files.insert(e.path().lexically_relative(desktop).string());
        }
    }
    // The same files and no others, so nothing extra may be left in a folder that is meant to be
    // merged into the user's data folder.
    EXPECT_EQ(files, expected);
    const std::string text = ReadText(desktop / entry);
    // The line break in front ties the key to the start of a line, so a longer key that merely
    // ends in Name cannot match.
    EXPECT_NE(text.find("\nName=A Little Guide to Lighthouses\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nComment=Vellumo Sample Press\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=" + out_.string() + "\n"), std::string::npos) << text;
    // Lets a desktop connect the reader's window with this entry; it has to be the same id as the
    // file's name.
    EXPECT_NE(text.find("\nStartupWMClass=" + book->id + "\n"), std::string::npos) << text;
    // The standard checker reads the file as desktops do and exits with 0 when it follows the
    // format.
    EXPECT_EQ(std::system(
                  ("/usr/bin/desktop-file-validate '" + (desktop / entry).string() + "'").c_str()),
              0);
    // The PNG shows what ImageMagick reads from the book's .ico, pixel for pixel.
    const std::string compare = "/usr/bin/compare -metric AE '" +
                                (sample / "art/icon.ico").string() + "' '" +
                                (desktop / icon).string() + "' null: 2>&1";
    // compare prints its count to standard error, hence the redirection, and its picture is thrown
    // away. With the AE metric the number is the count of pixels that differ, so "0" means none.
    FILE* p = ::popen(compare.c_str(), "r");
    char buf[64] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    EXPECT_EQ(::pclose(p), 0);
    EXPECT_EQ(std::string(buf, n), "0");

    // Not in the book folder, where the next run would pack the files.
    const RunResult inside =
        Run({"-o", out_.string(), "--record", (sample / "record.txt").string(), "--reader",
             reader_.string(), "--desktop", (book_ / "share").string(), book_.string()});
    // Refused with status 1, and the folder is not even created: the check comes before anything
    // is written.
    EXPECT_EQ(inside.status, 1);
    EXPECT_NE(inside.err.find("lies inside the book folder"), std::string::npos) << inside.err;
    EXPECT_FALSE(fs::exists(book_ / "share"));
    const RunResult deb_inside =
        Run({"-o", out_.string(), "--record", (sample / "record.txt").string(), "--reader",
             reader_.string(), "--deb", (book_ / "b.deb").string(), book_.string()});
    // The same rule for the .deb. The message is about the package, which shows that each output
    // is checked under its own name.
    EXPECT_EQ(deb_inside.status, 1);
    EXPECT_NE(deb_inside.err.find("the package " + (book_ / "b.deb").string() + " lies inside"),
              std::string::npos)
        << deb_inside.err;
    const RunResult deb_is_output =
        Run({"-o", out_.string(), "--record", (sample / "record.txt").string(), "--reader",
             reader_.string(), "--deb", out_.string(), book_.string()});
    // Two options that name one file contradict each other whatever is on disk, so this is a
    // mistake in the command line, with status 2 and not 1.
    EXPECT_EQ(deb_is_output.status, 2);
    EXPECT_NE(deb_is_output.err.find("--deb and -o name the same file"), std::string::npos)
        << deb_is_output.err;
}

#ifdef READER_PATH
// The reader this build makes carries the mark, and a book made from it lists.
TEST_F(Bookpack, AcceptsTheReaderThisBuildMakes) {
    MakeBook();
    // The fake reader is put together from the mark's bytes; here the mark has to be found in the
    // program as it was really linked, where a build could have dropped it as unused data.
    const RunResult r = Run(PackArgs(READER_PATH));
    ASSERT_EQ(r.status, 0) << r.err;
    // Listing checks the index against the package, so a status of 0 also says that the offsets
    // are right behind a reader of real size.
    EXPECT_EQ(Run({"--list", out_.string()}).status, 0);
}
#endif

} // namespace
} // namespace vellumo

// Runs the real bookpack program on temporary folders and reads its books back.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/error.h"
#include "platform/resource/package.h"

namespace vellumo {
namespace {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

struct RunResult {
    int status = -1;
    std::string out, err;
};

ByteVector ReadAll(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::string ReadText(const fs::path& path) {
    const ByteVector b = ReadAll(path);
    return {b.begin(), b.end()};
}

void WriteAll(const fs::path& path, const ByteVector& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text) {
    WriteAll(path, ByteVector(text.begin(), text.end()));
}

void Put16(ByteVector& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(ByteVector& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// A 2 x 2 24-bit BMP file.
ByteVector SmallBmp() {
    ByteVector b{'B', 'M'};
    Put32(b, 14 + 40 + 16);
    Put32(b, 0);
    Put32(b, 14 + 40);
    Put32(b, 40);
    Put32(b, 2);
    Put32(b, 2);
    Put16(b, 1);
    Put16(b, 24);
    for (int i = 0; i < 6; ++i) {
        Put32(b, 0);
    }
    for (std::uint8_t i = 0; i < 16; ++i) {
        b.push_back(i);
    }
    return b;
}

// An ICO with two made-up DIB images of 48 and 60 bytes; the second entry leaves
// planes and bit count zero, so the group must take them from the image header.
ByteVector TwoImageIco() {
    ByteVector b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, 2);
    const std::uint32_t first = 6 + 2 * 16;
    b.insert(b.end(), {32, 32, 0, 0});
    Put16(b, 1);
    Put16(b, 8);
    Put32(b, 48);
    Put32(b, first);
    b.insert(b.end(), {16, 16, 0, 0});
    Put16(b, 0);
    Put16(b, 0);
    Put32(b, 60);
    Put32(b, first + 48);
    for (std::uint32_t size : {48U, 60U}) {
        ByteVector img;
        Put32(img, 40);
        Put32(img, size == 48 ? 32 : 16);
        Put32(img, size == 48 ? 64 : 32);
        Put16(img, 1);
        Put16(img, size == 48 ? 8 : 4);
        img.resize(size, static_cast<std::uint8_t>(size));
        b.insert(b.end(), img.begin(), img.end());
    }
    return b;
}

std::string Slice(Bytes b) {
    return {b.begin(), b.end()};
}

// Members are public so the error table's set-up functions can arrange files.
class Bookpack : public ::testing::Test {
public:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vellumo-bookpack-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        book_ = dir_ / "pages";
        fs::create_directory(book_);
        reader_ = dir_ / "reader";
        WriteText(reader_, std::string("\x7F"
                                       "ELF fake reader program\0bytes",
                                       30));
        out_ = dir_ / "out" / "Book";
        fs::create_directory(out_.parent_path());
    }
    void TearDown() override { fs::remove_all(dir_); }

    RunResult Run(const std::vector<std::string>& args) {
        const fs::path out_file = dir_ / "stdout";
        const fs::path err_file = dir_ / "stderr";
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int o = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(o, 1);
            ::dup2(e, 2);
            std::vector<char*> argv{const_cast<char*>(BOOKPACK_PATH)};
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(BOOKPACK_PATH, argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        RunResult r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadText(out_file);
        r.err = ReadText(err_file);
        return r;
    }

    std::vector<std::string> PackArgs(const fs::path& reader) {
        return {"-o",       out_.string(),   "--record",    (dir_ / "record.txt").string(),
                "--reader", reader.string(), book_.string()};
    }

    void MakeBook() {
        WriteText(dir_ / "record.txt", "Caf\xE9 book;Me;index.htm;2024\r\n");
        WriteText(book_ / "index.htm", "<html><a href=\"café.htm\">x</a></html>");
        WriteText(book_ / "café.htm", "<p>café</p>");
        WriteAll(book_ / "cover.gif", ByteVector{'G', 'I', 'F', '8', '9', 'a', 0, 0, 1, 255});
        WriteText(book_ / "empty.txt", "");
        fs::create_directory(book_ / "sub"); // folders are not book files
        WriteText(book_ / "sub" / "hidden.htm", "no");
        WriteAll(dir_ / "logo.bmp", SmallBmp());
        WriteAll(dir_ / "icon.ico", TwoImageIco());
    }

    std::set<std::string> OutDirListing() {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(out_.parent_path())) {
            names.insert(e.path().filename().string());
        }
        return names;
    }

    fs::path dir_, book_, reader_, out_;
};

TEST_F(Bookpack, PacksListsAndReadsBackEveryEntry) {
    MakeBook();
    auto args = PackArgs(reader_);
    args.insert(args.end(),
                {"--logo", (dir_ / "logo.bmp").string(), "--icon", (dir_ / "icon.ico").string()});
    const RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const ByteVector file = ReadAll(out_);
    const ByteVector reader = ReadAll(reader_);
    ASSERT_GT(file.size(), reader.size());
    EXPECT_TRUE(std::equal(reader.begin(), reader.end(), file.begin()));
    EXPECT_NE(fs::status(out_).permissions() & fs::perms::owner_exec, fs::perms::none);

    const auto image = BookImage::open(out_);
    const ResourcePackage& p = image->package();
    const auto entry = [&](const ResId& type, const ResId& name) -> const ResEntry& {
        const ResEntry* e = p.find(type, name);
        if (e == nullptr) {
            throw Error(ErrorCode::NotFound, type.to_string() + "/" + name.to_string());
        }
        return *e;
    };
    EXPECT_EQ(Slice(entry(ResId::text("CUSTOM"), ResId::number(101)).data),
              "Caf\xE9 book;Me;index.htm;2024");
    for (const char* name : {"index.htm", "café.htm", "cover.gif", "empty.txt"}) {
        const auto data = p.find_book_file(name);
        ASSERT_TRUE(data.has_value()) << name;
        EXPECT_EQ(Slice(*data), ReadText(book_ / name)) << name;
    }
    EXPECT_FALSE(p.find_book_file("hidden.htm").has_value());
    const ByteVector bmp = SmallBmp();
    EXPECT_EQ(Slice(entry(ResId::number(2), ResId::number(102)).data),
              std::string(bmp.begin() + 14, bmp.end()));
    const ByteVector ico = TwoImageIco();
    EXPECT_EQ(Slice(entry(ResId::number(3), ResId::number(30001)).data),
              std::string(ico.begin() + 38, ico.begin() + 38 + 48));
    EXPECT_EQ(Slice(entry(ResId::number(3), ResId::number(30002)).data),
              std::string(ico.begin() + 86, ico.end()));
    const Bytes group = entry(ResId::number(14), ResId::number(1)).data;
    ASSERT_EQ(group.size(), 6U + 2 * 14);
    const auto word = [&](std::size_t at) { return group[at] | group[at + 1] << 8; };
    EXPECT_EQ(word(2), 1);     // icons
    EXPECT_EQ(word(4), 2);     // two images
    EXPECT_EQ(group[6], 32);   // width of the first
    EXPECT_EQ(word(6 + 6), 8); // its bit count
    EXPECT_EQ(word(6 + 12), 30001);
    EXPECT_EQ(word(20 + 4), 1); // planes and bit count of the second, from its header
    EXPECT_EQ(word(20 + 6), 4);
    EXPECT_EQ(word(20 + 12), 30002);
    for (const ResEntry& e : p.entries()) {
        EXPECT_EQ(e.language, 0x0409) << e.name.to_string();
    }

    const RunResult list = Run({"--list", out_.string()});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "CUSTOM\t101\t27\n"
                        "2110\tCAFÉ.HTM\t" +
                            std::to_string(ReadText(book_ / "café.htm").size()) +
                            "\n"
                            "2110\tCOVER.GIF\t10\n"
                            "2110\tEMPTY.TXT\t0\n"
                            "2110\tINDEX.HTM\t" +
                            std::to_string(ReadText(book_ / "index.htm").size()) +
                            "\n"
                            "2\t102\t56\n"
                            "3\t30001\t48\n"
                            "3\t30002\t60\n"
                            "14\t1\t34\n");
}

struct RecordEnding {
    std::string written;
    std::string stored;
};

class BookpackRecordEnding : public Bookpack, public ::testing::WithParamInterface<RecordEnding> {};

TEST_P(BookpackRecordEnding, DropsOneLineEndingOnly) {
    WriteText(dir_ / "record.txt", GetParam().written);
    WriteText(book_ / "index.htm", "x");
    const RunResult r = Run(PackArgs(reader_));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto image = BookImage::open(out_);
    const ResEntry* e = image->package().find(ResId::text("CUSTOM"), ResId::number(101));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Slice(e->data), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Table, BookpackRecordEnding,
                         ::testing::Values(RecordEnding{"T;A;index.htm", "T;A;index.htm"},
                                           RecordEnding{"T;A;index.htm\n", "T;A;index.htm"},
                                           RecordEnding{"T;A;index.htm\r\n", "T;A;index.htm"},
                                           RecordEnding{"T;A;index.htm\n\n", "T;A;index.htm\n"},
                                           RecordEnding{"T;A;index.htm\r", "T;A;index.htm\r"},
                                           RecordEnding{" T ;A;index.htm ;\n", " T ;A;index.htm ;"},
                                           RecordEnding{"\n", ""}));

TEST_F(Bookpack, RepackingReplacesThePackage) {
    MakeBook();
    ASSERT_EQ(Run(PackArgs(reader_)).status, 0);
    const fs::path first = dir_ / "first";
    fs::rename(out_, first);
    fs::remove(book_ / "café.htm");
    WriteText(book_ / "new.htm", "new page");
    const RunResult r = Run(PackArgs(first));
    ASSERT_EQ(r.status, 0) << r.err;

    const ByteVector reader = ReadAll(reader_);
    const ByteVector file = ReadAll(out_);
    const auto where = find_package_trailer(file);
    ASSERT_TRUE(where.has_value());
    EXPECT_EQ(where->offset, reader.size()); // the old package is gone
    ASSERT_TRUE(where->has_index);
    EXPECT_EQ(where->index_offset, reader.size() + where->size);
    EXPECT_EQ(file.size(), reader.size() + where->size + where->index_size + kTrailerSize);
    const auto image = BookImage::open(out_);
    EXPECT_TRUE(image->package().find_book_file("new.htm").has_value());
    EXPECT_FALSE(image->package().find_book_file("café.htm").has_value());
}

TEST_F(Bookpack, ReplacesAnExistingOutput) {
    MakeBook();
    WriteText(out_, "old contents");
    ASSERT_EQ(Run(PackArgs(reader_)).status, 0);
    EXPECT_NO_THROW(BookImage::open(out_));
    EXPECT_EQ(OutDirListing(), std::set<std::string>{"Book"});
}

TEST_F(Bookpack, WarnsWhenTheHomePageIsMissing) {
    WriteText(dir_ / "record.txt", "T;A;absent.htm;d");
    WriteText(book_ / "index.htm", "x");
    const RunResult r = Run(PackArgs(reader_));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("warning: the home page absent.htm is not in the book folder"),
              std::string::npos)
        << r.err;
}

struct ErrorCase {
    const char* what;
    std::function<std::vector<std::string>(Bookpack&)> setup; // returns the arguments
    const char* message;
};

class BookpackErrors : public Bookpack, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(BookpackErrors, FailWithAMessageAndWriteNothing) {
    const ErrorCase& c = GetParam();
    MakeBook();
    const auto args = c.setup(*this);
    const auto before = OutDirListing();
    const RunResult r = Run(args);
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos)
        << c.what << "\n  got: " << r.err << "\n  want part: " << c.message;
    EXPECT_EQ(OutDirListing(), before) << c.what << ": something was left in the output folder";
}

std::vector<std::string> With(std::vector<std::string> args, std::vector<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BookpackErrors,
    ::testing::Values(
        ErrorCase{"missing record",
                  [](Bookpack& t) {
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
                      WriteText(t.book_ / "Index.HTM", "y");
                      return t.PackArgs(t.reader_);
                  },
                  "have the same name once upper-cased"},
        ErrorCase{"non-ASCII names collide once upper-cased",
                  [](Bookpack& t) {
                      WriteText(t.book_ / "CAFÉ.htm", "y");
                      return t.PackArgs(t.reader_);
                  },
                  "have the same name once upper-cased"},
        ErrorCase{"file name not UTF-8",
                  [](Bookpack& t) {
                      WriteText(t.book_ / "caf\xE9.htm", "y");
                      return t.PackArgs(t.reader_);
                  },
                  "is not UTF-8 text"},
        ErrorCase{
            "logo is not a BMP",
            [](Bookpack& t) {
                return With(t.PackArgs(t.reader_), {"--logo", (t.book_ / "cover.gif").string()});
            },
            "cannot be used: it is not a BMP file"},
        ErrorCase{
            "icon is not an ICO",
            [](Bookpack& t) {
                return With(t.PackArgs(t.reader_), {"--icon", (t.dir_ / "logo.bmp").string()});
            },
            "cannot be used: it is not a ICO file"},
        ErrorCase{"missing logo",
                  [](Bookpack& t) {
                      return With(t.PackArgs(t.reader_), {"--logo", (t.dir_ / "no.bmp").string()});
                  },
                  "cannot read the logo"},
        ErrorCase{"output is the reader",
                  [](Bookpack& t) {
                      fs::copy_file(t.reader_, t.out_);
                      return t.PackArgs(t.out_);
                  },
                  "is the reader itself"},
        ErrorCase{"output is the reader under another name",
                  [](Bookpack& t) {
                      fs::copy_file(t.reader_, t.out_);
                      fs::create_hard_link(t.out_, t.dir_ / "link");
                      return t.PackArgs(t.dir_ / "link");
                  },
                  "is the reader itself"},
        ErrorCase{"reader with a damaged trailer",
                  [](Bookpack& t) {
                      WriteAll(t.reader_,
                               ByteVector{1, 0, 0, 0, 0,   0,   0,   0,   9,   0,   0,   0,
                                          0, 0, 0, 0, 'V', 'L', 'M', 'O', 'B', 'O', 'O', 'K'});
                      return t.PackArgs(t.reader_);
                  },
                  "carries a damaged package trailer"},
        ErrorCase{"--res that is not a resource file",
                  [](Bookpack& t) {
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
                      return std::vector<std::string>{"--list", t.reader_.string()};
                  },
                  "the book package is damaged"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A reader that still carries a package in the older layout (no index) is repacked
// from its program bytes alone.
TEST_F(Bookpack, RepacksABookOfTheOlderLayout) {
    MakeBook();
    ASSERT_EQ(Run(PackArgs(reader_)).status, 0);
    const ByteVector packed = ReadAll(out_);
    const auto where = find_package_trailer(packed);
    ASSERT_TRUE(where.has_value());
    ByteVector older(packed.begin(),
                     packed.begin() + static_cast<std::ptrdiff_t>(where->offset + where->size));
    for (const std::uint64_t v : {where->offset, where->size}) {
        for (int i = 0; i < 8; ++i) {
            older.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    older.insert(older.end(), kLegacyTrailerMagic.begin(), kLegacyTrailerMagic.end());
    const fs::path older_path = dir_ / "older";
    WriteAll(older_path, older);
    // Still readable as it is, by a walk of the whole package.
    EXPECT_TRUE(BookImage::open(older_path)->package().find_book_file("café.htm").has_value());
    const RunResult listed = Run({"--list", older_path.string()});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, Run({"--list", out_.string()}).out);

    fs::remove(out_);
    const RunResult r = Run(PackArgs(older_path));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadAll(out_), packed);
}

struct IndexFault {
    const char* what;
    std::size_t at; // from the start of the index
    std::uint8_t value;
    const char* message;
};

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
    ASSERT_TRUE(where.has_value() && where->has_index);
    ASSERT_LT(c.at, where->index_size);
    file[where->index_offset + c.at] = c.value;
    WriteAll(out_, file);
    const RunResult r = Run({"--list", out_.string()});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos)
        << c.what << "\n  got: " << r.err << "\n  want part: " << c.message;
}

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
    if (::access(rc, X_OK) != 0) {
        GTEST_SKIP() << "llvm-rc is not installed";
    }
    WriteText(dir_ / "record.txt", "Compiled;Someone;chapter1.htm");
    WriteText(dir_ / "page.htm", "<p>chapter one</p>");
    WriteText(dir_ / "book.rc", "101 CUSTOM \"record.txt\"\n"
                                "CHAPTER1.HTM 2110 \"page.htm\"\n");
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
    EXPECT_TRUE(std::equal(res.begin(), res.end(), file.begin() + where->offset));
    EXPECT_TRUE(where->has_index);

    const auto image = BookImage::open(out_);
    const auto page = image->package().find_book_file("chapter1.htm");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(Slice(*page), "<p>chapter one</p>");
    const ResEntry* record = image->package().find(ResId::text("CUSTOM"), ResId::number(101));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Slice(record->data), "Compiled;Someone;chapter1.htm");

    const RunResult list = Run({"--list", (dir_ / "book.res").string()});
    EXPECT_EQ(list.out, "CUSTOM\t101\t29\n2110\tCHAPTER1.HTM\t18\n");

    // Without the record it is refused.
    WriteText(dir_ / "book.rc", "CHAPTER1.HTM 2110 \"page.htm\"\n");
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadText(dir_ / "rc.log");
    const RunResult refused =
        Run({"--res", (dir_ / "book.res").string(), "-o", (dir_ / "out" / "Other").string(),
             "--reader", reader_.string()});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("holds no book record"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "Other"));
}

} // namespace
} // namespace vellumo

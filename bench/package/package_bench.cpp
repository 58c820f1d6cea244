// Opening and lookups on a book of 10 entries and on one of 20,000 entries and 1 GiB.
// The large book is a sparse file: only the entry headers and the index are written,
// the data are holes, so it costs neither disk nor time to make. Opening must depend
// neither on the number of entries nor on the data's size, and must not make the book
// resident. The same books with the older trailer (no index) show what the walk costs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/base/ascii.h"
#include "platform/resource/package.h"
#include "platform/resource/res_writer.h"

namespace fs = std::filesystem;
using namespace vellumo;

namespace {

constexpr std::size_t kProgramSize = 64 * 1024;

struct Book {
    fs::path path;
    std::size_t entries = 0;
    std::uint64_t bytes = 0;
    std::vector<std::string> lookups; // names in another letter case
};

Book g_small, g_large, g_many_small, g_large_unindexed;
fs::path g_dir;

std::string PageName(std::size_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "PAGE%05zu.HTM", i);
    return name;
}

void PWrite(int fd, const void* data, std::size_t size, std::uint64_t at) {
    if (::pwrite(fd, data, size, static_cast<off_t>(at)) != static_cast<ssize_t>(size)) {
        std::perror("pwrite");
        std::exit(1);
    }
}

// A program, then the package: the opener, the record and `pages` book files of
// `page_size` bytes each, then its index (unless `indexed` is false) and the trailer.
// Data bytes are never written.
Book MakeBook(const fs::path& path, std::size_t pages, std::uint32_t page_size,
              bool indexed = true) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror("open");
        std::exit(1);
    }
    Book book{path, pages + 1, 0, {}};
    std::uint64_t at = kProgramSize;
    const std::uint64_t package_at = at;
    const res::ResWriter opener;
    PWrite(fd, opener.bytes().data(), opener.bytes().size(), at);
    at += opener.bytes().size();
    const std::string record = "Big book;Bench;page00000.htm";
    auto header =
        res::EncodeEntryHeader(ResId::text("CUSTOM"), ResId::number(101),
                               static_cast<std::uint32_t>(record.size()), res::kLanguageEnUs, 0x30);
    std::vector<IndexEntry> listed;
    listed.push_back({ResId::text("CUSTOM"), ResId::number(101), at - package_at,
                      at - package_at + header.size(), static_cast<std::uint32_t>(record.size())});
    PWrite(fd, header.data(), header.size(), at);
    PWrite(fd, record.data(), record.size(), at + header.size());
    at += (header.size() + record.size() + 3) / 4 * 4;
    for (std::size_t i = 0; i < pages; ++i) {
        const std::string name = PageName(i);
        header = res::EncodeEntryHeader(ResId::number(kResTypeBookFile), ResId::text(name),
                                        page_size, res::kLanguageEnUs, 0x30);
        PWrite(fd, header.data(), header.size(), at);
        listed.push_back({ResId::number(kResTypeBookFile), ResId::text(name), at - package_at,
                          at - package_at + header.size(), page_size});
        at += (header.size() + page_size + 3) / 4 * 4;
        if (i % (pages / 10 + 1) == 0) {
            book.lookups.push_back(AsciiLower(name));
        }
    }
    book.lookups.push_back(AsciiLower(PageName(pages - 1)));
    if (::ftruncate(fd, static_cast<off_t>(at)) != 0) {
        std::perror("ftruncate");
        std::exit(1);
    }
    const std::uint64_t res_size = at - package_at;
    if (indexed) {
        const auto index = EncodePackageIndex(listed);
        PWrite(fd, index.data(), index.size(), at);
        const auto trailer = res::EncodeTrailer(package_at, res_size, at, index.size());
        at += index.size();
        PWrite(fd, trailer.data(), trailer.size(), at);
        at += trailer.size();
    } else {
        const auto trailer = res::EncodeLegacyTrailer(package_at, res_size);
        PWrite(fd, trailer.data(), trailer.size(), at);
        at += trailer.size();
    }
    ::close(fd);
    book.bytes = at;
    return book;
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

void BM_Open(benchmark::State& state, const Book* book) {
    for (auto _ : state) {
        auto image = BookImage::open(book->path);
        benchmark::DoNotOptimize(image.get());
    }
    state.counters["entries"] = static_cast<double>(book->entries);
    state.counters["MiB"] = static_cast<double>(book->bytes) / (1024.0 * 1024.0);
}

// The same 20,000 entries with 4 bytes of data each, parsed from memory: the cost of
// the index alone, without touching one page per entry of a large file.
void BM_ParseInMemory(benchmark::State& state) {
    res::ResWriter w;
    const std::string record = "Big book;Bench;page00000.htm";
    w.add(ResId::text("CUSTOM"), ResId::number(101),
          Bytes(reinterpret_cast<const std::uint8_t*>(record.data()), record.size()));
    const std::uint8_t data[4] = {1, 2, 3, 4};
    for (std::size_t i = 0; i < 19'999; ++i) {
        w.add(ResId::number(kResTypeBookFile), ResId::text(PageName(i)), Bytes(data, 4));
    }
    for (auto _ : state) {
        auto package = ResourcePackage::parse(w.bytes());
        benchmark::DoNotOptimize(package.entries().data());
    }
    state.counters["entries"] = 20'000;
}

void BM_FindBookFile(benchmark::State& state, const Book* book) {
    const auto image = BookImage::open(book->path);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto found = image->package().find_book_file(book->lookups[i]);
        if (!found) {
            state.SkipWithError("lookup failed");
            break;
        }
        benchmark::DoNotOptimize(found->data());
        i = (i + 1) % book->lookups.size();
    }
}

// What the reader looks up at start-up: the record, the logo and the icon.
void BM_FindRecord(benchmark::State& state, const Book* book) {
    const auto image = BookImage::open(book->path);
    const ResId type = ResId::text("CUSTOM");
    const ResId name = ResId::number(101);
    for (auto _ : state) {
        benchmark::DoNotOptimize(image->package().find(type, name));
    }
}

void BM_FindMissing(benchmark::State& state, const Book* book) {
    const auto image = BookImage::open(book->path);
    for (auto _ : state) {
        benchmark::DoNotOptimize(image->package().find_book_file("no-such-page.htm"));
    }
}

// What naming the book costs at start-up (the application id and the reading state's
// file): SHA-256 of the index, on a package opened afresh each time (it keeps its digest).
void BM_IndexDigest(benchmark::State& state, const Book* book) {
    const MappedFile file = MappedFile::open(book->path);
    for (auto _ : state) {
        const auto package = ResourcePackage::from_file(file.bytes());
        benchmark::DoNotOptimize(package.index_digest().data());
    }
    state.counters["entries"] = static_cast<double>(book->entries);
}

} // namespace

int main(int argc, char** argv) {
    std::string pattern = (fs::temp_directory_path() / "vellumo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_dir = pattern;
    g_small = MakeBook(g_dir / "small", 9, 2000);
    // 20,000 entries in all, 1 GiB of data.
    g_large = MakeBook(g_dir / "large", 19'999, static_cast<std::uint32_t>((1ULL << 30) / 19'999));
    // As many entries as the large book, 4 KiB each: opening depends on the number of
    // entries (one header page each), not on the size of their data.
    g_many_small = MakeBook(g_dir / "many-small", 19'999, 4000);

    g_large_unindexed = MakeBook(g_dir / "large-unindexed", 19'999,
                                 static_cast<std::uint32_t>((1ULL << 30) / 19'999), false);

    // Resident memory around one open of each book and the reader's start-up lookups,
    // before any benchmark has run.
    for (const Book* book : {&g_small, &g_large, &g_large_unindexed}) {
        const long before = ResidentKiB();
        auto image = BookImage::open(book->path);
        const long opened = ResidentKiB();
        (void)image->package().find(ResId::text("CUSTOM"), ResId::number(101));
        (void)image->package().find(ResId::number(2), ResId::number(102));
        (void)image->package().find(ResId::number(3), ResId::number(30001));
        (void)image->package().find_book_file(book->lookups.front());
        const long looked_up = ResidentKiB();
        std::printf("%s: %zu entries, %.1f MiB; VmRSS %ld KiB before open, grew %ld KiB by "
                    "the open, %ld KiB more by four lookups\n",
                    book->path.filename().c_str(), book->entries,
                    static_cast<double>(book->bytes) / (1024.0 * 1024.0), before, opened - before,
                    looked_up - opened);
    }
    std::fflush(stdout);

    benchmark::RegisterBenchmark("BookImage::open/small", BM_Open, &g_small);
    benchmark::RegisterBenchmark("BookImage::open/large", BM_Open, &g_large);
    benchmark::RegisterBenchmark("BookImage::open/20000-entries-of-4KB", BM_Open, &g_many_small);
    benchmark::RegisterBenchmark("BookImage::open/large-without-index", BM_Open,
                                 &g_large_unindexed);
    benchmark::RegisterBenchmark("ResourcePackage::parse/20000-in-memory", BM_ParseInMemory);
    benchmark::RegisterBenchmark("find/record/small", BM_FindRecord, &g_small);
    benchmark::RegisterBenchmark("find/record/large", BM_FindRecord, &g_large);
    benchmark::RegisterBenchmark("find_book_file/small", BM_FindBookFile, &g_small);
    benchmark::RegisterBenchmark("find_book_file/large", BM_FindBookFile, &g_large);
    benchmark::RegisterBenchmark("find_book_file_missing/large", BM_FindMissing, &g_large);
    benchmark::RegisterBenchmark("index_digest/small", BM_IndexDigest, &g_small);
    benchmark::RegisterBenchmark("index_digest/large", BM_IndexDigest, &g_large);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_dir);
    return 0;
}

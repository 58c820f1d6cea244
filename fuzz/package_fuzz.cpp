// libFuzzer target: the package trailer, the index read in place, the .res reader and
// the book record parser on arbitrary bytes. Every view an entry hands out is read end
// to end, so a view that reaches past the input shows up under AddressSanitizer.

#include <cstddef>
#include <cstdint>
#include <string>

#include "book/record.h"
#include "platform/error.h"
#include "platform/resource/package.h"

namespace {

volatile std::uint8_t sink;

void Touch(vellumo::Bytes bytes) {
    std::uint8_t x = 0;
    for (const std::uint8_t b : bytes) {
        x ^= b;
    }
    sink = x;
}

void Touch(const vellumo::ResEntry* e) {
    if (e != nullptr) {
        Touch(e->data);
        sink = static_cast<std::uint8_t>(e->name.to_string().size() + e->language);
    }
}

template <typename F> void Guarded(F&& f) {
    try {
        f();
    } catch (const vellumo::Error&) {
    }
}

// What the reader and its browser ask a package for, and a few names of the seeds.
void LookUp(const vellumo::ResourcePackage& package) {
    using vellumo::ResId;
    Guarded([&] { Touch(package.find(ResId::text("CUSTOM"), ResId::number(101))); });
    Guarded([&] { Touch(package.find(ResId::number(2), ResId::number(102))); });
    Guarded([&] { Touch(package.find(ResId::number(3), ResId::number(30001))); });
    Guarded([&] { Touch(package.find(ResId::number(14), ResId::number(1))); });
    for (const char* name : {"index.htm", "café.htm", "DOT.GIF", "page00001.htm", "", "a"}) {
        Guarded([&] {
            if (const auto found = package.find_book_file(name)) {
                Touch(*found);
            }
        });
    }
    Guarded([&] {
        const vellumo::BookRecord r = vellumo::LoadBookRecord(package);
        sink = static_cast<std::uint8_t>(r.IsButtonHidden(7) + r.Title.size());
    });
}

// The whole package: the full check, then every entry the walk finds, looked up again.
void Walk(const vellumo::ResourcePackage& package) {
    Guarded([&] { package.verify(); });
    Guarded([&] {
        for (const vellumo::ResEntry& e : package.entries()) {
            Touch(e.data);
            (void)e.type.to_string();
            Guarded([&] {
                if (!e.name.is_number()) {
                    if (const auto found = package.find_book_file(e.name.text_value())) {
                        Touch(*found);
                    }
                }
                Touch(package.find(e.type, e.name));
            });
        }
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vellumo::Bytes input(data, size);
    // A packed reader: trailer, index header, then lookups through the index in place.
    Guarded([&] {
        const auto package = vellumo::ResourcePackage::from_file(input);
        LookUp(package);
        Walk(package);
    });
    // The input as a bare .res, walked and indexed in memory.
    Guarded([&] {
        const auto package = vellumo::ResourcePackage::parse(input);
        LookUp(package);
        Walk(package);
    });
    // The input split into a .res and an index at a point taken from its first byte.
    if (size > 1) {
        const std::size_t cut = 1 + (data[0] * (size - 1)) / 256;
        Guarded([&] {
            const auto package =
                vellumo::ResourcePackage::with_index(input.subspan(1, cut - 1), input.subspan(cut));
            LookUp(package);
            Walk(package);
        });
    }
    const vellumo::BookRecord r = vellumo::ParseBookRecord(input);
    for (int i = -1; i <= 8; ++i) {
        sink = static_cast<std::uint8_t>(r.IsButtonHidden(i));
    }
    sink = static_cast<std::uint8_t>(r.ToolbarBackColor ^ r.ToolbarForeColor);
    return 0;
}

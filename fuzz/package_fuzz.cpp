// libFuzzer target: the package trailer, the .res reader and the book record parser on
// arbitrary bytes. Every view an entry hands out is read end to end, so a view that
// reaches past the input shows up under AddressSanitizer.

#include <cstddef>
#include <cstdint>

#include "platform/error.h"
#include "platform/resource/package.h"
#include "reader/book_record.h"

namespace {

volatile std::uint8_t sink;

void Touch(vellumo::Bytes bytes) {
    std::uint8_t x = 0;
    for (const std::uint8_t b : bytes) {
        x ^= b;
    }
    sink = x;
}

void Exercise(vellumo::Bytes res) {
    try {
        const auto package = vellumo::ResourcePackage::parse(res);
        for (const vellumo::ResEntry& e : package.entries()) {
            Touch(e.data);
            (void)e.type.to_string();
            if (!e.name.is_number()) {
                const auto found = package.find_book_file(e.name.text_value());
                if (found) {
                    Touch(*found);
                }
            }
            (void)package.find(e.type, e.name);
        }
        try {
            const vellumo::BookRecord r = vellumo::LoadBookRecord(package);
            sink = static_cast<std::uint8_t>(r.IsButtonHidden(7) + r.Title.size());
        } catch (const vellumo::Error&) {
        }
    } catch (const vellumo::Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vellumo::Bytes input(data, size);
    try {
        if (const auto where = vellumo::find_package_trailer(input)) {
            Exercise(input.subspan(static_cast<std::size_t>(where->offset),
                                   static_cast<std::size_t>(where->size)));
        }
    } catch (const vellumo::Error&) {
    }
    Exercise(input);
    const vellumo::BookRecord r = vellumo::ParseBookRecord(input);
    for (int i = -1; i <= 8; ++i) {
        sink = static_cast<std::uint8_t>(r.IsButtonHidden(i));
    }
    sink = static_cast<std::uint8_t>(r.ToolbarBackColor ^ r.ToolbarForeColor);
    return 0;
}

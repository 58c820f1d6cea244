// libFuzzer target: a book's search index as the reader opens it. The bytes go through
// the whole gate of SearchIndex::open (the schema compared, FTS5's configuration, the
// settings, the page rows, quick_check, the limits and budgets), and an index that passes
// is searched: ranking, page names and titles, snippets. The page source has every page
// name the gate lets through, so the seeds' page rows pass and what follows is reached.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/crc32.h"
#include "platform/base/utf8.h"
#include "platform/error.h"
#include "search/search_index.h"

namespace {

volatile std::size_t sink;

// A page in every script the tokenizer treats apart, for the snippets.
constexpr std::string_view kPage =
    "<title>Lamp</title><p>one two lamp oil for the keeper; caf\xC3\xA9 "
    "\xE7\x81\xAF\xE5\x8F\xB0\xE3\x81\xAE\xE3\x83\xA9\xE3\x83\xB3\xE3\x83\x97 "
    "\xD8\xA7\xD9\x84\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8</p>";

std::optional<vellumo::Bytes> AnyPage(std::string_view) {
    return vellumo::Bytes(reinterpret_cast<const std::uint8_t*>(kPage.data()), kPage.size());
}

void Search(vellumo::SearchIndex& index, std::string_view typed) {
    const vellumo::SearchResults r = index.search(typed);
    std::size_t x = r.total;
    for (const vellumo::SearchHit& hit : r.hits) {
        // What the bar shows: within its caps, and marks within the snippet.
        if (vellumo::Utf8CharCount(hit.title) > vellumo::kMaxTitleCharacters ||
            vellumo::Utf8CharCount(hit.snippet) > vellumo::kMaxSnippetCharacters) {
            __builtin_trap();
        }
        for (const vellumo::TextRange& m : hit.matches) {
            if (m.offset > hit.snippet.size() || m.length > hit.snippet.size() - m.offset) {
                __builtin_trap();
            }
        }
        x += hit.name.size() + hit.bracketed_snippet().size();
    }
    sink = x;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vellumo::Bytes input(data, size);
    // Every other input is opened as if the package kept its check, as a packed book does.
    const std::uint32_t check = size % 2 == 0 ? vellumo::Crc32(input) : 0;
    try {
        vellumo::SearchIndex index = vellumo::SearchIndex::open(input, AnyPage, check);
        sink = index.page_count();
        for (const char* typed : {"lamp", "one tw", "\"lamp oil\"", "caf", "\xE7\x81\xAF",
                                  "\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8", "keeper*"}) {
            Search(index, typed);
        }
        // The input's own last bytes as what was typed (an index is 512 bytes at least).
        Search(index, std::string_view(reinterpret_cast<const char*>(data) + size - 8, 8));
        index.release_page_texts();
    } catch (const vellumo::Error&) {
    }
    return 0;
}

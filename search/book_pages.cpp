/*
 * Finds a book's pages and its stored search index in the package, and feeds parsed pages to an
 * index builder. Pages go through in batches: several threads parse a batch into slots, then the
 * calling thread alone adds the slots in name order, so the result does not depend on which thread
 * finished first. Stopping or failing ends the work early and leaves the batches already added in
 * the builder.
 */
#include "search/book_pages.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "book/entry_type.h"

namespace vellumo {

namespace {
// Pages parsed ahead of the builder: enough to keep the threads busy, few enough that
// their text stays small next to the index.
constexpr std::size_t kBatch = 256;
} // namespace

std::vector<std::string> BookPageNames(const ResourcePackage& package) {
    std::vector<std::string> names;
    for (const ResEntry& e : package.entries()) {
        // The kind of each id is tested before its value is read, as type and name may each be a
        // number or text.
        if (e.type.is_number() && e.type.number_value() == kResTypeBookFile &&
            !e.name.is_number() && IsPageName(e.name.text_value())) {
            names.push_back(e.name.text_value());
        }
    }
    return names;
}

std::optional<Bytes> FindSearchIndexEntry(const ResourcePackage& package) {
    const ResEntry* e =
        package.find(ResId::number(kResTypeSearchIndex), ResId::number(kResSearchIndexName));
    if (e == nullptr) {
        return std::nullopt;
    }
    return e->data;
}

std::optional<SearchIndex> OpenStoredSearchIndex(const ResourcePackage& package,
                                                 const SearchCancel* cancel) {
    const ResEntry* e =
        package.find(ResId::number(kResTypeSearchIndex), ResId::number(kResSearchIndexName));
    if (e == nullptr) {
        return std::nullopt;
    }
    // The lookup holds the package by reference, so the package must outlive every use of it.
    return SearchIndex::open(
        e->data, [&package](std::string_view name) { return package.find_book_file(name); },
        e->check, cancel);
}

void AddPagesInOrder(SearchIndexBuilder& builder, const std::vector<std::string>& names,
                     const std::function<ParsedPage(std::size_t i)>& parse,
                     const AddPagesOptions& options) {
    // A thread count of 0 is taken as 1.
    const unsigned threads = std::max(1U, options.threads);
    std::vector<ParsedPage> batch;
    for (std::size_t start = 0; start < names.size(); start += kBatch) {
        const std::size_t count = std::min(kBatch, names.size() - start);
        batch.assign(count, ParsedPage{});
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stopped{false};
        std::exception_ptr failure;
        std::mutex failure_mutex;
        const auto work = [&] {
            // The atomic counter hands each index to one thread only, so the slots of batch need
            // no lock. Both stop and parse may run on several threads at once and must allow for
            // that.
            for (std::size_t i = next++; i < count; i = next++) {
                if (options.stop && options.stop()) {
                    stopped = true;
                    // Using up the counter makes the other threads leave after the page they are
                    // on.
                    next = count;
                    break;
                }
                try {
                    batch[i] = parse(start + i);
                } catch (...) {
                    // An exception leaving a thread would terminate the program, so the first one
                    // is kept for the caller and later ones are dropped.
                    const std::lock_guard lock(failure_mutex);
                    if (!failure) {
                        failure = std::current_exception();
                    }
                    next = count;
                }
            }
        };
        if (threads == 1 || count == 1) {
            work();
        } else {
            std::vector<std::jthread> pool;
            // Counts from 1 because the calling thread works too: 4 threads start three helpers,
            // and a batch of 2 pages starts one.
            for (unsigned t = 1; t < std::min<std::size_t>(threads, count); ++t) {
                pool.emplace_back(work);
            }
            // The pool's destructor joins the helpers at the end of this block, so failure and
            // batch are read only after they finish.
            work();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (stopped) {
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (options.stop && options.stop()) {
                return;
            }
            builder.add(names[start + i], batch[i]);
        }
        // Reports the total added so far: with 600 pages 256, 512, then 600.
        if (options.progress && !options.progress(start + count)) {
            return;
        }
    }
}

void AddBookPages(SearchIndexBuilder& builder, const ResourcePackage& package,
                  const AddPagesOptions& options) {
    const std::vector<std::string> names = BookPageNames(package);
    AddPagesInOrder(
        builder, names,
        [&](std::size_t i) {
            const std::optional<Bytes> bytes = package.find_book_file(names[i]);
            // A name whose data is not found is parsed as an empty page and still added.
            return ParseHtmlPage(bytes.value_or(Bytes{}), names[i]);
        },
        options);
}

} // namespace vellumo

/*
 * Runs a book's searches on one worker thread and hands the outcome back to the owner's thread.
 * The first query starts the worker, which opens the stored index or builds one from the pages,
 * then sleeps until there is a query, a release of memory or a stop. Queries reach it through a
 * single slot guarded by mutex_, where a newer one replaces one not yet taken. Events travel back
 * as posted tasks, so state_ changes on the owner's side and needs no lock. Destruction cancels
 * the work and joins the worker before the members go away.
 */
#include "search/book_search.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/error.h"

namespace vellumo {

namespace {
// Pages parsed at once while a book is indexed in memory: enough to finish a long book
// quickly, few enough to leave the machine to the window.
unsigned BuildThreads() {
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1: 0 or 1
    // gives 1 thread, 6 gives 3, 16 gives 4.
    return std::max(1U, std::min(4U, std::thread::hardware_concurrency() / 2));
}
} // namespace

BookSearch::BookSearch(const ResourcePackage& package, PostToOwner post, BookSearchEvents events)
    : package_(package), post_(std::move(post)), events_(std::move(events)),
      stored_(FindSearchIndexEntry(package)) {}

BookSearch::~BookSearch() {
    {
        // The flags change under the mutex, so a worker that has just tested its wait condition
        // cannot fall asleep and miss them. A query already taken has set running_ under the same
        // lock and is cancelled here; stop_ reaches an opening or a build.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        stop_.cancel();
        if (running_) {
            running_->cancel();
        }
    }
    wake_.notify_all();
    // Not joinable when no query was ever made, as no thread was started.
    if (worker_.joinable()) {
        bool ended = false;
        {
            std::unique_lock lock(mutex_);
            ended = worker_ended_.wait_for(lock, kWorkerStopGrace, [&] { return worker_done_; });
        }
        if (!ended && events_.stuck) {
            events_.stuck();
        }
        worker_.join();
    }
    *alive_ = false;
}

// The task carries its own copy of the alive_ pointer, so the flag can still be read after the
// BookSearch is gone. Flag and task are used on the owner's thread, where the destructor also
// clears it, so the check cannot race with destruction.
void BookSearch::Post(std::function<void()> task) {
    post_([alive = alive_, task = std::move(task)] {
        if (*alive) {
            task();
        }
    });
}

void BookSearch::Query(std::string typed) {
    {
        const std::lock_guard lock(mutex_);
        // Ids count up from 1; emplace drops a query still waiting, which is then never searched.
        pending_.emplace(++latest_, std::move(typed));
        if (running_) {
            running_->cancel();
        }
    }
    wake_.notify_all();
    // Idle is left here for good, so the thread starts once. The query is already in pending_ by
    // then and waits there until the index is ready.
    if (state_ == State::Idle) {
        state_ = stored_ ? State::Opening : State::Building;
        worker_ = std::thread([this] { Run(); });
    }
}

void BookSearch::ReleaseMemory() {
    {
        const std::lock_guard lock(mutex_);
        release_ = true;
    }
    wake_.notify_all();
}

std::optional<SearchIndex> BookSearch::Build() {
    const std::vector<std::string> names = BookPageNames(package_);
    const std::size_t total = names.size();
    Post([this, total] {
        if (events_.progress) {
            events_.progress(0, total);
        }
    });
    SearchIndexBuilder builder;
    AddPagesInOrder(builder, names,
                    [&](std::size_t i) {
                        // A name without an entry is parsed as an empty page, so the page still
                        // takes its place in the order.
                        return ParseHtmlPage(package_.find_book_file(names[i]).value_or(Bytes{}),
                                             names[i]);
                    },
                    {.threads = BuildThreads(),
                     .progress =
                         [&](std::size_t done) {
                             Post([this, done, total] {
                                 if (events_.progress) {
                                     events_.progress(done, total);
                                 }
                             });
                             return !stop_.cancelled();
                         },
                     .stop = [this] { return stop_.cancelled(); }});
    // A stopped builder holds just part of the book; it is thrown away rather than searched.
    if (stop_.cancelled()) {
        return std::nullopt;
    }
    return std::move(builder).open(
        [this](std::string_view name) { return package_.find_book_file(name); });
}

void BookSearch::Run() {
    // Whatever way the worker leaves, the destructor hears that it has.
    struct Ended {
        // Declared first in Run, so destroyed last: worker_done_ is set after the index has been
        // closed, and on each return path.
        BookSearch* self;
        ~Ended() {
            {
                const std::lock_guard lock(self->mutex_);
                self->worker_done_ = true;
            }
            self->worker_ended_.notify_all();
        }
    } ended{this};
    const auto fail = [this](std::string message) {
        Post([this, message = std::move(message)] {
            state_ = State::Failed;
            if (events_.failed) {
                events_.failed(message);
            }
        });
    };
    const auto ready = [this] {
        Post([this] {
            state_ = State::Ready;
            if (events_.ready) {
                events_.ready();
            }
        });
    };

    std::optional<SearchIndex> index;
    bool stored = false; // index is the book's own, not one built here
    // The stored index is damaged: the pages are indexed here instead. False once
    // stopping, or when that build fails too (the owner has heard why).
    const auto rebuild = [&](const std::string& reason) {
        Post([this, reason] {
            state_ = State::Building;
            if (events_.damaged) {
                events_.damaged(reason);
            }
        });
        // The damaged index is let go before the build, so the two are not held in memory
        // together.
        index.reset();
        stored = false;
        try {
            index = Build();
        } catch (const std::exception& e) {
            fail(e.what());
            return false;
        }
        return index.has_value();
    };
    try {
        if (stored_) {
            try {
                index = OpenStoredSearchIndex(package_, &stop_);
                stored = true;
            } catch (const Error& e) {
                // An opening cut short by the destructor also surfaces as an error; it is neither
                // damage nor a failure to report.
                if (stop_.cancelled()) {
                    return;
                }
                // Other errors go to the outer catch and end in Failed, without a rebuild.
                if (e.code() != ErrorCode::BadPackage) {
                    throw;
                }
                if (!rebuild(e.what())) {
                    return;
                }
            }
        } else if (!(index = Build())) {
            return;
        }
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    ready();

    while (true) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || release_ || pending_; });
        if (stopping_) {
            return;
        }
        if (release_) {
            release_ = false;
            // Unlocked first, so the owner's calls do not wait while the texts are released.
            lock.unlock();
            index->release_page_texts();
            continue;
        }
        auto [id, typed] = std::move(*pending_);
        pending_.reset();
        auto cancel = std::make_shared<SearchCancel>();
        // Published under the lock that emptied pending_, so a new query finds this one either
        // still waiting or running, and can stop it in both cases.
        running_ = cancel;
        lock.unlock();

        SearchResults found;
        std::string failure;
        bool damaged = false;
        try {
            found = index->search(
                typed, {.limit = kDefaultSearchLimit, .snippets = true, .cancel = cancel.get()});
        } catch (const Error& e) {
            failure = e.what();
            damaged = stored && e.code() == ErrorCode::BadPackage;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        lock.lock();
        running_.reset();
        // A newer query already in the slot wins over the retry. The same id is kept so that the
        // result still matches latest_. After the rebuild stored is false, so one query cannot go
        // round this path twice.
        if (damaged && !stopping_ && !pending_) {
            pending_.emplace(id, typed); // asked again of the index built instead
        }
        lock.unlock();
        if (damaged) {
            if (!rebuild(failure)) {
                return;
            }
            ready();
            continue;
        }
        if (!failure.empty()) {
            fail(failure);
            return;
        }
        if (found.cancelled) {
            continue;
        }
        // latest_ is compared when the task runs, not when it is posted: if query 4 is typed while
        // the results of 3 are queued, 3 is dropped.
        Post([this, id = id,
              results = BookSearchResults{std::move(typed), std::move(found.hits), found.total}] {
            // A result that a later keystroke has overtaken is not shown.
            if (id == latest_ && events_.results) {
                events_.results(results);
            }
        });
    }
}

} // namespace vellumo

#include "search/book_search.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace vellumo {

namespace {
// Pages parsed at once while a book is indexed in memory: enough to finish a long book
// quickly, few enough to leave the machine to the window.
unsigned BuildThreads() {
    return std::max(1U, std::min(4U, std::thread::hardware_concurrency() / 2));
}
} // namespace

BookSearch::BookSearch(const ResourcePackage& package, PostToOwner post, BookSearchEvents events)
    : package_(package), post_(std::move(post)), events_(std::move(events)),
      stored_(FindSearchIndexEntry(package)) {}

BookSearch::~BookSearch() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        if (running_) {
            running_->cancel();
        }
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
    *alive_ = false;
}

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
        pending_.emplace(++latest_, std::move(typed));
        if (running_) {
            running_->cancel();
        }
    }
    wake_.notify_all();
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

void BookSearch::Run() {
    const PageSource pages = [this](std::string_view name) {
        return package_.find_book_file(name);
    };
    std::optional<SearchIndex> index;
    try {
        if (stored_) {
            index.emplace(SearchIndex::open(*stored_, pages));
        } else {
            const std::vector<std::string> names = BookPageNames(package_);
            const std::size_t total = names.size();
            Post([this, total] {
                if (events_.progress) {
                    events_.progress(0, total);
                }
            });
            SearchIndexBuilder builder;
            bool stopped = false;
            AddPagesInOrder(builder, names,
                            [&](std::size_t i) {
                                return ParseHtmlPage(
                                    package_.find_book_file(names[i]).value_or(Bytes{}), names[i]);
                            },
                            {.threads = BuildThreads(), .progress = [&](std::size_t done) {
                                 Post([this, done, total] {
                                     if (events_.progress) {
                                         events_.progress(done, total);
                                     }
                                 });
                                 const std::lock_guard lock(mutex_);
                                 stopped = stopping_;
                                 return !stopped;
                             }});
            if (stopped) {
                return;
            }
            index.emplace(std::move(builder).open(pages));
        }
    } catch (const std::exception& e) {
        Post([this, message = std::string(e.what())] {
            state_ = State::Failed;
            if (events_.failed) {
                events_.failed(message);
            }
        });
        return;
    }
    Post([this] {
        state_ = State::Ready;
        if (events_.ready) {
            events_.ready();
        }
    });

    while (true) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || release_ || pending_; });
        if (stopping_) {
            return;
        }
        if (release_) {
            release_ = false;
            lock.unlock();
            index->release_page_texts();
            continue;
        }
        auto [id, typed] = std::move(*pending_);
        pending_.reset();
        auto cancel = std::make_shared<SearchCancel>();
        running_ = cancel;
        lock.unlock();

        SearchResults found;
        std::string failure;
        try {
            found = index->search(
                typed, {.limit = kDefaultSearchLimit, .snippets = true, .cancel = cancel.get()});
        } catch (const std::exception& e) {
            failure = e.what();
        }
        lock.lock();
        running_.reset();
        lock.unlock();
        if (!failure.empty()) {
            Post([this, failure] {
                state_ = State::Failed;
                if (events_.failed) {
                    events_.failed(failure);
                }
            });
            return;
        }
        if (found.cancelled) {
            continue;
        }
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

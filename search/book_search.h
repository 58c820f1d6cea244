#pragma once
// Whole-book search as the reader's find bar sees it: what was typed goes in, ranked hits
// with snippets and the count of matching pages come out, on the thread that owns the
// BookSearch. The work runs on one thread of its own, so the window never waits for it:
// opening the book's stored index, or, for a book packed without one, building an index
// in memory (with progress) the first time the book is searched. A new query cancels the
// one still running, and only the latest query's results are delivered.
//
// The stored index comes from the book: when it turns out damaged (its check fails, it is
// not an index this code wrote, a search in it fails or runs past its budget), the owner
// hears so once and the pages are indexed in memory instead, as for a book without one.
//
// Platform-free: the owner hands in how to run a task on its own thread (the GTK main
// loop's idle queue; a plain queue in tests). Searching reads only the package's mapped
// bytes: no file is opened and no page's script runs.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/resource/package.h"
#include "search/book_pages.h"
#include "search/search_index.h"

namespace vellumo {

// Runs a task on the owner's thread, later, tasks in the order posted. May be called
// from any thread.
using PostToOwner = std::function<void(std::function<void()>)>;

struct BookSearchResults {
    std::string query;           // as passed to Query
    std::vector<SearchHit> hits; // best first, at most kDefaultSearchLimit
    std::size_t total = 0;       // every matching page
};

// What the owner hears, always on its own thread. Any may be left empty.
struct BookSearchEvents {
    // While a book without a stored index is indexed: pages done of pages in all.
    std::function<void(std::size_t done, std::size_t total)> progress;
    // The index is open (or built) and queries run now.
    std::function<void()> ready;
    std::function<void(const BookSearchResults&)> results;
    // The index could not be opened or built (a damaged book); no query will run.
    std::function<void(const std::string& message)> failed;
    // The book's stored index is damaged: its pages are indexed in memory now (progress
    // follows, then ready again), and the query waiting runs on that. reason says what
    // was wrong, for a log.
    std::function<void(const std::string& reason)> damaged;
    // Called by the destructor when the worker has not stopped within kWorkerStopGrace:
    // it is inside a call that cannot be interrupted (a page's parse, one step of SQLite).
    // A program that is ending ends the process here; if this returns, the destructor
    // waits for the worker.
    std::function<void()> stuck;
};

// How long the destructor waits for the worker before it calls BookSearchEvents::stuck. A
// search stops within 1000 SQLite steps of its cancel and a build within one page, a
// millisecond or so for a page of a real book; a quarter second is not felt when a window
// closes.
inline constexpr std::chrono::milliseconds kWorkerStopGrace{250};

class BookSearch {
public:
    enum class State { Idle, Opening, Building, Ready, Failed };

    // The package must outlive the BookSearch. Nothing starts until the first Query.
    BookSearch(const ResourcePackage& package, PostToOwner post, BookSearchEvents events);
    BookSearch(const BookSearch&) = delete;
    BookSearch& operator=(const BookSearch&) = delete;
    // Stops the work (a build stops within one page) and waits for it, up to
    // kWorkerStopGrace before it calls BookSearchEvents::stuck; events still queued for the
    // owner are dropped.
    ~BookSearch();

    // Searches for what was typed, cancelling the query before it. Before the index is
    // ready the latest query waits for it.
    void Query(std::string typed);
    // Lets go of the page texts kept for quick snippets (the bar was closed).
    void ReleaseMemory();

    // As the owner has heard it.
    State state() const { return state_; }
    // Whether the package carries an index (false: the first query builds one).
    bool has_stored_index() const { return stored_.has_value(); }

private:
    void Run();
    void Post(std::function<void()> task);
    // The index of the book's pages built in memory; nullopt once stopping.
    std::optional<SearchIndex> Build();

    const ResourcePackage& package_;
    PostToOwner post_;
    BookSearchEvents events_;
    std::optional<Bytes> stored_;
    State state_ = State::Idle;
    std::uint64_t latest_ = 0; // the owner's latest query

    // Between the owner and the worker.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool release_ = false;
    bool worker_done_ = false;
    std::condition_variable worker_ended_;
    SearchCancel stop_; // set by the destructor: stops an opening, a build and a search
    std::optional<std::pair<std::uint64_t, std::string>> pending_;
    std::shared_ptr<SearchCancel> running_;
    // False once the BookSearch is gone; read only on the owner's thread.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::thread worker_;
};

} // namespace vellumo

#pragma once
// A library loaded at run time whose functions are called through a generated table
// (function_table.cmake): the table is filled once, by one load, whichever thread asks
// for it first.

#include <atomic>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace vellumo::gtk {

// How loading a library ended.
struct LibraryLoad {
    std::string error; // why it failed, as a sentence; empty when every name was bound
    bool loaded() const { return error.empty(); }
};

// How a binder opens its library and finds functions in it.
struct LibraryAccess {
    void* (*open)(const char* file, std::string& error); // null, and why in error
    void* (*find)(void* handle, const char* name);       // null when it has no such name
};
// dlopen (bound at once, its names kept to itself: RTLD_NOW | RTLD_LOCAL) and dlsym.
LibraryAccess DlopenAccess();

class LibraryBinder {
public:
    // Hands the table the addresses of its functions, in the order of their names.
    using Publish = void (*)(std::span<void* const> found);

    // The load finds every one of names in library and publishes them, all or none;
    // then, however it ended, calls ended (when given) on the thread that loaded. Names
    // outlive the binder.
    LibraryBinder(std::string library, std::span<const char* const> names, Publish publish,
                  LibraryAccess access = DlopenAccess(), void (*ended)() = nullptr);
    LibraryBinder(const LibraryBinder&) = delete;
    LibraryBinder& operator=(const LibraryBinder&) = delete;

    // Starts the load on a thread of its own; later calls do nothing.
    void Start();
    // Waits for the load, making it on this thread if nothing has started it. The
    // library is never closed.
    const LibraryLoad& Wait();
    // Whether the load has ended, either way, without waiting for it.
    bool Ended() const { return ended_.load(std::memory_order_acquire); }

private:
    void Load();

    std::string library_;
    std::span<const char* const> names_;
    Publish publish_;
    LibraryAccess access_;
    void (*on_ended_)();
    LibraryLoad result_;
    std::atomic<bool> ended_ = false;
    std::once_flag load_once_;
    std::once_flag start_once_;
    std::jthread loader_; // last, so that it is joined before the rest is destroyed
};

} // namespace vellumo::gtk

#pragma once
// A library loaded at run time whose functions are called through a table of slots: the
// slots are filled once, by one load, whichever thread asks for it first.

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
    // The load fills slots[i] with the address of names[i]; as many slots as names, both
    // outliving the binder.
    LibraryBinder(std::string library, std::span<const char* const> names, std::span<void*> slots,
                  LibraryAccess access = DlopenAccess());
    LibraryBinder(const LibraryBinder&) = delete;
    LibraryBinder& operator=(const LibraryBinder&) = delete;

    // Starts the load on a thread of its own; later calls do nothing.
    void Start();
    // Waits for the load, making it on this thread if nothing has started it. Once it
    // succeeded every slot is filled; if it failed, none is. The library is never closed.
    const LibraryLoad& Wait();
    // Wait for a call made before the load: the slot's value once loaded; otherwise the
    // reason on stderr and the program aborts, as the call cannot be made.
    void* ResolveOrAbort(unsigned slot);

private:
    void Load();

    std::string library_;
    std::span<const char* const> names_;
    std::span<void*> slots_;
    LibraryAccess access_;
    LibraryLoad result_;
    std::once_flag load_once_;
    std::once_flag start_once_;
    std::jthread loader_; // last, so that it is joined before the rest is destroyed
};

} // namespace vellumo::gtk

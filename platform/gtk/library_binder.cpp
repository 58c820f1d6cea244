#include "platform/gtk/library_binder.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/gtk/function_table.h"

namespace vellumo::gtk {

void CalledBeforeLoad(const char* function) {
    std::fprintf(stderr, "%s: %s was called before its library was loaded\n",
                 program_invocation_short_name, function);
#ifndef NDEBUG
    std::abort();
#endif
}

LibraryAccess DlopenAccess() {
    return {
        +[](const char* file, std::string& error) -> void* {
            // Bound at once, and kept to itself: its names do not become the whole
            // program's, so that no library loaded later binds to them by chance.
            void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* why = dlerror();
                error = why ? why : "no reason given";
            }
            return handle;
        },
        // A name looked up on the handle is found in the library or in those it depends on.
        +[](void* handle, const char* name) { return dlsym(handle, name); },
    };
}

LibraryBinder::LibraryBinder(std::string library, std::span<const char* const> names,
                             Publish publish, LibraryAccess access, void (*ended)())
    : library_(std::move(library)), names_(names), publish_(publish), access_(access),
      on_ended_(ended) {}

void LibraryBinder::Start() {
    std::call_once(start_once_, [this] {
        try {
            loader_ = std::jthread([this] {
                pthread_setname_np(pthread_self(), "vellumo-load");
                Wait();
            });
        } catch (const std::system_error&) {
            // No thread to spare: the first Wait loads it.
        }
    });
}

const LibraryLoad& LibraryBinder::Wait() {
    std::call_once(load_once_, [this] {
        Load();
        ended_.store(true, std::memory_order_release);
        if (on_ended_)
            on_ended_();
    });
    return result_;
}

void LibraryBinder::Load() {
    std::string why;
    void* handle = access_.open(library_.c_str(), why);
    if (!handle) {
        if (why.empty() || why.back() != '.')
            why += '.';
        result_.error = "Could not load " + library_ + ": " + why;
        return;
    }
    std::vector<void*> found(names_.size());
    for (std::size_t i = 0; i < names_.size(); ++i) {
        found[i] = access_.find(handle, names_[i]);
        if (!found[i]) {
            result_.error =
                "Could not load " + library_ + ": it has no function " + names_[i] + ".";
            return;
        }
    }
    publish_(found);
}

} // namespace vellumo::gtk

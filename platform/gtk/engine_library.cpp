#include "platform/gtk/engine_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gmodule.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine_functions_table.h"

namespace vellumo::gtk {

namespace {

// The window tests' hold on the load (StartEngineLoad); set before the load starts.
std::string& HoldUntil() {
    static std::string file;
    return file;
}

void WaitForHold() {
    const std::string& file = HoldUntil();
    // A minute at most: a test that never lets go does not keep the program for ever.
    for (int i = 0; !file.empty() && i < 3000 && access(file.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Opens the engine by its soname, wherever the dynamic loader finds it (LD_LIBRARY_PATH,
// its cache, the system's folders), and never in the working folder: a book may be
// opened from any folder.
//
// Through GModule rather than dlopen. libsoup, one of the libraries WebKit brings, opens
// the program as a module from its constructor, which runs inside the dynamic loader's
// lock, and takes GModule's lock to do it. A thread that opens a module meanwhile
// (GdkPixbuf's picture loaders, GIO's modules) holds GModule's lock while it waits for
// the loader's: with dlopen, this load would hold the loader's lock and wait for
// GModule's, each thread waiting for the other for ever. Through GModule, this thread
// takes GModule's lock first, as every other thread does.
//
// GModule, given a bare name, looks in the working folder first: for a file of that
// name, or of that name with ".so" or ".la" added (a libtool archive, which names the
// file to load). So the engine is opened on a thread of its own that has a working folder
// of its own, "/"; the folder of the threads it may start meanwhile is put back after.
// False, with nothing opened, when the thread cannot have one.
bool OpenApart(const char* soname, void*& handle, std::string& error) {
    const int folder = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (unshare(CLONE_FS) != 0 || chdir("/") != 0) {
        if (folder >= 0)
            close(folder);
        return false;
    }
    GModule* module = g_module_open(soname, G_MODULE_BIND_LOCAL); // bound at once
    if (!module) {
        const char* why = g_module_error();
        error = why ? why : "no reason given";
    }
    if (folder >= 0) {
        if (fchdir(folder) != 0) {
            // The folder has gone: the threads started meanwhile stay in "/".
        }
        close(folder);
    }
    // The loaded library's own handle, for dlsym: no search, no lock of GModule's.
    handle = module ? dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD) : nullptr;
    if (module && !handle) {
        const char* why = dlerror();
        error = why ? why : "opened, then not found by its name";
    }
    return true;
}

void* OpenEngine(const char* soname, std::string& error) {
    WaitForHold();
    void* handle = nullptr;
    bool opened = false;
    try {
        std::jthread([&] {
            pthread_setname_np(pthread_self(), "vellumo-open");
            opened = OpenApart(soname, handle, error);
        }).join();
    } catch (const std::system_error&) {
        // No thread to spare.
    }
    if (opened)
        return handle;
    // No folder of its own (a sandbox may forbid it, or no thread was left): dlopen never
    // looks in the working folder, at the risk above.
    return DlopenAccess().open(soname, error);
}

} // namespace

// The waiters of AfterEngineLoad, on the main thread.
class EngineWaiters {
public:
    static std::vector<AfterEngineLoad*>& List() {
        static std::vector<AfterEngineLoad*> waiting;
        return waiting;
    }
    // On the thread that loaded.
    static void LoadEnded() { g_idle_add_full(G_PRIORITY_DEFAULT, RunAll, nullptr, nullptr); }
    static void Run(AfterEngineLoad& waiter) {
        // Taken out first: done may drop the waiter.
        const std::function<void()> done = std::exchange(waiter.done_, nullptr);
        if (done)
            done();
    }

private:
    static gboolean RunAll(gpointer) {
        std::vector<AfterEngineLoad*>& waiting = List();
        while (!waiting.empty()) {
            AfterEngineLoad* next = waiting.front();
            waiting.erase(waiting.begin());
            Run(*next);
        }
        return G_SOURCE_REMOVE;
    }
};

namespace {

LibraryBinder& Engine() {
    // The jsc_* functions are found through WebKit's handle, in the libraries it depends
    // on: JavaScriptCore is one of them (engine_library.cmake checks it).
    static LibraryBinder binder(VELLUMO_ENGINE_SONAME, engine::kFunctionNames, engine::Publish,
                                {OpenEngine, DlopenAccess().find}, EngineWaiters::LoadEnded);
    return binder;
}

} // namespace

void StartEngineLoad(const char* hold_until) {
    static std::once_flag once;
    std::call_once(once, [hold_until] {
        if (hold_until)
            HoldUntil() = hold_until;
        Engine().Start();
    });
}

const LibraryLoad& WaitForEngine() {
    return Engine().Wait();
}

bool EngineLoadEnded() {
    return Engine().Ended();
}

AfterEngineLoad::AfterEngineLoad(std::function<void()> done) : done_(std::move(done)) {
    if (!EngineLoadEnded()) {
        EngineWaiters::List().push_back(this);
        return;
    }
    idle_ = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer self) {
            auto* me = static_cast<AfterEngineLoad*>(self);
            me->idle_ = 0;
            EngineWaiters::Run(*me);
            return gboolean(G_SOURCE_REMOVE);
        },
        this, nullptr);
}

AfterEngineLoad::~AfterEngineLoad() {
    if (idle_)
        g_source_remove(idle_);
    std::erase(EngineWaiters::List(), this);
}

} // namespace vellumo::gtk

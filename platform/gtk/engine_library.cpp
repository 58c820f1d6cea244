#include "platform/gtk/engine_library.h"

#if VELLUMO_ENGINE_STUBS
#include <gmodule.h>

#include "vellumo_engine_slots.h"
#endif

namespace vellumo::gtk {

#if VELLUMO_ENGINE_STUBS

namespace {

// Through GModule rather than dlopen. libsoup, one of the libraries WebKit brings, opens
// the program as a module while it loads, under GModule's lock; a thread that opens a
// module meanwhile (GdkPixbuf's picture loaders, GIO's modules) holds that lock while it
// waits for the dynamic loader's, which the load holds: with dlopen the two threads wait
// for each other for ever. Opened through GModule, the load holds GModule's lock first
// and the other thread waits for it. By its full path: GModule tries a bare name in the
// current folder first, and a book may be opened from any folder.
LibraryAccess GModuleAccess() {
    return {
        +[](const char* file, std::string& error) -> void* {
            GModule* module = g_module_open(file, G_MODULE_BIND_LOCAL); // bound at once
            if (!module)
                error = g_module_error();
            return module;
        },
        // Names are found in WebKit's library or in those it depends on: the jsc_*
        // functions are JavaScriptCore's.
        +[](void* module, const char* name) -> void* {
            gpointer address = nullptr;
            return g_module_symbol(static_cast<GModule*>(module), name, &address) ? address
                                                                                  : nullptr;
        },
    };
}

LibraryBinder& Engine() {
    static LibraryBinder binder(VELLUMO_ENGINE_PATH, vellumo_engine_slots_names,
                                vellumo_engine_slots, GModuleAccess());
    return binder;
}

} // namespace

void StartEngineLoad() {
    Engine().Start();
}

const LibraryLoad& WaitForEngine() {
    return Engine().Wait();
}

#else

void StartEngineLoad() {}

const LibraryLoad& WaitForEngine() {
    static const LibraryLoad linked;
    return linked;
}

#endif

} // namespace vellumo::gtk

#if VELLUMO_ENGINE_STUBS
// The lazy path of every stub whose slot is not filled yet.
void* vellumo_engine_resolve(unsigned slot) {
    return vellumo::gtk::Engine().ResolveOrAbort(slot);
}
#endif

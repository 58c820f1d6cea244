#pragma once
// The web engine's libraries are loaded at run time, not linked: loading them (some 170
// libraries, all bound at once) would hold the program up before its first line runs.
// The backend calls every WebKit and JavaScriptCore function through a table
// (engine_symbols.txt, engine_functions.h) that the load fills. Nothing calls into the
// engine before that: the browser's engine part is made once the load has ended.

#include <functional>

#include <glib.h>

#include "platform/gtk/library_binder.h"

namespace vellumo::gtk {

// Starts loading the engine on a thread of its own, so that the caller can go on
// building windows meanwhile; later calls do nothing. With hold_until (the window
// tests'), the load first waits until that file exists, as a slow load would.
void StartEngineLoad(const char* hold_until = nullptr);
// Waits until the engine is loaded, loading it on this thread if nothing started it,
// and says how that ended.
const LibraryLoad& WaitForEngine();
// Whether the load has ended, either way, without waiting for it.
bool EngineLoadEnded();

// Calls done from the main loop once the engine's load has ended, however it ended,
// without waiting for it meanwhile; dropped before then, it calls nothing. Main thread
// only.
class AfterEngineLoad {
public:
    explicit AfterEngineLoad(std::function<void()> done);
    ~AfterEngineLoad();
    AfterEngineLoad(const AfterEngineLoad&) = delete;
    AfterEngineLoad& operator=(const AfterEngineLoad&) = delete;

private:
    friend class EngineWaiters;

    std::function<void()> done_;
    guint idle_ = 0; // when the load had already ended
};

} // namespace vellumo::gtk

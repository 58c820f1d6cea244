#pragma once
// The web engine's libraries are loaded at run time, not linked: loading them (some 170
// libraries, all bound at once) would hold the program up before its first line runs.
// Every WebKit and JavaScriptCore function the backend calls is a stub
// (engine_symbols.txt) that jumps through a table the load fills; a call made before
// that waits for the load, or makes it, and then goes on. In builds that link WebKit
// (VELLUMO_ENGINE_LINKED) the engine is loaded with the program and these do nothing.

#include "platform/gtk/library_binder.h"

namespace vellumo::gtk {

// Starts loading the engine on a thread of its own, so that the caller can go on
// building windows meanwhile; later calls do nothing.
void StartEngineLoad();
// Waits until the engine is loaded, loading it on this thread if nothing started it,
// and says how that ended.
const LibraryLoad& WaitForEngine();

} // namespace vellumo::gtk

#pragma once
// The reader program: opens the book carried by the executable and runs its main window
// until the user closes it.

#include "platform/ui.h"

namespace vellumo {

// Returns the process exit code: 0 after the main window closed, 1 when the book cannot
// be opened (no package, no record), which is told in a message box and on stderr.
// With remember, the book's reading state is restored and kept (RememberWanted).
int RunReader(ui::WindowSystem& ws, bool remember = true);

} // namespace vellumo

#pragma once
// The reader's own options, handled before any window or display is needed.

#include <optional>

namespace vellumo {

// The exit status when the command line asks for help, --install or --uninstall;
// nullopt when the book is to be shown (GTK's own options, such as --display, are left
// for GTK).
std::optional<int> RunReaderCommand(int argc, char** argv);

} // namespace vellumo

/*
 * Spends the recorded press while answering, so a repeated request gets false.
 */
#include "platform/gtk/print_gate.h"

#include <utility>

namespace vellumo::gtk {

bool PrintGate::ScriptAsks() {
    return std::exchange(acted_, false);
}

} // namespace vellumo::gtk

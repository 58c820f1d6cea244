#pragma once
// The crash page: when the web process of a page crashes, runs out of memory, hangs or is
// ended, the reader's own page takes its place, saying why, with a link that loads the
// page again. The view makes a new process for the next load, so every command works
// again.

#include <string>
#include <string_view>

namespace vellumo::gtk {

// How the engine says the process ended.
enum class ProcessEnd { Crashed, ExceededMemory, EndedByReader };

class CrashPage {
public:
    struct Shown {
        std::string why;  // one sentence, for the log and the page
        std::string html; // the page in place of the stopped one; empty while closing
    };
    // The process of the page at url ended; hung: the hang check ended it; closing: the
    // reader is closing and shows nothing more.
    static Shown Stopped(ProcessEnd end, bool hung, bool closing, std::string_view url);
};

} // namespace vellumo::gtk

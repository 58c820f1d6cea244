/*
 * Chooses the sentence that says why the process ended, then builds the page around that same
 * sentence unless the reader is closing.
 */
#include "platform/gtk/crash_page.h"

#include "platform/gtk/message_page.h"

namespace vellumo::gtk {

CrashPage::Shown CrashPage::Stopped(ProcessEnd end, bool hung, bool closing, std::string_view url) {
    Shown shown;
    // Tested before hung, so an end for memory is named as such even when hung is set.
    if (end == ProcessEnd::ExceededMemory)
        shown.why = "The page used more memory than the reader allows, so the reader ended it.";
    else if (hung)
        shown.why = "The page stopped responding, so the reader ended it.";
    else if (end == ProcessEnd::EndedByReader)
        shown.why = "The page was ended.";
    else
        shown.why = "The page's process ended unexpectedly.";
    if (!closing)
        shown.html = StoppedPageHtml(shown.why, url);
    return shown;
}

} // namespace vellumo::gtk

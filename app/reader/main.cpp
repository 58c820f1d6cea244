// The reader program: the GTK window system, the Pango text service for the buttons'
// captions, and the reader's own windows.

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/reader/command_line.h"
#include "book/identity.h"
#include "platform/error.h"
#include "platform/gdi/gdi.h"
#include "platform/gtk/app_identity.h"
#include "platform/gtk/gtk_window_system.h"
#include "platform/gtk/pango_text_service.h"
#include "reader/reading_state.h"
#include "reader/run_reader.h"

int main(int argc, char** argv) {
    if (const auto status = vellumo::RunReaderCommand(argc, argv))
        return *status;
    try {
        vellumo::gtk::GtkWindowSystem ws(&argc, &argv);
        try {
            // The book's own id, so the desktop shows its .desktop file's name and icon.
            if (const auto book = vellumo::IdentifyBook(ws.Package()))
                vellumo::gtk::SetApplicationIdentity(book->id, book->title);
        } catch (const vellumo::Error&) {
            // A missing or damaged book: RunReader says so.
        }
        vellumo::gtk::PangoTextService text;
        vellumo::gdi::SetTextService(&text);
        const int status = vellumo::RunReader(
            ws, vellumo::RememberWanted(argc, argv, std::getenv("VELLUMO_NO_REMEMBER")));
        vellumo::gdi::SetTextService(nullptr);
        return status != 0 ? status : ws.ExitStatus();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vellumo-reader: %s\n", e.what());
        return 1;
    }
}

// The reader program: the GTK window system, the Pango text service for the buttons'
// captions, and the reader's own windows.

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/gdi/gdi.h"
#include "platform/gtk/gtk_window_system.h"
#include "platform/gtk/pango_text_service.h"
#include "reader/reading_state.h"
#include "reader/run_reader.h"

int main(int argc, char** argv) {
    try {
        vellumo::gtk::GtkWindowSystem ws(&argc, &argv);
        vellumo::gtk::PangoTextService text;
        vellumo::gdi::SetTextService(&text);
        const int status = vellumo::RunReader(
            ws, vellumo::RememberWanted(argc, argv, std::getenv("VELLUMO_NO_REMEMBER")));
        vellumo::gdi::SetTextService(nullptr);
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vellumo-reader: %s\n", e.what());
        return 1;
    }
}

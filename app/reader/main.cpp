// The reader program: the GTK window system, the Pango text service for the buttons'
// captions, and the reader's own windows.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "platform/gdi/gdi.h"
#include "platform/gtk/gtk_window_system.h"
#include "reader/run_reader.h"

#if VELLUMO_HAVE_PANGO_TEXT_SERVICE
#include "platform/gtk/pango_text_service.h"
#endif

namespace {

bool EnvIs(const char* name, std::string_view value) {
    const char* v = std::getenv(name);
    return v && value == v;
}

} // namespace

int main(int argc, char** argv) {
    try {
        vellumo::gtk::GtkWindowSystem ws(&argc, &argv);
#if VELLUMO_HAVE_PANGO_TEXT_SERVICE
        vellumo::gtk::PangoTextService text;
        vellumo::gdi::SetTextService(&text);
#endif
        // Test hook: the About window as if its toolbar button had been pressed.
        if (EnvIs("VELLUMO_TEST_SHOW_ABOUT", "1"))
            ws.ShowModalWhenRunning("frmAbout", "frmmain");
        const int status = vellumo::RunReader(ws);
        vellumo::gdi::SetTextService(nullptr);
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vellumo-reader: %s\n", e.what());
        return 1;
    }
}

// The engine's own start-up cost, for comparison with the reader's: a maximised window
// with one web view that loads the page given as a file and reports, on stderr, the
// monotonic time of its first paint after the load finished.
//
//   bare-webview PAGE.html   (VELLUMO_BENCH_ACCEL=on: accelerated compositing)

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

struct Progress {
    bool loaded = false;
    bool painted = false;
};

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    std::fprintf(stderr, "VELLUMO_INIT %.6f\n", g_get_monotonic_time() / 1e6);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare-webview PAGE.html\n");
        return 2;
    }
    GFile* file = g_file_new_for_commandline_arg(argv[1]);
    gchar* uri = g_file_get_uri(file);
    g_object_unref(file);

    const char* accel = std::getenv("VELLUMO_BENCH_ACCEL");
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(
        settings, accel && std::string_view(accel) == "on"
                      ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                      : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare-webview");
    gtk_window_set_default_size(GTK_WINDOW(window), 732, 291);
    GtkWidget* view = webkit_web_view_new_with_settings(settings);
    g_object_unref(settings);
    gtk_container_add(GTK_CONTAINER(window), view);

    Progress progress;
    g_signal_connect(
        view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            if (event == WEBKIT_LOAD_FINISHED) {
                static_cast<Progress*>(data)->loaded = true;
                std::fprintf(stderr, "VELLUMO_LOADED %.6f\n", g_get_monotonic_time() / 1e6);
            }
        }),
        &progress);
    g_signal_connect_after(view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) {
                               auto* p = static_cast<Progress*>(data);
                               if (p->loaded && !p->painted) {
                                   p->painted = true;
                                   std::fprintf(stderr, "VELLUMO_PAINTED %.6f\n",
                                                g_get_monotonic_time() / 1e6);
                                   std::fflush(stderr);
                               }
                               return gboolean(FALSE);
                           }),
                           &progress);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    std::fprintf(stderr, "VELLUMO_NAVIGATE %.6f\n", g_get_monotonic_time() / 1e6);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
    gtk_window_maximize(GTK_WINDOW(window));
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

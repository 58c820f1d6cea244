// The engine's own start-up cost, for comparison with the reader's: a maximised window
// with one web view, set up as the reader's engine is (an ephemeral context with the
// document viewer's cache, acceleration off), that loads the page given as a file. With
// VELLUMO_BENCH=1 it reports on stderr the monotonic time of its first paint after the load.
//
//   bare-webview PAGE.html   VELLUMO_BENCH_ACCEL=on: accelerated compositing
//                            VELLUMO_BENCH_SANDBOX=on: the engine's sandbox

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

bool EnvIs(const char* name, std::string_view value) {
    const char* v = std::getenv(name);
    return v && value == v;
}

struct Progress {
    bool bench = false;
    bool loaded = false;
    bool painted = false;
};

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const bool bench = EnvIs("VELLUMO_BENCH", "1");
    if (bench)
        std::fprintf(stderr, "VELLUMO_INIT %.6f\n", g_get_monotonic_time() / 1e6);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare-webview PAGE.html\n");
        return 2;
    }
    GFile* file = g_file_new_for_commandline_arg(argv[1]);
    gchar* uri = g_file_get_uri(file);
    g_object_unref(file);

    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    if (EnvIs("VELLUMO_BENCH_SANDBOX", "on"))
        webkit_web_context_set_sandbox_enabled(context, TRUE);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(
        settings, EnvIs("VELLUMO_BENCH_ACCEL", "on") ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                     : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare-webview");
    gtk_window_set_default_size(GTK_WINDOW(window), 732, 291);
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(context);
    gtk_container_add(GTK_CONTAINER(window), view);

    Progress progress;
    progress.bench = bench;
    g_signal_connect(
        view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            auto* p = static_cast<Progress*>(data);
            if (event == WEBKIT_LOAD_FINISHED && !p->loaded) {
                p->loaded = true;
                if (p->bench)
                    std::fprintf(stderr, "VELLUMO_LOADED %.6f\n", g_get_monotonic_time() / 1e6);
            }
        }),
        &progress);
    g_signal_connect_after(view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) {
                               auto* p = static_cast<Progress*>(data);
                               if (p->loaded && !p->painted && p->bench) {
                                   p->painted = true;
                                   std::fprintf(stderr, "VELLUMO_PAINTED %.6f\n",
                                                g_get_monotonic_time() / 1e6);
                                   std::fflush(stderr);
                               }
                               return gboolean(FALSE);
                           }),
                           &progress);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    if (bench)
        std::fprintf(stderr, "VELLUMO_NAVIGATE %.6f\n", g_get_monotonic_time() / 1e6);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
    gtk_window_maximize(GTK_WINDOW(window));
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

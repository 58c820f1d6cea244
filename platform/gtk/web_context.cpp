// The web context every browser shares: the engine's sandbox and memory limit, the res:
// scheme that serves the book's files from the package, and the views made on it.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "book/res_answer.h"
#include "platform/error.h"
#include "platform/gtk/engine_library.h"
#include "platform/gtk/gtk_internal.h"
#include "platform/gtk/message_page.h"
#include "platform/gtk/web_limits.h"

#include "engine_functions.h"

namespace vellumo::gtk {
namespace {

// A res: address that names nothing gets a page of our own, not the engine's error page,
// which would show the address's text as markup.
void ServeProblem(WebKitURISchemeRequest* request, const std::string& problem) {
    const std::string html = MessagePageHtml("Not in this book", problem);
    const GBytesRef page(g_bytes_new(html.data(), html.size()));
    const GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(page.get()));
    const GRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(g_bytes_get_size(page.get()))));
    webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(response.get(), "text/html; charset=utf-8");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::uint64_t PhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

// The engine's web process is ended once it passes this limit; the view then shows our
// page for a stopped page.
WebKitWebContext* NewWebContext() {
    const Owned<WebKitMemoryPressureSettings,
                [](WebKitMemoryPressureSettings* s) { webkit_memory_pressure_settings_free(s); }>
        memory(webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_memory_limit(memory.get(),
                                                     WebProcessMemoryLimitMb(PhysicalMemory()));
    webkit_memory_pressure_settings_set_strict_threshold(memory.get(), 0.75);
    webkit_memory_pressure_settings_set_conservative_threshold(memory.get(), 0.5);
    webkit_memory_pressure_settings_set_kill_threshold(memory.get(), 1.0);
    // The default of half a minute lets a runaway page take gigabytes before a check.
    webkit_memory_pressure_settings_set_poll_interval(memory.get(), 1.0);
    // Ephemeral: the reader writes no files, not even the engine's caches.
    const GRef<WebKitWebsiteDataManager> data(webkit_website_data_manager_new_ephemeral());
    auto* context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                        "memory-pressure-settings", memory.get(), nullptr));
    // A book's pages run in the engine's sandbox (own namespaces, a system-call filter,
    // no view of the reader's files), which must be chosen before the first web process.
    // Where it cannot start, the engine would end the program; the book then opens
    // without it, and says so.
    const GChars bwrap(g_find_program_in_path("bwrap"));
    const GChars proxy(g_find_program_in_path("xdg-dbus-proxy"));
    const char* unusable = !bwrap || !proxy ? "bubblewrap or xdg-dbus-proxy is not installed"
                           : !SandboxSocketsFit(g_get_user_runtime_dir())
                               ? "the runtime folder's path is too long for its sockets"
                               : nullptr;
    if (unusable)
        std::fprintf(stderr, "vellumo-reader: pages run without the sandbox: %s\n", unusable);
    else
        webkit_web_context_set_sandbox_enabled(context, TRUE);
    return context;
}

void ServeRes(WebKitURISchemeRequest* request, gpointer data) {
    auto* state = static_cast<GtkWindowSystem::State*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const ResAnswer answer = AnswerResRequest(state->package(), uri ? uri : "");
    if (!answer.body) {
        ServeProblem(request, answer.problem);
        return;
    }
    // The mapping lives as long as the window system, which outlives every view. Once
    // the engine has read the answer and let it go, its pages of the mapping are let go
    // too: a book read for hours keeps none of what it showed resident. The first
    // answer also lets go of what start-up read (the record, logo, icon and index).
    const Bytes bytes = *answer.body;
    struct Served {
        const BookImage* book;
        Bytes bytes;
        bool first;
    };
    auto* served = std::make_unique<Served>(
                       Served{state->book.get(), bytes, !std::exchange(state->served_any, true)})
                       .release();
    const GBytesRef view(g_bytes_new_with_free_func(
        bytes.data(), bytes.size(),
        +[](gpointer data) {
            const std::unique_ptr<Served> s(static_cast<Served*>(data));
            if (!s->book)
                return;
            if (s->first)
                s->book->release_all_pages();
            else
                s->book->release_pages(s->bytes);
        },
        served));
    const GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(view.get()));
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(bytes.size()),
                                     answer.content_type.c_str());
}

// Pages drawn on the GPU: the engine opens the display's GL driver when it starts its
// first page process, on the main thread; with Mesa that is a large library to load and
// relocate (60 ms here). Opened first on a thread of ours, alongside the engine's load,
// it is already loaded then. The display stays open: closing it unloads the driver.
void WarmGlDriver() {
    GThread* thread = g_thread_try_new(
        "vellumo-warm-gl",
        +[](gpointer) -> gpointer {
            void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
            if (!egl)
                return nullptr;
            using GetDisplay = void* (*)(void*);
            using Initialize = unsigned (*)(void*, int*, int*);
            auto get_display = reinterpret_cast<GetDisplay>(dlsym(egl, "eglGetDisplay"));
            auto initialize = reinterpret_cast<Initialize>(dlsym(egl, "eglInitialize"));
            if (get_display && initialize) {
                if (void* display = get_display(nullptr)) // EGL_DEFAULT_DISPLAY
                    initialize(display, nullptr, nullptr);
            }
            return nullptr;
        },
        nullptr, nullptr);
    if (thread)
        g_thread_unref(thread);
}

} // namespace

void StartEngine(GtkWindowSystem::State& state) {
    if (state.engine_started)
        return;
    state.engine_started = true;
    StartEngineLoad(state.probe.engine_hold());
    if (state.probe.accelerated())
        WarmGlDriver();
}

WebKitWebContext* GtkWindowSystem::State::context() {
    if (!web_context) {
        if (probe.no_engine())
            throw Error(ErrorCode::Failed, "The web engine is turned off for a test.");
        if (const LibraryLoad& engine = WaitForEngine(); !engine.loaded())
            throw Error(ErrorCode::Failed, engine.error);
        web_context.reset(NewWebContext());
        // The engine has read its switch: the programs the reader starts (a mail program
        // for a mailto: link may be built on the same engine) do not inherit it.
        if (std::exchange(unset_no_dmabuf, false))
            g_unsetenv(kNoDmabufSwitch);
        webkit_web_context_set_cache_model(web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        webkit_web_context_register_uri_scheme(web_context.get(), "res", ServeRes, this, nullptr);
        WebKitSecurityManager* security =
            webkit_web_context_get_security_manager(web_context.get());
        // The book's own files: a page's script may read its sibling files, as from disk.
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "res");
    }
    return web_context.get();
}

void EvaluateNumber(WebKitWebView* view, const char* script, GCancellable* cancel,
                    void (*done)(double value, gpointer data), gpointer data) {
    struct Ask {
        void (*done)(double, gpointer);
        gpointer data;
    };
    webkit_web_view_evaluate_javascript(
        view, script, -1, nullptr, nullptr, cancel,
        +[](GObject* source, GAsyncResult* result, gpointer p) {
            const std::unique_ptr<Ask> ask(static_cast<Ask*>(p));
            GError* error = nullptr;
            const GRef<JSCValue> value(webkit_web_view_evaluate_javascript_finish(
                WEBKIT_WEB_VIEW(source), result, &error));
            const GErrorRef owned(error);
            if (value)
                ask->done(jsc_value_is_number(value.get()) ? jsc_value_to_double(value.get()) : 0,
                          ask->data);
        },
        std::make_unique<Ask>(Ask{done, data}).release());
}

namespace {

GQuark WebViewMark() {
    static const GQuark mark = g_quark_from_static_string("vellumo-web-view");
    return mark;
}

} // namespace

GRef<GtkWidget> MakeWebView(GtkWindowSystem::State& state) {
    // First: it waits for the engine, or says why it cannot start.
    WebKitWebContext* context = state.context();
    const GRef<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_hardware_acceleration_policy(
        settings.get(), state.probe.accelerated() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                  : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto view = GRef<GtkWidget>::Sink(GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings.get(), nullptr)));
    g_object_set_qdata(G_OBJECT(view.get()), WebViewMark(), GINT_TO_POINTER(1));
    return view;
}

bool IsWebView(GtkWidget* widget) {
    return widget && g_object_get_qdata(G_OBJECT(widget), WebViewMark());
}

} // namespace vellumo::gtk

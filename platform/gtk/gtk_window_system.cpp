#include "platform/gtk/gtk_window_system.h"

#include <dlfcn.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "book/identity.h"
#include "platform/error.h"
#include "platform/gdi/gdi.h"
#include "platform/gtk/close_through_dialogs.h"
#include "platform/gtk/desktop_style.h"
#include "platform/gtk/dib.h"
#include "platform/gtk/executable_path.h"
#include "platform/gtk/glib_timer.h"
#include "platform/gtk/gtk_internal.h"

// The free-sized fixed container: a GtkFixed whose own request is zero. Its accessible
// leaves out the children that are decoration (separators, the empty status bar, images
// without a name), so that screen readers do not stop on them.
extern "C" {
typedef struct {
    GtkFixed parent;
} VellumoFreeFixed;
typedef struct {
    GtkFixedClass parent_class;
} VellumoFreeFixedClass;
typedef struct {
    GtkContainerAccessible parent;
} VellumoFreeFixedAccessible;
typedef struct {
    GtkContainerAccessibleClass parent_class;
} VellumoFreeFixedAccessibleClass;
}

G_DEFINE_TYPE(VellumoFreeFixed, vellumo_free_fixed, GTK_TYPE_FIXED)
G_DEFINE_TYPE(VellumoFreeFixedAccessible, vellumo_free_fixed_accessible,
              GTK_TYPE_CONTAINER_ACCESSIBLE)

static GQuark vellumo_decoration_quark() {
    static const GQuark quark = g_quark_from_static_string("vellumo-decoration");
    return quark;
}

static bool vellumo_is_decoration(GtkWidget* widget) {
    return g_object_get_qdata(G_OBJECT(widget), vellumo_decoration_quark()) != nullptr;
}

// The children screen readers are shown, in the container's order.
static std::vector<GtkWidget*> vellumo_shown_children(AtkObject* object) {
    std::vector<GtkWidget*> shown;
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    if (!widget)
        return shown;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* l = children; l; l = l->next)
        if (!vellumo_is_decoration(GTK_WIDGET(l->data)))
            shown.push_back(GTK_WIDGET(l->data));
    g_list_free(children);
    return shown;
}

static gint vellumo_free_fixed_accessible_n_children(AtkObject* object) {
    return static_cast<gint>(vellumo_shown_children(object).size());
}

static AtkObject* vellumo_free_fixed_accessible_ref_child(AtkObject* object, gint i) {
    const std::vector<GtkWidget*> shown = vellumo_shown_children(object);
    if (i < 0 || static_cast<std::size_t>(i) >= shown.size())
        return nullptr;
    AtkObject* child = gtk_widget_get_accessible(shown[static_cast<std::size_t>(i)]);
    // A child counts its place among these children, not among the container's.
    if (atk_object_get_parent(child) != object)
        atk_object_set_parent(child, object);
    return ATK_OBJECT(g_object_ref(child));
}

// Decoration comes and goes without telling screen readers of a child.
static gint vellumo_free_fixed_accessible_add(GtkContainer* container, GtkWidget* widget,
                                              gpointer data) {
    if (vellumo_is_decoration(widget))
        return 1;
    return GTK_CONTAINER_ACCESSIBLE_CLASS(vellumo_free_fixed_accessible_parent_class)
        ->add_gtk(container, widget, data);
}
static gint vellumo_free_fixed_accessible_remove(GtkContainer* container, GtkWidget* widget,
                                                 gpointer data) {
    if (vellumo_is_decoration(widget))
        return 1;
    return GTK_CONTAINER_ACCESSIBLE_CLASS(vellumo_free_fixed_accessible_parent_class)
        ->remove_gtk(container, widget, data);
}

static void vellumo_free_fixed_accessible_class_init(VellumoFreeFixedAccessibleClass* klass) {
    ATK_OBJECT_CLASS(klass)->get_n_children = vellumo_free_fixed_accessible_n_children;
    ATK_OBJECT_CLASS(klass)->ref_child = vellumo_free_fixed_accessible_ref_child;
    GTK_CONTAINER_ACCESSIBLE_CLASS(klass)->add_gtk = vellumo_free_fixed_accessible_add;
    GTK_CONTAINER_ACCESSIBLE_CLASS(klass)->remove_gtk = vellumo_free_fixed_accessible_remove;
}
static void vellumo_free_fixed_accessible_init(VellumoFreeFixedAccessible*) {}

static void vellumo_free_fixed_zero(GtkWidget*, gint* minimum, gint* natural) {
    *minimum = 0;
    *natural = 0;
}
static void vellumo_free_fixed_class_init(VellumoFreeFixedClass* klass) {
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
    widget->get_preferred_width = vellumo_free_fixed_zero;
    widget->get_preferred_height = vellumo_free_fixed_zero;
    gtk_widget_class_set_accessible_type(widget, vellumo_free_fixed_accessible_get_type());
}
static void vellumo_free_fixed_init(VellumoFreeFixed*) {}

namespace vellumo::gtk {

GtkWidget* NewFreeFixed() {
    return GTK_WIDGET(g_object_new(vellumo_free_fixed_get_type(), nullptr));
}

void SetDecoration(GtkWidget* widget, bool decoration) {
    g_object_set_qdata(G_OBJECT(widget), vellumo_decoration_quark(),
                       decoration ? GINT_TO_POINTER(1) : nullptr);
}

GtkWidget* NewDecorationArea() {
    GtkWidget* area = gtk_drawing_area_new();
    SetDecoration(area, true);
    return area;
}

GdkRGBA RgbaFromOle(std::uint32_t ole) {
    const gdi::COLORREF c = gdi::TranslateOleColor(ole);
    return GdkRGBA{(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, 1.0};
}

void SetSourceOle(cairo_t* cr, std::uint32_t ole) {
    const GdkRGBA rgba = RgbaFromOle(ole);
    gdk_cairo_set_source_rgba(cr, &rgba);
}

CairoSurface SurfaceFromPicture(const Picture& picture, int device_scale) {
    const Picture::Image image = picture.ImageFor(device_scale);
    const int w = image.width;
    const int h = image.height;
    if (w <= 0 || h <= 0)
        return {};
    CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return {};
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const auto argb = image.argb;
    for (int y = 0; y < h; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = argb[static_cast<std::size_t>(y) * w + x];
            const std::uint32_t a = p >> 24;
            // cairo wants premultiplied alpha.
            const auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] =
                a << 24 | pre((p >> 16) & 0xFF) << 16 | pre((p >> 8) & 0xFF) << 8 | pre(p & 0xFF);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

namespace {

// Only the formats a book carries; other loaders (SVG, TIFF, ...) are never reached.
const char* SniffImageType(Bytes b) {
    const auto starts = [b](std::initializer_list<std::uint8_t> magic) {
        return b.size() >= magic.size() && std::equal(magic.begin(), magic.end(), b.begin());
    };
    if (starts({'B', 'M'}))
        return "bmp";
    if (starts({0, 0, 1, 0}))
        return "ico";
    if (starts({'G', 'I', 'F', '8'}))
        return "gif";
    if (starts({0xFF, 0xD8, 0xFF}))
        return "jpeg";
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
        return "png";
    return nullptr;
}

} // namespace

PictureRef DecodePicture(Bytes bytes, bool dib) {
    std::optional<std::vector<std::uint8_t>> file;
    if (dib) {
        file = BmpFileFromDib(bytes);
        if (!file)
            return nullptr;
        bytes = Bytes(file->data(), file->size());
    }
    const char* type = SniffImageType(bytes);
    if (!type)
        return nullptr;
    GRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(type, nullptr));
    if (!loader)
        return nullptr;
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), nullptr) != FALSE;
    // Close even after a failed write, as the loader insists on it.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr) != FALSE;
    if (!written || !closed)
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB)
        return nullptr;
    const int w = gdk_pixbuf_get_width(pixbuf);
    const int h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) && channels == 4;
    if (w <= 0 || h <= 0 || channels < 3)
        return nullptr;
    const bool icon = std::strcmp(type, "ico") == 0;
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            const guchar* p = row + static_cast<std::ptrdiff_t>(x) * channels;
            const std::uint32_t a = (icon && alpha) ? p[3] : 0xFF;
            argb[static_cast<std::size_t>(y) * w + x] =
                a << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        }
    }
    return std::make_shared<const Picture>(icon ? PictureKind::Icon : PictureKind::Bitmap, w, h,
                                           std::move(argb));
}

const ResourcePackage& GtkWindowSystem::State::package() const {
    if (!book && !book_error) {
        try {
            book = BookImage::open(map_path);
        } catch (const Error& e) {
            book_error = e.what();
        }
    }
    if (!book)
        throw Error(ErrorCode::BadPackage, *book_error);
    return book->package();
}

void GtkWindowSystem::State::style(GtkWidget* widget, const char* css_class) {
    // Given to the few widgets that need it rather than to the whole screen, which would
    // restyle everything (and cost start-up time) for two rules.
    if (!css) {
        css.reset(gtk_css_provider_new());
        static const char kCss[] =
            "button.vellumo-push { padding: 0 6px; min-height: 0; min-width: 0; }\n"
            ".vellumo-findbar { padding: 4px; }\n"
            ".vellumo-notice { padding: 6px 14px; margin-top: 8px; font-size: 120%; }\n"
            ".vellumo-offer { padding: 4px 8px; background: #fdf6d8; color: #302810;"
            " border-bottom: 1px solid #c8b870; }\n"
            ".vellumo-link-target { padding: 2px 6px; background: #f6f6f4; color: #202020;"
            " border: 1px solid #a8a8a4; }\n";
        gtk_css_provider_load_from_data(css.get(), kCss, -1, nullptr);
    }
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_style_context_add_class(context, css_class);
}

GtkWindow* GtkWindowSystem::State::active_window() const {
    GtkWindow* best = nullptr;
    const GListRef list(gtk_window_list_toplevels());
    for (GList* l = list.get(); l; l = l->next) {
        auto* w = GTK_WINDOW(l->data);
        if (gtk_widget_get_visible(GTK_WIDGET(w)) &&
            gtk_window_get_window_type(w) == GTK_WINDOW_TOPLEVEL) {
            if (!best || gtk_window_is_active(w))
                best = w;
        }
    }
    return best;
}

namespace {

constexpr char kGdkGl[] = "GDK_GL";
constexpr char kEglVendorFiles[] = "__EGL_VENDOR_LIBRARY_FILENAMES";
constexpr int kEglExtensions = 0x3055; // EGL_EXTENSIONS
// The largest book whose state under the older name is looked for: hashing it all takes
// about a second here, once.
constexpr std::size_t kMaxLegacyStateHashBytes = std::size_t{256} << 20;

// Whether GTK is to open an X display (X11 or XWayland), where keeping GL out below is
// known to hold; a Wayland session's own display keeps its GL.
bool OpensX11() {
    const char* backend = g_getenv("GDK_BACKEND");
    if (backend && *backend)
        return std::strncmp(backend, "x11", 3) == 0;
    return g_getenv("DISPLAY") && !g_getenv("WAYLAND_DISPLAY");
}

// Pages drawn on the CPU need no GL in this process, yet GDK opens the display's GL
// driver as it starts, to choose its visuals, and the engine asks for an EGL display
// with its first page: with Mesa each loads and relocates its software driver and LLVM,
// some 50 ms and 20 MiB of memory of this process's own. So GDK is told to leave GL
// alone while it starts, and EGL starts here with no driver to offer, which it keeps
// for the life of the process. The page's process, started later without either
// setting, has its GL as before. A user's own settings win. Before any thread runs;
// true when GDK's setting is to be taken back once GTK is up.
bool KeepGlOut() {
    if (!g_getenv(kEglVendorFiles) && !g_getenv("__EGL_VENDOR_LIBRARY_DIRS")) {
        g_setenv(kEglVendorFiles, "/dev/null", TRUE);
        // Kept loaded: EGL read its vendors once, here, and keeps them.
        if (void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL)) {
            using QueryString = const char* (*)(void*, int);
            if (auto query = reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString")))
                query(nullptr, kEglExtensions); // of no display: EGL's own start
        }
        g_unsetenv(kEglVendorFiles);
    }
    if (g_getenv(kGdkGl))
        return false;
    g_setenv(kGdkGl, "disable", TRUE);
    return true;
}

// Returns whether it set the engine's switch below, which the engine's context unsets.
bool Init(GtkWindowSystem::State& state, int* argc, char*** argv, const std::string& exe,
          const std::string& map_path) {
    state.probe = Probe::FromEnvironment();
    // Pages are drawn on the CPU: the engine's GPU buffer sharing only costs start-up (it
    // loads and probes the GL drivers in this process and in the page's, 120 ms and 6 MiB
    // with Mesa's software driver). The engine reads the switch when its context is made.
    // Set before any thread runs; a user's own setting wins.
    const bool no_dmabuf = !state.probe.accelerated() && !g_getenv(kNoDmabufSwitch);
    if (no_dmabuf)
        g_setenv(kNoDmabufSwitch, "1", TRUE);
    const bool gl_kept_out = !state.probe.accelerated() && OpensX11() && KeepGlOut();
    const bool opened = gtk_init_check(argc, argv);
    if (gl_kept_out)
        g_unsetenv(kGdkGl);
    if (!opened)
        throw Error(ErrorCode::Failed, "cannot open the display");
    // The screen's resolution, fixed now for the life of the process.
    ScreenDpi();
    InstallCloseThroughDialogs();
    // Before any window: the first one already comes in the desktop's style.
    state.desktop_style = FollowDesktopStyle();
    state.executable = exe;
    state.map_path = map_path;
    const ExecutablePath split = SplitExecutablePath(exe);
    state.directory = split.directory;
    state.base_name = split.base_name;
    state.probe.Mark("INIT");
    return no_dmabuf;
}

// The loaders are modules that gdk-pixbuf finds and opens on first use; a loader made
// and dropped leaves its module loaded. Opened before the engine's load starts, which
// holds the module lock while it runs: pictures decoded meanwhile do not wait for it.
void LoadImageLoaders() {
    for (const char* type : {"png", "bmp", "ico"}) {
        GRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(type, nullptr));
        if (loader)
            gdk_pixbuf_loader_close(loader.get(), nullptr);
    }
}

} // namespace

void ShowMessage(GtkWindowSystem::State& state, const std::string& text, const std::string& title,
                 ui::MessageIcon icon) {
    if (state.quitting)
        return;
    GtkWidget* dialog = gtk_message_dialog_new(
        state.active_window(), GTK_DIALOG_MODAL,
        icon == ui::MessageIcon::Critical ? GTK_MESSAGE_ERROR : GTK_MESSAGE_OTHER, GTK_BUTTONS_OK,
        "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    if (icon == ui::MessageIcon::Critical) {
        // Message dialogs no longer show an icon of their own; the stop sign is the
        // theme's error icon, beside the text as message boxes have it.
        const char* names[] = {"dialog-error", "dialog-error-symbolic", nullptr};
        const GRef<GIcon> gicon(g_themed_icon_new_from_names(const_cast<char**>(names), -1));
        GtkWidget* image = gtk_image_new_from_gicon(gicon.get(), GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(image, GTK_ALIGN_START);
        GtkWidget* text_area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
        GtkWidget* row = gtk_widget_get_parent(text_area);
        if (GTK_IS_BOX(row)) {
            gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
            gtk_box_reorder_child(GTK_BOX(row), image, 0);
            gtk_widget_show(image);
        } else {
            GRef<GtkWidget>::Sink(image); // no place for it: let it go
        }
    }
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

void QuitAll(GtkWindowSystem::State& state) {
    if (state.quitting)
        return;
    state.quitting = true;
    HideAllWindows(state);
    for (auto it = state.modal_loops.rbegin(); it != state.modal_loops.rend(); ++it)
        g_main_loop_quit(*it);
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

void EngineFailed(GtkWindowSystem::State& state, const std::string& problem) {
    std::fprintf(stderr, "vellumo-reader: %s\n", problem.c_str());
    state.exit_status = 1;
    GtkWindow* window = state.active_window();
    const char* title = window ? gtk_window_get_title(window) : nullptr;
    ShowMessage(state, "The book's pages cannot be shown.\n\n" + problem, title ? title : "",
                ui::MessageIcon::Critical);
    QuitAll(state);
}

GtkWindowSystem::GtkWindowSystem(int* argc, char*** argv) : state_(std::make_unique<State>()) {
    const std::string exe = RunningExecutablePath(argv && *argv ? (*argv)[0] : nullptr);
    // The running image itself, even when its file has been renamed or replaced since.
    std::error_code ec;
    const bool self = std::filesystem::exists("/proc/self/exe", ec);
    const bool set_no_dmabuf =
        Init(*state_, argc, argv, exe, self ? std::string("/proc/self/exe") : exe);
    // Start-up: the font set loads on Pango's own thread while the windows are built.
    pango_cairo_font_map_get_default();
    LoadImageLoaders();
    state_->unset_no_dmabuf = set_no_dmabuf;
}

GtkWindowSystem::GtkWindowSystem(int* argc, char*** argv, const std::string& executable_path)
    : state_(std::make_unique<State>()) {
    Init(*state_, argc, argv, executable_path, executable_path);
}

GtkWindowSystem::~GtkWindowSystem() {
    for (GMainLoop* loop : state_->modal_loops)
        g_main_loop_quit(loop);
}

std::string GtkWindowSystem::ExecutableDirectory() const {
    return state_->directory;
}
std::string GtkWindowSystem::ExecutableBaseName() const {
    return state_->base_name;
}
const ResourcePackage& GtkWindowSystem::Package() const {
    return state_->package();
}

PictureRef GtkWindowSystem::LoadPicture(Bytes bytes, bool dib) {
    return DecodePicture(bytes, dib);
}

PictureRef GtkWindowSystem::ReaderPicture(const std::string& name) {
    // Plain names only: nothing else of the bundle is a picture.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        }))
        return nullptr;
    const auto bundled = [](const std::string& entry) -> PictureRef {
        const std::string path = "/org/vellumo/reader/" + entry;
        const GBytesRef data(
            g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
        if (!data)
            return nullptr;
        gsize size = 0;
        const auto* p = static_cast<const std::uint8_t*>(g_bytes_get_data(data.get(), &size));
        return DecodePicture(Bytes(p, size), false);
    };
    PictureRef picture = bundled(name);
    // Drawn a second time at twice the size, for screens of twice the density.
    if (picture) {
        if (const PictureRef sharper = bundled(name + "@2x");
            sharper && sharper->kind() == picture->kind()) {
            const auto argb = sharper->argb();
            picture = std::make_shared<const Picture>(
                *picture,
                PictureRendition{2, std::vector<std::uint32_t>(argb.begin(), argb.end())});
        }
    }
    return picture;
}

std::unique_ptr<ui::Window> GtkWindowSystem::CreateWindow(const std::string& name,
                                                          const ui::WindowSpec& spec,
                                                          ui::WindowEvents& events) {
    return MakeWindow(*state_, name, spec, events);
}

void GtkWindowSystem::MessageBox(const std::string& text, const std::string& title,
                                 ui::MessageIcon icon) {
    ShowMessage(*state_, text, title, icon);
}

std::unique_ptr<StateStore> GtkWindowSystem::OpenReadingState() {
    if (!state_->book)
        return nullptr;
    const BookImage& book = *state_->book;
    // GLib reads $XDG_STATE_HOME, or gives ~/.local/state without it.
    const std::filesystem::path path = std::filesystem::path(g_get_user_state_dir()) /
                                       "vellumo-reader" / ReadingStateFileName(book.package());
    // A state kept by an earlier reader, under a name made from all of the book's bytes,
    // is moved to the new name the first time. Working that name out reads the whole
    // book, as every start did then, so only when such a file is there at all and the
    // book is small enough for it to take a moment; its pages are let go again at once.
    if (book.package_bytes().size() <= kMaxLegacyStateHashBytes) {
        AdoptLegacyStateFile(path, IsLegacyReadingStateFileName, [&] {
            const std::string name = LegacyReadingStateFileName(book.package_bytes());
            book.release_all_pages();
            return name;
        });
    }
    return std::make_unique<KeyFileStore>(path);
}

std::unique_ptr<Timer> GtkWindowSystem::CreateTimer() {
    return std::make_unique<GlibTimer>();
}

void GtkWindowSystem::Run() {
    if (state_->quitting)
        return;
    state_->running = true;
    state_->probe.Mark("RUN");
    state_->probe.Start(*state_);
    gtk_main();
    state_->running = false;
}

int GtkWindowSystem::ExitStatus() const {
    return state_->exit_status;
}

void GtkWindowSystem::Quit() {
    QuitAll(*state_);
}

} // namespace vellumo::gtk

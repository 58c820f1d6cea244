// The engine's own table: WebKit and JavaScriptCore loaded at run time by their sonames.
// Each case runs in a process of its own (a death test re-runs the program), as the load
// is the program's, once.
#include <dlfcn.h>
#include <gmodule.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine_functions.h"
#include "platform/gtk/engine_library.h"

namespace vellumo::gtk {
namespace {

namespace fs = std::filesystem;

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using Ref = std::unique_ptr<T, Unref>;

bool Report(bool ok, const char* what) {
    if (!ok)
        std::fprintf(stderr, "%s\n", what);
    return ok;
}

// The file the dynamic loader took the function at address from.
std::string FileOf(const void* address) {
    Dl_info info{};
    return dladdr(address, &info) && info.dli_fname ? info.dli_fname : "";
}

// Calls through the loaded table reach the engine's functions, with their arguments
// and results: a pointer and a double, a pointer and an integer, JavaScriptCore's
// functions through WebKit's handle; and they are the functions of the engine's files,
// as the dynamic loader knows them by their sonames.
bool CallsReachTheEngine() {
    using Settings =
        std::unique_ptr<WebKitMemoryPressureSettings, decltype([](WebKitMemoryPressureSettings* s) {
                            webkit_memory_pressure_settings_free(s);
                        })>;
    const Settings settings(webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_memory_limit(settings.get(), 1234);
    webkit_memory_pressure_settings_set_strict_threshold(settings.get(), 0.75);
    void* engine = dlopen(VELLUMO_ENGINE_SONAME, RTLD_NOW | RTLD_NOLOAD);
    void* jsc = dlopen(VELLUMO_ENGINE_JSC_SONAME, RTLD_NOW | RTLD_NOLOAD);
    if (!Report(engine && jsc, "the engine's libraries are not loaded by their sonames"))
        return false;
    using GetLimit = guint (*)(WebKitMemoryPressureSettings*);
    using GetThreshold = double (*)(WebKitMemoryPressureSettings*);
    const auto get_limit = reinterpret_cast<GetLimit>(
        dlsym(engine, "webkit_memory_pressure_settings_get_memory_limit"));
    const auto get_threshold = reinterpret_cast<GetThreshold>(
        dlsym(engine, "webkit_memory_pressure_settings_get_strict_threshold"));
    using NewContext = JSCContext* (*)();
    using NewNumber = JSCValue* (*)(JSCContext*, double);
    const auto new_context = reinterpret_cast<NewContext>(dlsym(jsc, "jsc_context_new"));
    const auto new_number = reinterpret_cast<NewNumber>(dlsym(jsc, "jsc_value_new_number"));
    if (!Report(get_limit && get_threshold && new_context && new_number, "no getters"))
        return false;
    const Ref<JSCContext> context(new_context());
    const Ref<JSCValue> number(new_number(context.get(), -2.5));
    return Report(get_limit(settings.get()) == 1234, "the limit did not arrive") &&
           Report(get_threshold(settings.get()) == 0.75, "the threshold did not arrive") &&
           Report(jsc_value_is_number(number.get()) && !jsc_value_is_string(number.get()),
                  "not a number") &&
           Report(jsc_value_to_double(number.get()) == -2.5, "not -2.5");
}

TEST(Engine, ThreadsWaitingAtOnceAllSeeOneLoad) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr int kWaiters = 2;
            std::latch ready(kWaiters + 1);
            std::atomic<int> loaded = 0;
            std::vector<std::jthread> waiters;
            for (int i = 0; i < kWaiters; ++i) {
                waiters.emplace_back([&] {
                    ready.arrive_and_wait();
                    if (WaitForEngine().loaded())
                        ++loaded;
                    else
                        std::fprintf(stderr, "%s\n", WaitForEngine().error.c_str());
                });
            }
            ready.arrive_and_wait();
            StartEngineLoad();
            StartEngineLoad();
            waiters.clear();
            std::exit(loaded == kWaiters && EngineLoadEnded() && CallsReachTheEngine() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A thread that opens modules while the engine loads (as GdkPixbuf opens its picture
// loaders) must not stop the load, nor be stopped by it.
TEST(Engine, LoadsWhileAnotherThreadOpensModules) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(30); // a deadlock ends the child rather than the test run
            std::atomic<bool> done = false;
            std::atomic<int> opened = 0;
            std::jthread opener([&] {
                while (!done) {
                    GModule* module = g_module_open(PROBE_LIBRARY, G_MODULE_BIND_LOCAL);
                    if (module) {
                        ++opened;
                        g_module_close(module);
                    }
                }
            });
            while (opened == 0)
                std::this_thread::yield();
            StartEngineLoad();
            const bool loaded = WaitForEngine().loaded();
            done = true;
            opener.join();
            std::exit(loaded ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The engine is never taken from the working folder: neither a file of its soname there,
// nor one of that name with ".so" added, nor a libtool archive naming another file, each
// of them a library that ends the program once loaded.
TEST(Engine, ALibraryPlantedInTheWorkingFolderIsNotLoaded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string soname = VELLUMO_ENGINE_SONAME;
    const struct {
        const char* what;
        std::string planted;
        bool archive; // a libtool archive naming the planted library
    } kPlantings[] = {
        {"the soname", soname, false},
        {"the soname and .so", soname + ".so", false},
        {"a libtool archive", soname + ".la", true},
    };
    for (const auto& planting : kPlantings) {
        EXPECT_EXIT(
            {
                const fs::path folder =
                    fs::temp_directory_path() / ("vellumo-planted-" + std::to_string(getpid()));
                fs::create_directories(folder);
                const fs::path library = folder / "libplanted.so";
                fs::copy_file(PLANTED_LIBRARY, library, fs::copy_options::overwrite_existing);
                if (planting.archive) {
                    std::ofstream(folder / planting.planted)
                        << "dlname='libplanted.so'\nlibrary_names='libplanted.so'\n"
                        << "installed=yes\nlibdir='" << folder.string() << "'\n";
                } else {
                    fs::copy_file(library, folder / planting.planted);
                }
                fs::current_path(folder);
                const bool loaded = WaitForEngine().loaded();
                const bool kept = fs::current_path() == folder;
                fs::remove_all(folder);
                const std::string file =
                    FileOf(dlsym(dlopen(VELLUMO_ENGINE_SONAME, RTLD_NOW | RTLD_NOLOAD),
                                 "webkit_web_view_get_type"));
                std::exit(Report(loaded, WaitForEngine().error.c_str()) &&
                                  Report(kept, "the working folder changed") &&
                                  Report(!file.empty() &&
                                             file.find("vellumo-planted") == std::string::npos,
                                         file.c_str())
                              ? 0
                              : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << planting.what;
    }
}

// AfterEngineLoad calls from the main loop once the load has ended: a waiter made before
// the end, and one made after it; a waiter dropped first calls nothing.
TEST(Engine, WaitersAreCalledFromTheMainLoopOnceTheLoadHasEnded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(30);
            GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
            const std::thread::id main = std::this_thread::get_id();
            bool early_called = false;
            bool late_called = false;
            bool on_main = true;
            auto dropped = std::make_unique<AfterEngineLoad>([] { std::exit(3); });
            std::unique_ptr<AfterEngineLoad> late;
            AfterEngineLoad early([&] {
                early_called = true;
                on_main = on_main && std::this_thread::get_id() == main;
                // Made once the load has ended: called all the same, later.
                late = std::make_unique<AfterEngineLoad>([&] {
                    late_called = true;
                    on_main = on_main && std::this_thread::get_id() == main;
                    g_main_loop_quit(loop);
                });
                if (late_called)
                    std::exit(4); // not from within its making
            });
            dropped.reset();
            StartEngineLoad();
            g_main_loop_run(loop);
            g_main_loop_unref(loop);
            std::exit(early_called && late_called && on_main && EngineLoadEnded() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vellumo::gtk

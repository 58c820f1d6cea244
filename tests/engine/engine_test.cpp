// The engine's own table: WebKit and JavaScriptCore loaded at run time. A first call
// made before any load takes the lazy path; each such case runs in a fresh process (a
// death test re-runs the program) and checks, through functions it finds in the engine
// itself, that the arguments arrived and the value came back.
#include <dlfcn.h>
#include <gmodule.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/gtk/engine_library.h"
#include "vellumo_engine_slots.h"

namespace vellumo::gtk {
namespace {

// A function of the engine, found without the stubs.
template <class F> F* Direct(const char* name) {
    static void* engine = dlopen(VELLUMO_ENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
    void* address = engine ? dlsym(engine, name) : nullptr;
    if (!address) {
        std::fprintf(stderr, "no %s in %s\n", name, VELLUMO_ENGINE_PATH);
        std::exit(2);
    }
    return reinterpret_cast<F*>(address);
}

struct FreeSettings {
    void operator()(WebKitMemoryPressureSettings* settings) const {
        Direct<void(WebKitMemoryPressureSettings*)>("webkit_memory_pressure_settings_free")(
            settings);
    }
};
using Settings = std::unique_ptr<WebKitMemoryPressureSettings, FreeSettings>;

Settings NewSettings() {
    return Settings(
        Direct<WebKitMemoryPressureSettings*()>("webkit_memory_pressure_settings_new")());
}

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using Ref = std::unique_ptr<T, Unref>;

// A number in a context of its own, which the value keeps.
Ref<JSCValue> Number(double x) {
    const Ref<JSCContext> context(Direct<JSCContext*()>("jsc_context_new")());
    return Ref<JSCValue>(
        Direct<JSCValue*(JSCContext*, double)>("jsc_value_new_number")(context.get(), x));
}

bool Report(bool ok, const char* what) {
    if (!ok)
        std::fprintf(stderr, "%s\n", what);
    return ok;
}

struct FirstCall {
    const char* name;
    std::function<bool()> run; // makes the first call through the stubs, checks it
};

const FirstCall kFirstCalls[] = {
    {"a pointer and a double",
     [] {
         const Settings settings = NewSettings();
         webkit_memory_pressure_settings_set_strict_threshold(settings.get(), 0.75);
         return Report(
             Direct<double(WebKitMemoryPressureSettings*)>(
                 "webkit_memory_pressure_settings_get_strict_threshold")(settings.get()) == 0.75,
             "the threshold did not arrive");
     }},
    {"a pointer and an integer",
     [] {
         const Settings settings = NewSettings();
         webkit_memory_pressure_settings_set_memory_limit(settings.get(), 1234);
         return Report(Direct<guint(WebKitMemoryPressureSettings*)>(
                           "webkit_memory_pressure_settings_get_memory_limit")(settings.get()) ==
                           1234,
                       "the limit did not arrive");
     }},
    {"a JavaScriptCore function returning a double",
     [] { return Report(jsc_value_to_double(Number(-2.5).get()) == -2.5, "not -2.5"); }},
    {"a JavaScriptCore function returning a truth value",
     [] {
         const Ref<JSCValue> number = Number(7);
         return Report(jsc_value_is_number(number.get()) && !jsc_value_is_string(number.get()),
                       "not a number");
     }},
};

TEST(Engine, AFirstCallBeforeTheLoadArrivesIntact) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const FirstCall& call : kFirstCalls)
        EXPECT_EXIT(std::exit(call.run() ? 0 : 1), ::testing::ExitedWithCode(0), "") << call.name;
}

// Every slot holds the function of its name, as the engine's own lookup finds it, the
// jsc_* ones JavaScriptCore's.
void ExpectTableFilled() {
    void* engine = dlopen(VELLUMO_ENGINE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(engine, nullptr);
    void* jsc = dlopen(VELLUMO_ENGINE_JSC_SONAME, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(jsc, nullptr) << VELLUMO_ENGINE_JSC_SONAME << " was not loaded with WebKit";
    for (std::size_t i = 0; i < vellumo_engine_slots_names.size(); ++i) {
        const std::string name = vellumo_engine_slots_names[i];
        void* address = dlsym(name.starts_with("jsc_") ? jsc : engine, name.c_str());
        EXPECT_NE(address, nullptr) << name;
        EXPECT_EQ(vellumo_engine_slots[i], address) << name;
    }
}

TEST(Engine, ThreadsWaitingAtOnceAllSeeItLoaded) {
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
            ExpectTableFilled();
            std::exit(loaded == kWaiters && !::testing::Test::HasFailure() ? 0 : 1);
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

} // namespace
} // namespace vellumo::gtk

// The generated stubs, over a small library of the tests' own: a call made before the
// load goes through the lazy path, which must hand the function every argument register
// as the caller set it. Each case runs in a fresh process (a death test re-runs the
// program), so that its call is the first one there.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "absent_slots.h"
#include "platform/gtk/library_binder.h"
#include "probe_slots.h"

extern "C" {
// Variadic, so that the caller sets %al to the number of vector registers it passes.
long probe_registers(long, long, long, long, long, long, ...);
int probe_answer();
double probe_half(double);
void probe_absent();
}

namespace vellumo::gtk {
namespace {

LibraryBinder& Probe() {
    static LibraryBinder binder(PROBE_LIBRARY, probe_slots_names, probe_slots);
    return binder;
}

LibraryBinder& Absent() {
    static LibraryBinder binder("liblazy-probe-absent.so.0", absent_slots_names, absent_slots);
    return binder;
}

} // namespace
} // namespace vellumo::gtk

void* probe_resolve(unsigned slot) {
    return vellumo::gtk::Probe().ResolveOrAbort(slot);
}
void* absent_resolve(unsigned slot) {
    return vellumo::gtk::Absent().ResolveOrAbort(slot);
}

namespace {

// What probe_registers saw (lazy_probe_x86_64.S).
struct Seen {
    std::int64_t gpr[6]; // rdi rsi rdx rcx r8 r9
    std::int64_t rax;
    double xmm[8];
    std::int64_t stack_argument;
    std::int64_t rsp_mod_16;
    std::int64_t calls;
};

const Seen& LastSeen() {
    void* library = dlopen(PROBE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (!library) {
        std::fprintf(stderr, "the probe library is not loaded\n");
        _exit(2);
    }
    return *static_cast<const Seen*>(dlsym(library, "probe_seen"));
}

bool failed = false;

template <class T> void Check(const char* what, T seen, T passed) {
    if (std::memcmp(&seen, &passed, sizeof(T)) != 0) {
        std::fprintf(stderr, "%s: passed %#llx, the function saw %#llx\n", what,
                     static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(passed)),
                     static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(seen)));
        failed = true;
    }
}

// One call with every register set: values whose bits all differ, doubles that no
// conversion or partial copy keeps (a NaN payload, a subnormal, a negative zero).
void CallAndCheck(std::int64_t base, long expected_calls) {
    const std::int64_t gpr[6] = {base + 0x0101010101010101, base - 0x2020202020202020,
                                 base ^ 0x3003003003003003, base + 0x4444000044440000,
                                 base - 0x5555555555555555, base ^ 0x6060606060606066};
    const double xmm[8] = {1.5 + base,
                           -2.25,
                           1e300,
                           -0.0,
                           std::bit_cast<double>(std::uint64_t{0x7ff8dead0000beef}),
                           4.9e-324,
                           -1e-300,
                           123456.789 - base};
    const std::int64_t stack_argument = 0x7a7a7a7a00000000 + base;
    const long calls =
        probe_registers(gpr[0], gpr[1], gpr[2], gpr[3], gpr[4], gpr[5], xmm[0], xmm[1], xmm[2],
                        xmm[3], xmm[4], xmm[5], xmm[6], xmm[7], stack_argument);
    const Seen& seen = LastSeen();
    const char* gpr_names[] = {"rdi", "rsi", "rdx", "rcx", "r8", "r9"};
    for (int i = 0; i < 6; ++i)
        Check(gpr_names[i], seen.gpr[i], gpr[i]);
    Check("al (vector registers used)", seen.rax & 0xff, std::int64_t{8});
    const char* xmm_names[] = {"xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"};
    for (int i = 0; i < 8; ++i)
        Check(xmm_names[i], seen.xmm[i], xmm[i]);
    Check("the argument on the stack", seen.stack_argument, stack_argument);
    Check("%rsp mod 16 on entry", seen.rsp_mod_16, std::int64_t{8});
    Check("calls the function had", seen.calls, std::int64_t{expected_calls});
    Check("the value returned", static_cast<std::int64_t>(calls), std::int64_t{expected_calls});
}

TEST(LazyStubs, TheFirstCallKeepsEveryArgumentRegister) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CallAndCheck(0, 1);    // through the lazy path
            CallAndCheck(0x11, 2); // through the filled slot
            std::exit(failed ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LazyStubs, TheFirstCallReturnsTheFunctionsValue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(probe_half(-7.0) == -3.5 && probe_answer() == 42 ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(probe_answer() == 42 && probe_half(9.0) == 4.5 ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

TEST(LazyStubs, AFirstCallIntoALibraryThatCannotLoadSaysWhyAndAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(probe_absent(), "^lazy_stubs_test: Could not load liblazy-probe-absent\\.so\\.0: "
                                 "[^\n]*cannot open shared object file[^\n]*\\.\n$");
}

} // namespace

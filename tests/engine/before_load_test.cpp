// A call through a generated table before its library is loaded: a bug, which a debug
// build stops at, naming the function, and a release build reports without waiting for
// the load or making it. Built both ways (CMakeLists.txt); each case in a process of its
// own, as the table is the program's.
#include <gtest/gtest.h>

#include <cstdlib>

#include "probe_functions.h"

namespace vellumo::gtk {
namespace {

#ifdef NDEBUG
TEST(BeforeLoad, InAReleaseBuildACallIsReportedAndReturnsZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        std::exit(
            probe_answer() == 0 && probe_half(4.0) == 0.0 && probe_echo("page") == nullptr ? 0 : 1),
        ::testing::ExitedWithCode(0),
        "probe_answer was called before its library was loaded\n"
        ".*probe_half was called before its library was loaded\n"
        ".*probe_echo was called before its library was loaded\n");
}
#else
TEST(BeforeLoad, InADebugBuildACallEndsTheProgramNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(probe_half(4.0), "probe_half was called before its library was loaded");
}
#endif

} // namespace
} // namespace vellumo::gtk

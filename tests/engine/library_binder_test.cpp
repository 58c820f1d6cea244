// The loader behind the engine's table, on a small library of the tests' own: one load
// however many threads ask, every function or none, a failure told in a sentence, and the
// generated table's calls going to the functions once it is filled.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/library_binder.h"
#include "probe_functions.h"

namespace vellumo::gtk {
namespace {

// Counts the opens and remembers the thread of the last; slow enough that threads
// asking at about the same time all ask while the load is on.
std::atomic<int> opens;
std::atomic<std::thread::id> opened_on;

LibraryAccess CountingAccess() {
    return {
        +[](const char* file, std::string& error) -> void* {
            ++opens;
            opened_on = std::this_thread::get_id();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return DlopenAccess().open(file, error);
        },
        DlopenAccess().find,
    };
}

// What was published, and how often; and how often, and where, the load told its end.
std::vector<void*> published;
std::atomic<int> publishes;
std::atomic<int> ends;
std::atomic<std::thread::id> ended_on;

void Record(std::span<void* const> found) {
    published.assign(found.begin(), found.end());
    ++publishes;
}
void CountEnd() {
    ended_on = std::this_thread::get_id();
    ++ends;
}

constexpr std::array<const char*, 2> kNames{"probe_answer", "probe_half"};

int Answer() {
    return reinterpret_cast<int (*)()>(published.at(0))();
}
double Half(double x) {
    return reinterpret_cast<double (*)(double)>(published.at(1))(x);
}

class LibraryBinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        opens = 0;
        opened_on = std::thread::id();
        published.clear();
        publishes = 0;
        ends = 0;
        ended_on = std::thread::id();
    }
};

TEST_F(LibraryBinderTest, WaitLoadsOnTheCallingThreadAndPublishesEveryFunction) {
    LibraryBinder binder(PROBE_LIBRARY, kNames, Record, CountingAccess(), CountEnd);
    EXPECT_FALSE(binder.Ended());
    const LibraryLoad& load = binder.Wait();
    ASSERT_TRUE(load.loaded()) << load.error;
    EXPECT_TRUE(binder.Ended());
    EXPECT_EQ(opened_on.load(), std::this_thread::get_id());
    EXPECT_EQ(ended_on.load(), std::this_thread::get_id());
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(Answer(), 42);
    EXPECT_EQ(Half(-5.0), -2.5);
    // Later waits load nothing, publish nothing and tell no end again.
    EXPECT_TRUE(binder.Wait().loaded());
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(publishes, 1);
    EXPECT_EQ(ends, 1);
}

TEST_F(LibraryBinderTest, StartLoadsOnAThreadOfItsOwnOnce) {
    LibraryBinder binder(PROBE_LIBRARY, kNames, Record, CountingAccess(), CountEnd);
    binder.Start();
    binder.Start();
    // Not waited for: a Wait now could make the load itself before the thread began.
    for (int i = 0; i < 500 && !binder.Ended(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(binder.Ended());
    EXPECT_EQ(opens, 1);
    EXPECT_NE(opened_on.load(), std::this_thread::get_id());
    EXPECT_EQ(ended_on.load(), opened_on.load());
    ASSERT_TRUE(binder.Wait().loaded());
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(Answer(), 42);
}

TEST_F(LibraryBinderTest, ThreadsWaitingAtOnceAllSeeOneLoad) {
    LibraryBinder binder(PROBE_LIBRARY, kNames, Record, CountingAccess(), CountEnd);
    constexpr int kWaiters = 2;
    std::latch ready(kWaiters + 1);
    std::array<bool, kWaiters> loaded{};
    std::array<int, kWaiters> published_then{};
    std::vector<std::jthread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&, i] {
            ready.arrive_and_wait();
            loaded[i] = binder.Wait().loaded();
            published_then[i] = publishes; // read after its own wait, not after the join
        });
    }
    ready.arrive_and_wait();
    binder.Start();  // a third party, while both wait
    waiters.clear(); // joins
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(publishes, 1);
    EXPECT_EQ(ends, 1);
    for (int i = 0; i < kWaiters; ++i) {
        EXPECT_TRUE(loaded[i]) << "waiter " << i;
        EXPECT_EQ(published_then[i], 1) << "waiter " << i;
    }
    EXPECT_EQ(Half(3.0), 1.5);
}

TEST_F(LibraryBinderTest, AMissingLibraryIsNamedAndPublishesNothing) {
    const std::string missing = "libvellumo-no-such-library.so.0";
    LibraryBinder binder(missing, kNames, Record, CountingAccess(), CountEnd);
    const LibraryLoad& load = binder.Wait();
    ASSERT_FALSE(load.loaded());
    EXPECT_EQ(load.error.rfind("Could not load " + missing + ": ", 0), 0u) << load.error;
    EXPECT_NE(load.error.find("cannot open shared object file"), std::string::npos) << load.error;
    EXPECT_EQ(load.error.back(), '.');
    EXPECT_EQ(load.error.find('\n'), std::string::npos);
    EXPECT_EQ(publishes, 0);
    // The end is told all the same, once; the load is not tried again.
    EXPECT_TRUE(binder.Ended());
    EXPECT_EQ(binder.Wait().error, load.error);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(ends, 1);
}

TEST_F(LibraryBinderTest, AMissingFunctionIsNamedAndPublishesNothing) {
    const std::array<const char*, 3> names{"probe_answer", "probe_not_there", "probe_half"};
    LibraryBinder binder(PROBE_LIBRARY, names, Record, DlopenAccess(), CountEnd);
    const LibraryLoad& load = binder.Wait();
    ASSERT_FALSE(load.loaded());
    EXPECT_EQ(load.error, std::string("Could not load ") + PROBE_LIBRARY +
                              ": it has no function probe_not_there.");
    EXPECT_EQ(publishes, 0);
    EXPECT_EQ(ends, 1);
}

// The generated table: filled by a load, each call goes to its own function with its
// arguments and result as declared. In a process of its own, as the table is the
// program's.
TEST(FunctionTable, TheLoadMakesEveryCallGoToItsFunction) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LibraryBinder binder(PROBE_LIBRARY, probe::kFunctionNames, probe::Publish);
            const bool loaded = binder.Wait().loaded();
            const char* text = "page";
            std::exit(loaded && probe_answer() == 42 && probe_half(-3.0) == -1.5 &&
                              probe_echo(text) == text
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vellumo::gtk

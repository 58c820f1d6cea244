// The loader behind the engine's stubs, on a small library of the tests' own: one load
// however many threads ask, every slot or none, and a failure told in a sentence.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/library_binder.h"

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

void* const kUnfilled = reinterpret_cast<void*>(0x5107);

struct Table {
    std::array<const char*, 2> names{"probe_answer", "probe_half"};
    std::array<void*, 2> slots{kUnfilled, kUnfilled};

    int Answer() const { return reinterpret_cast<int (*)()>(slots[0])(); }
    double Half(double x) const { return reinterpret_cast<double (*)(double)>(slots[1])(x); }
};

class LibraryBinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        opens = 0;
        opened_on = std::thread::id();
    }
    Table table;
};

TEST_F(LibraryBinderTest, WaitLoadsOnTheCallingThreadAndFillsEverySlot) {
    LibraryBinder binder(PROBE_LIBRARY, table.names, table.slots, CountingAccess());
    const LibraryLoad& load = binder.Wait();
    ASSERT_TRUE(load.loaded()) << load.error;
    EXPECT_EQ(opened_on.load(), std::this_thread::get_id());
    EXPECT_EQ(table.Answer(), 42);
    EXPECT_EQ(table.Half(-5.0), -2.5);
    // Later waits load nothing and leave the table alone.
    table.slots[0] = kUnfilled;
    EXPECT_TRUE(binder.Wait().loaded());
    EXPECT_EQ(table.slots[0], kUnfilled);
    EXPECT_EQ(opens, 1);
}

TEST_F(LibraryBinderTest, StartLoadsOnAThreadOfItsOwnOnce) {
    LibraryBinder binder(PROBE_LIBRARY, table.names, table.slots, CountingAccess());
    binder.Start();
    binder.Start();
    // Not waited for: a Wait now could make the load itself before the thread began.
    for (int i = 0; i < 500 && opens == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(opens, 1);
    EXPECT_NE(opened_on.load(), std::this_thread::get_id());
    ASSERT_TRUE(binder.Wait().loaded());
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(table.Answer(), 42);
}

TEST_F(LibraryBinderTest, ThreadsWaitingAtOnceAllSeeOneLoad) {
    LibraryBinder binder(PROBE_LIBRARY, table.names, table.slots, CountingAccess());
    constexpr int kWaiters = 2;
    std::latch ready(kWaiters + 1);
    std::array<bool, kWaiters> loaded{};
    std::array<void*, kWaiters> seen{};
    std::vector<std::jthread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&, i] {
            ready.arrive_and_wait();
            loaded[i] = binder.Wait().loaded();
            seen[i] = table.slots[1]; // read after its own wait, not after the join
        });
    }
    ready.arrive_and_wait();
    binder.Start();  // a third party, while both wait
    waiters.clear(); // joins
    EXPECT_EQ(opens, 1);
    for (int i = 0; i < kWaiters; ++i) {
        EXPECT_TRUE(loaded[i]) << "waiter " << i;
        EXPECT_NE(seen[i], kUnfilled) << "waiter " << i;
    }
    EXPECT_EQ(table.Half(3.0), 1.5);
}

TEST_F(LibraryBinderTest, AMissingLibraryIsNamedAndFillsNothing) {
    const std::string missing = "libvellumo-no-such-library.so.0";
    LibraryBinder binder(missing, table.names, table.slots, CountingAccess());
    const LibraryLoad& load = binder.Wait();
    ASSERT_FALSE(load.loaded());
    EXPECT_EQ(load.error.rfind("Could not load " + missing + ": ", 0), 0u) << load.error;
    EXPECT_NE(load.error.find("cannot open shared object file"), std::string::npos) << load.error;
    EXPECT_EQ(load.error.back(), '.');
    EXPECT_EQ(load.error.find('\n'), std::string::npos);
    EXPECT_EQ(table.slots, (std::array<void*, 2>{kUnfilled, kUnfilled}));
    // Told once; not tried again.
    EXPECT_EQ(binder.Wait().error, load.error);
    EXPECT_EQ(opens, 1);
}

TEST_F(LibraryBinderTest, AMissingFunctionIsNamedAndFillsNothing) {
    const std::array<const char*, 3> names{"probe_answer", "probe_not_there", "probe_half"};
    std::array<void*, 3> slots{kUnfilled, kUnfilled, kUnfilled};
    LibraryBinder binder(PROBE_LIBRARY, names, slots);
    const LibraryLoad& load = binder.Wait();
    ASSERT_FALSE(load.loaded());
    EXPECT_EQ(load.error, std::string("Could not load ") + PROBE_LIBRARY +
                              ": it has no function probe_not_there.");
    EXPECT_EQ(slots, (std::array<void*, 3>{kUnfilled, kUnfilled, kUnfilled}));
}

} // namespace
} // namespace vellumo::gtk

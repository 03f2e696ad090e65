// The threads that work off the main thread: the background pool follows the cores the
// process may use, a long task holds one worker and not the tasks behind it, and the bound of
// a hand-over between threads holds a producer back until the consumer gives room.

#include "kit/foundation/HandOverBound.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UsableCores.h"
#include "support/ChildProcess.h"
#include "support/Fixture.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

class WorkerThreadsTest : public zun::test::Fixture { };

std::size_t threadsOfThisProcess()
{
    std::error_code error;
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

// Run by the program itself, started by the test below on the cores it chose: the number of
// threads the background queue starts, as the exit status.
TEST(BackgroundWorkersOnCores, CountedInAFreshProgram)
{
    if (!std::getenv("ZUN_COUNT_BACKGROUND_WORKERS"))
        GTEST_SKIP() << "run by WorkerThreadsTest.TheBackgroundPoolFollowsTheCoresTheProcessMayUse";
    std::size_t before = threadsOfThisProcess();
    std::promise<void> ran;
    kit::BackgroundQueue::async([&ran] { ran.set_value(); });
    ran.get_future().wait();
    std::_Exit(static_cast<int>(threadsOfThisProcess() - before));
}

TEST_F(WorkerThreadsTest, TheBackgroundPoolFollowsTheCoresTheProcessMayUse)
{
    cpu_set_t own;
    ASSERT_EQ(::sched_getaffinity(0, sizeof own, &own), 0);
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &own))
            cores.push_back(cpu);
    EXPECT_EQ(kit::usableCores(), cores.size());

    // One core still gets two workers, so that one long task does not hold all the others.
    struct Case {
        std::size_t cores;
        int workers;
    };
    for (auto [given, workers] : { Case { 1, 2 }, Case { 3, 3 } }) {
        if (given > cores.size())
            continue;
        SCOPED_TRACE(given);
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        for (std::size_t i = 0; i < given; ++i)
            CPU_SET(cores[i], &narrowed);
        // The program started now inherits this thread's cores.
        ASSERT_EQ(::sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
        zun::test::ChildProcess program(
            { "/proc/self/exe", "--gtest_filter=BackgroundWorkersOnCores.CountedInAFreshProgram" },
            { "ZUN_COUNT_BACKGROUND_WORKERS=1" });
        ASSERT_EQ(::sched_setaffinity(0, sizeof own, &own), 0);
        EXPECT_EQ(program.exitStatus(60), workers);
    }
}

TEST_F(WorkerThreadsTest, ALongTaskHoldsOneWorkerAndNotTheTasksQueuedBehindIt)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> longTaskRunning = false;
    kit::BackgroundQueue::async([released, &longTaskRunning] {
        longTaskRunning = true;
        released.wait();
    });
    ASSERT_TRUE(runUntil([&] { return longTaskRunning.load(); }));
    auto done = std::make_shared<std::atomic<int>>(0);
    constexpr int kTasks = 16;
    for (int i = 0; i < kTasks; ++i)
        kit::BackgroundQueue::async([done] { ++*done; });
    bool allRan = runUntil([&] { return done->load() == kTasks; });
    EXPECT_FALSE(kit::BackgroundQueue::isIdle()) << "the long task still runs";
    release.set_value();
    EXPECT_TRUE(allRan) << done->load() << " of " << kTasks << " ran while one task was long";
    EXPECT_TRUE(runUntil([] { return kit::BackgroundQueue::isIdle(); }));
}

TEST_F(WorkerThreadsTest, AFullBoundHoldsTheProducerUntilAReceiptGoes)
{
    struct Case {
        std::string name;
        std::size_t maxItems;
        std::size_t maxBytes;
        std::vector<std::size_t> items; // the bytes of each item handed on, in order
        std::size_t fullAfter; // how many of them fill the bound
    };
    const std::vector<Case> cases = {
        { "by number", 3, 1000, { 1, 1, 1, 1 }, 3 },
        { "by bytes", 100, 1000, { 400, 400, 400, 1 }, 3 },
        { "one item past the bytes", 100, 1000, { 5000, 1 }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bound = kit::HandOverBound::create(c.maxItems, c.maxBytes);
        std::atomic<int> roomCalls = 0;
        int owner = 0;
        bound->setRoomHandler(&owner, [&roomCalls] { ++roomCalls; });
        std::vector<kit::HandOverBound::Receipt> receipts;
        for (std::size_t i = 0; i < c.fullAfter; ++i) {
            ASSERT_TRUE(bound->hasRoom()) << "before item " << i;
            receipts.push_back(bound->hold(c.items[i]));
        }
        EXPECT_FALSE(bound->hasRoom());

        // A producer thread that may block waits; the consumer lets go of the oldest item
        // on another thread, and the producer goes on.
        std::atomic<bool> stop = false;
        auto producer = std::async(std::launch::async, [&] { return bound->waitForRoom(stop); });
        EXPECT_EQ(producer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        auto oldest = std::move(receipts.front());
        receipts.erase(receipts.begin());
        std::thread([oldest = std::move(oldest)]() mutable { oldest.reset(); }).join();
        EXPECT_TRUE(producer.get());
        EXPECT_EQ(roomCalls.load(), 1);
        EXPECT_EQ(bound->heldItems(), c.fullAfter - 1);

        // A copy of a receipt keeps its item counted; a removed handler is not called.
        receipts.push_back(bound->hold(c.items[c.fullAfter]));
        auto copy = receipts.back();
        bound->removeRoomHandler(&owner);
        receipts.clear();
        EXPECT_EQ(bound->heldItems(), 1u);
        copy.reset();
        EXPECT_EQ(bound->heldItems(), 0u);
        EXPECT_EQ(bound->heldBytes(), 0u);
        EXPECT_EQ(roomCalls.load(), 1);

        // A waiting producer that is told to stop gives up without room.
        for (std::size_t i = 0; i < c.fullAfter; ++i)
            receipts.push_back(bound->hold(c.items[i]));
        auto stopped = std::async(std::launch::async, [&] { return bound->waitForRoom(stop); });
        stop = true;
        bound->wake();
        EXPECT_FALSE(stopped.get());
    }
}

// A consumer that cannot take more for a while shuts the bound, whatever it holds: the
// producer waits until the last copy of the shut goes, and is told of room only when the
// items held leave room too.
TEST_F(WorkerThreadsTest, AShutBoundHoldsTheProducerUntilItOpens)
{
    struct Case {
        std::string name;
        std::size_t heldItems; // items held while shut (the bound takes 3)
        std::size_t itemsLetGoAfterOpening; // how many of them go after the shut
    };
    const std::vector<Case> cases = {
        { "empty", 0, 0 },
        { "with room", 2, 0 },
        { "full when it opens", 3, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bound = kit::HandOverBound::create(3, 1000);
        std::atomic<int> roomCalls = 0;
        int owner = 0;
        bound->setRoomHandler(&owner, [&roomCalls] { ++roomCalls; });
        std::vector<kit::HandOverBound::Receipt> receipts;
        for (std::size_t i = 0; i < c.heldItems; ++i)
            receipts.push_back(bound->hold(1));
        auto shut = bound->shut();
        auto copy = shut;
        EXPECT_FALSE(bound->hasRoom());

        std::atomic<bool> stop = false;
        auto producer = std::async(std::launch::async, [&] { return bound->waitForRoom(stop); });
        shut.reset();
        EXPECT_FALSE(bound->hasRoom());
        EXPECT_EQ(producer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        std::thread([copy = std::move(copy)]() mutable { copy.reset(); }).join();
        for (std::size_t i = 0; i < c.itemsLetGoAfterOpening; ++i) {
            EXPECT_EQ(roomCalls.load(), 0);
            receipts.erase(receipts.begin());
        }
        EXPECT_TRUE(producer.get());
        EXPECT_TRUE(bound->hasRoom());
        EXPECT_EQ(roomCalls.load(), 1);
        EXPECT_EQ(bound->heldItems(), c.heldItems - c.itemsLetGoAfterOpening);
        bound->removeRoomHandler(&owner);
    }
}

}

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Observable.h"
#include "support/Fixture.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace kit;

namespace {

class RunLoopTest : public zun::test::Fixture { };

TEST_F(RunLoopTest, ManualClockFiresTimersInDueOrderWithTheirDueTime)
{
    std::vector<std::pair<std::string, double>> fired;
    auto& loop = RunLoop::main();
    double start = clock().uptime();
    loop.schedule(2.0, [&] { fired.emplace_back("b", clock().uptime() - start); });
    loop.schedule(1.0, [&] {
        fired.emplace_back("a", clock().uptime() - start);
        // A timer scheduled while firing falls due relative to the firing time.
        loop.schedule(0.5, [&] { fired.emplace_back("a2", clock().uptime() - start); });
    });
    auto cancelled = loop.schedule(1.2, [&] { fired.emplace_back("x", 0); });
    loop.cancelTimer(cancelled);

    advance(0.9);
    EXPECT_TRUE(fired.empty());
    advance(1.5);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], std::make_pair(std::string("a"), 1.0));
    EXPECT_EQ(fired[1], std::make_pair(std::string("a2"), 1.5));
    EXPECT_EQ(fired[2], std::make_pair(std::string("b"), 2.0));
    EXPECT_DOUBLE_EQ(clock().uptime() - start, 2.4);
}

TEST_F(RunLoopTest, RepeatingTimerStopsWhenInvalidatedFromItsOwnFire)
{
    int count = 0;
    auto timer = Timer::scheduled(1.0, true, [&](Timer& t) {
        if (++count == 3)
            t.invalidate();
    });
    advance(10);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(timer->isValid());

    int dropped = 0;
    auto other = Timer::scheduled(1.0, true, [&](Timer&) { ++dropped; });
    other.reset();
    advance(5);
    EXPECT_EQ(dropped, 0);
}

TEST_F(RunLoopTest, DelayedPerformsCancelByTargetOperationAndArgument)
{
    int target = 0;
    std::vector<std::string> ran;
    auto& loop = RunLoop::main();
    loop.performAfter(&target, "hide", "a", 1, [&] { ran.push_back("hide a"); });
    loop.performAfter(&target, "hide", "b", 1, [&] { ran.push_back("hide b"); });
    loop.performAfter(&target, "show", "a", 1, [&] { ran.push_back("show a"); });
    loop.cancelPerforms(&target, std::string("hide"), std::string("a"));
    advance(2);
    EXPECT_EQ(ran, (std::vector<std::string> { "hide b", "show a" }));

    loop.performAfter(&target, "hide", "a", 1, [&] { ran.push_back("late"); });
    loop.cancelPerforms(&target);
    advance(2);
    EXPECT_EQ(ran.size(), 2u);
}

TEST_F(RunLoopTest, PostsFromOtherThreadsRunOnTheMainThreadInOrder)
{
    std::vector<int> seen;
    std::atomic<bool> wrongThread = false;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            MainQueue::async([&, i] {
                if (!RunLoop::main().isMainThread())
                    wrongThread = true;
                seen.push_back(i);
            });
    });
    worker.join();
    ASSERT_TRUE(runUntil([&] { return seen.size() == 100; }));
    EXPECT_FALSE(wrongThread);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
}

TEST_F(RunLoopTest, SerialQueueRunsInOrderOffTheMainThread)
{
    SerialQueue queue("test");
    std::vector<int> order;
    for (int i = 0; i < 10; ++i)
        queue.async([&, i] { order.push_back(i); });
    queue.waitUntilIdle();
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
}

TEST_F(RunLoopTest, NotificationObserversMayRemoveThemselvesAndOthersWhileDelivered)
{
    auto& center = NotificationCenter::defaultCenter();
    int owner1 = 0, owner2 = 0;
    std::vector<std::string> calls;
    ObserverId second = 0;
    center.addObserver(&owner1, "n", [&](const Notification&) {
        calls.push_back("first");
        center.removeObserver(&owner1);
        center.removeObserver(second);
    });
    second = center.addObserver(&owner2, "n", [&](const Notification&) { calls.push_back("second"); });
    center.addObserver(
        &owner2, "n", [&](const Notification& n) { calls.push_back("third " + std::to_string(*n.value<int>("k"))); });
    center.post("n", nullptr, { { "k", 7 } });
    center.post("other");
    center.post("n", nullptr, { { "k", 8 } });
    EXPECT_EQ(calls, (std::vector<std::string> { "first", "third 7", "third 8" }));
}

TEST_F(RunLoopTest, ObservableCallsOnEverySetAndDropsObserversOfGoneOwners)
{
    Observable<bool> flag(false);
    std::vector<std::pair<bool, bool>> changes;
    flag.observe([&](bool o, bool n) { changes.emplace_back(o, n); });
    auto owner = std::make_shared<int>(0);
    int ownerCalls = 0;
    flag.observe(std::weak_ptr<const void>(owner), [&](bool, bool) { ++ownerCalls; });
    flag = true;
    flag = true;
    owner.reset();
    flag = false;
    EXPECT_EQ(changes, (std::vector<std::pair<bool, bool>> { { false, true }, { true, true }, { true, false } }));
    EXPECT_EQ(ownerCalls, 2);
    EXPECT_EQ(flag.observerCount(), 1u);
}

}

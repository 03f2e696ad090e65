#include "kit/foundation/RunLoop.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Observable.h"
#include "support/Fixture.h"
#include "support/LoopTurns.h"

#include <atomic>
#include <fcntl.h>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>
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

// A source that waits on the read end of a pipe, as the web engine's GLib context waits on
// its sockets: it counts how often the loop prepared and dispatched it and keeps what it
// received.
class PipeSource {
public:
    PipeSource()
    {
        EXPECT_EQ(::pipe2(m_ends, O_CLOEXEC | O_NONBLOCK), 0);
        EXPECT_EQ(::pipe2(m_spare, O_CLOEXEC | O_NONBLOCK), 0);
        m_id = RunLoop::main().addSource({
            [this](std::vector<pollfd>& fds) {
                ++prepares;
                fds.push_back({ m_ends[0], POLLIN, 0 });
                // A second descriptor on every other sleep, as a context whose sockets
                // come and go.
                if (varySet && prepares % 2 == 0)
                    fds.push_back({ m_spare[0], POLLIN, 0 });
                if (prepares == 1)
                    m_firstPrepare.set_value();
                return bound;
            },
            [this] {
                ++dispatches;
                char buffer[64];
                ssize_t got = 0;
                bool ran = false;
                while ((got = ::read(m_ends[0], buffer, sizeof buffer)) > 0) {
                    received.append(buffer, static_cast<std::size_t>(got));
                    ran = true;
                }
                m_receivedCount = received.size();
                m_receivedCount.notify_all();
                return ran;
            },
        });
    }
    ~PipeSource()
    {
        RunLoop::main().removeSource(m_id);
        for (int fd : { m_ends[0], m_ends[1], m_spare[0], m_spare[1] })
            ::close(fd);
    }
    PipeSource(const PipeSource&) = delete;
    PipeSource& operator=(const PipeSource&) = delete;

    // Writes from another thread once the loop has prepared the source the first time,
    // that is while it goes to sleep on it or sleeps.
    std::thread writeWhileAsleep(std::string text)
    {
        return std::thread([this, text = std::move(text), prepared = m_firstPrepare.get_future()]() mutable {
            prepared.wait();
            (void)!::write(m_ends[1], text.data(), text.size());
        });
    }

    // Writes one byte at a time from another thread, each once the loop has read the one
    // before, so that every byte needs a wake-up of its own.
    std::thread writeOneByOne(std::size_t count)
    {
        return std::thread([this, count] {
            for (std::size_t i = 0; i < count; ++i) {
                for (auto seen = m_receivedCount.load(); seen < i; seen = m_receivedCount.load())
                    m_receivedCount.wait(seen);
                (void)!::write(m_ends[1], "x", 1);
            }
        });
    }

    double bound = std::numeric_limits<double>::infinity();
    bool varySet = false;
    int prepares = 0;
    int dispatches = 0;
    std::string received;

private:
    int m_ends[2] = { -1, -1 };
    int m_spare[2] = { -1, -1 };
    std::atomic<std::size_t> m_receivedCount = 0;
    std::uint64_t m_id = 0;
    std::promise<void> m_firstPrepare;
};

int loopTurnsOver(double seconds)
{
    return zun::test::turnsOver(seconds, [](double wait) { RunLoop::main().runOnce(wait); });
}

TEST_F(RunLoopTest, ASourceSleepsUntilItsDescriptorIsReadyAndThenRuns)
{
    auto& loop = RunLoop::main();
    PipeSource source;
    // Nothing but the descriptor can end this sleep; a loop that does not watch it hangs
    // here until the watchdog ends the test.
    auto writer = source.writeWhileAsleep("ping");
    while (source.received.empty())
        loop.runOnce(std::numeric_limits<double>::infinity());
    writer.join();
    EXPECT_EQ(source.received, "ping");

    // With nothing to read the loop sleeps its whole span in one turn or two, where a loop
    // that asks its sources at intervals wakes many times.
    int dispatchesBefore = source.dispatches;
    EXPECT_LE(loopTurnsOver(0.5), 3);
    EXPECT_LE(source.dispatches - dispatchesBefore, 3);
    EXPECT_EQ(source.received, "ping");
}

TEST_F(RunLoopTest, EveryReadyDescriptorWakesTheLoopWhetherTheSetChangesOrNot)
{
    // A wake-up lost between the watch and the sleep hangs this loop until the watchdog.
    constexpr std::size_t kBytes = 300;
    for (bool varySet : { false, true }) {
        SCOPED_TRACE(varySet);
        PipeSource source;
        source.varySet = varySet;
        auto writer = source.writeOneByOne(kBytes);
        while (source.received.size() < kBytes)
            RunLoop::main().runOnce(std::numeric_limits<double>::infinity());
        writer.join();
        EXPECT_EQ(source.received, std::string(kBytes, 'x'));
    }
}

TEST_F(RunLoopTest, ASourcesOwnBoundEndsTheSleep)
{
    // A source with work ready now, and one whose timer falls due soon: each ends a sleep
    // that nothing else would end.
    for (double bound : { 0.0, 0.05 }) {
        SCOPED_TRACE(bound);
        PipeSource source;
        source.bound = bound;
        RunLoop::main().runOnce(std::numeric_limits<double>::infinity());
        EXPECT_EQ(source.dispatches, 1);
    }
}

}

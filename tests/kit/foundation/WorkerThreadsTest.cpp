// The threads that work off the main thread: the bound of a hand-over between threads holds
// a producer back until the consumer gives room.

#include "kit/foundation/HandOverBound.h"
#include "support/Fixture.h"

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

class WorkerThreadsTest : public zun::test::Fixture { };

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

}

#include "kit/foundation/FirstFrameGate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

using namespace kit;

namespace {

double secondsOf(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The waits that do not wait: nothing announced, the drawing thread itself, and a frame
// that never comes, which holds a waiter only as long as its limit.
TEST(FirstFrameGateTest, WaitsOnlyForAnAnnouncedFrameAndOnlyElsewhere)
{
    EXPECT_LT(secondsOf([] { FirstFrameGate::waitUntilShown(5); }), 1.0);

    FirstFrameGate::expect();
    EXPECT_LT(secondsOf([] { FirstFrameGate::waitUntilShown(5); }), 1.0);
    double waited
        = std::async(std::launch::async, [] { return secondsOf([] { FirstFrameGate::waitUntilShown(0.2); }); }).get();
    EXPECT_GE(waited, 0.2);
    EXPECT_LT(waited, 2.0);

    // A waiter goes on as soon as the frame is shown, long before its limit.
    auto waiter = std::async(std::launch::async, [] { return secondsOf([] { FirstFrameGate::waitUntilShown(30); }); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    FirstFrameGate::shown();
    EXPECT_LT(waiter.get(), 10.0);
    EXPECT_LT(secondsOf([] { FirstFrameGate::waitUntilShown(5); }), 1.0);
}

}

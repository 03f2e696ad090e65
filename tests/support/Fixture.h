#pragma once
// The base of most tests: a fresh ZUN_HOME in a temporary directory, settings read anew,
// the manual clock, an empty main run loop and notification centre, and a watchdog that
// turns a hang into a failure.

#include "kit/foundation/Clock.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace zun::test {

class Watchdog;

class Fixture : public ::testing::Test {
protected:
    Fixture();
    ~Fixture() override;
    void SetUp() override;
    void TearDown() override;

    // Runs the main loop until done() holds, for at most the real-time timeout.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 10);
    // Advances the manual clock, firing what falls due.
    void advance(double seconds) { m_clock->advance(seconds); }
    [[nodiscard]] kit::ManualClock& clock() { return *m_clock; }
    [[nodiscard]] const std::filesystem::path& home() const { return m_home; }

    // Tests of real time use the system clock instead.
    bool m_useManualClock = true;
    // The watchdog's limit in seconds (ZUN_TEST_WATCHDOG overrides it); a test that drives
    // a whole program through many screens may need more than the usual.
    double m_watchdogSeconds = 100;

private:
    static void endAppState();
    std::filesystem::path m_home;
    kit::ManualClock* m_clock = nullptr;
    std::unique_ptr<Watchdog> m_watchdog;
};

}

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

// How many times longer than on a quick idle machine a test waits for something before it
// calls the wait failed, and its watchdog before it calls the test hung: ZUN_TEST_PATIENCE,
// 3 when unset (CI may run the sanitised suite on two cores that another build shares). A
// wait that is meant to pass costs nothing more for it; only a failure is reported later.
[[nodiscard]] double patience();

class Fixture : public ::testing::Test {
protected:
    Fixture();
    ~Fixture() override;
    void SetUp() override;
    void TearDown() override;

    // Runs the main loop until done() holds. The timeout only turns a wait that never ends
    // into a failure with a message, so it is stretched by patience(): a slow or loaded
    // machine takes longer to get there, but never fails a wait that a quick one passes.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 10);
    // Runs the main loop for a span of real time, to see that something does not happen
    // meanwhile or to let the other side of a connection act. Not stretched.
    void runFor(double seconds);
    [[nodiscard]] static double patience() { return test::patience(); }
    // Advances the manual clock, firing what falls due.
    void advance(double seconds) { m_clock->advance(seconds); }
    [[nodiscard]] kit::ManualClock& clock() { return *m_clock; }
    [[nodiscard]] const std::filesystem::path& home() const { return m_home; }

    // Tests of real time use the system clock instead.
    bool m_useManualClock = true;
    // The watchdog's limit in seconds on a quick machine, stretched by patience()
    // (ZUN_TEST_WATCHDOG overrides it as it stands); a test that drives a whole program
    // through many screens may need more than the usual.
    double m_watchdogSeconds = 100;

private:
    static void endAppState();
    std::filesystem::path m_home;
    kit::ManualClock* m_clock = nullptr;
    std::unique_ptr<Watchdog> m_watchdog;
};

}

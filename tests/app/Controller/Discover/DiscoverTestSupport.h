#pragma once
// What the discover screen tests share: a position source that the test sets (a fix, a
// failure, or location services switched off) and answers made from a count.

#include "kit/foundation/RunLoop.h"
#include "kit/services/LocationManager.h"
#include "support/ScreenFixture.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun::test {

class FixturePositionSource : public kit::PositionSource {
public:
    bool servicesEnabled() override { return enabled; }
    kit::Result<kit::Coordinate> locate(double) override
    {
        ++asked;
        if (fix)
            return *fix;
        return kit::fail("location", 1, "no position available");
    }
    // Each answer is counted in `heard` on the main thread after the manager's own
    // delivery of it, which the report posts first: a test that waits for the count knows
    // that the manager has acted on the answer (a failure has set its retry going), however
    // late the background thread got round to reporting.
    std::shared_ptr<kit::PositionUpdates> startUpdates(const kit::PositionRequest& request, Report report) override
    {
        auto self = std::static_pointer_cast<FixturePositionSource>(shared_from_this());
        return PositionSource::startUpdates(
            request, [self, report = std::move(report)](kit::Result<kit::Coordinate> answer) {
                report(std::move(answer));
                kit::MainQueue::async([self] { ++self->heard; });
            });
    }
    std::atomic<bool> enabled = true;
    // Set while no answer is under way (before the screen asks, or once `heard` says that
    // every question was answered).
    std::optional<kit::Coordinate> fix;
    std::atomic<int> asked = 0;
    // Main thread only.
    int heard = 0;
};

class DiscoverFixture : public ScreenFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    void layout();
    [[nodiscard]] std::vector<std::string> toastTexts() const;

    std::shared_ptr<FixturePositionSource> position = std::make_shared<FixturePositionSource>();
};

// Players "1" to "count" (from "first" on) named "玩家<n>", 150 m, 270 m, 390 m ... away; the games of a
// player are those given.
std::string playersAnswer(int count, int first = 1, const std::vector<std::string>& games = {});

}

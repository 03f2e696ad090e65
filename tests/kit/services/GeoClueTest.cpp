// The position from GeoClue2 over D-Bus, against a stand-in service on a private bus: a fix
// reaches the delegate with its accuracy, the request's accuracy and distance filter reach
// the service, stopping lets go of the client, and a service that does not answer gives way
// to the setting (or to "no position") within the time limit.

#include "kit/services/GeoClue.h"
#include "GeoClueStandIn.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/services/LocationManager.h"
#include "support/Fixture.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace zun::test {
namespace {

class Recorder : public kit::LocationManagerDelegate {
public:
    void didUpdateLocation(kit::LocationManager&, const kit::Coordinate& location) override
    {
        fixes.push_back(location);
    }
    void didFailWithError(kit::LocationManager&, const kit::Error& error) override { errors.push_back(error); }
    std::vector<kit::Coordinate> fixes;
    std::vector<kit::Error> errors;
};

class GeoClueTest : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        bus = std::make_unique<PrivateBus>(home());
        // A fatal failure in SetUp skips the test body, so a missing dbus-daemon gives one clear
        // message instead of every wait timing out.
        ASSERT_FALSE(bus->address().empty()) << "dbus-daemon did not start (scripts/setup installs it)";
    }
    void TearDown() override
    {
        // The source is process-wide. Left in place, it would send the next test's managers to
        // this test's bus, which is gone once the fixture ends.
        kit::LocationManager::setPositionSource(nullptr);
        kit::Settings::set("location", "");
        Fixture::TearDown();
    }

    void useGeoClue(std::string address, double answerSeconds, std::string desktopId = "com.example.zun")
    {
        kit::LocationManager::setPositionSource(std::make_shared<kit::StandardPositionSource>(
            kit::GeoClueOptions { std::move(address), answerSeconds, std::move(desktopId) }));
    }

    // The defaults ask for the best accuracy and no distance filter. The delegate is set before
    // startUpdatingLocation, so the first answer already finds it.
    std::shared_ptr<kit::LocationManager> start(
        double accuracy = kit::LocationManager::kAccuracyBest, double filter = 0)
    {
        auto manager = kit::LocationManager::create();
        manager->setDesiredAccuracy(accuracy);
        manager->setDistanceFilter(filter);
        manager->setDelegate(recorder);
        manager->startUpdatingLocation();
        return manager;
    }

    // Every wait uses the same limit, well above the answer times used here, so a false result
    // means the condition never held, not that the machine was slow.
    bool waitFor(const std::function<bool()>& done) { return runUntil(done, 10); }

    std::unique_ptr<PrivateBus> bus;
    // The recorder is shared so the manager can hold it as its delegate. The fallback test
    // replaces it before each run, so fixes and errors from earlier runs do not count.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(GeoClueTest, FixesReachTheDelegateWithTheirAccuracyUntilStopLetsGoOfTheClient)
{
    GeoClueStandIn service(bus->address(), GeoClueStandIn::Start::Answer, { 31.2304, 121.4737, 25 });
    ASSERT_TRUE(service.ready());
    // GeoClue2 is asked before the setting.
    kit::Settings::set("location", "1,2");
    useGeoClue(bus->address(), 5);

    // kAccuracyBest must reach the service as level 8, and the filter of 500 as a distance
    // threshold of 500; the seen() checks below read both back.
    auto manager = start(kit::LocationManager::kAccuracyBest, 500);
    ASSERT_TRUE(waitFor([&] { return !recorder->fixes.empty(); }));
    EXPECT_EQ(recorder->fixes[0].latitude, 31.2304);
    EXPECT_EQ(recorder->fixes[0].longitude, 121.4737);
    EXPECT_EQ(recorder->fixes[0].accuracy, 25);
    auto seen = service.seen();
    EXPECT_EQ(seen.desktopId, "com.example.zun");
    EXPECT_EQ(seen.accuracyLevel, 8u);
    EXPECT_EQ(seen.distanceThreshold, 500u);
    EXPECT_EQ(seen.starts, 1);

    // The client follows the device until it is stopped.
    service.move({ 31.25, 121.5, 10 });
    ASSERT_TRUE(waitFor([&] { return recorder->fixes.size() == 2; }));
    EXPECT_EQ(recorder->fixes[1].latitude, 31.25);
    EXPECT_EQ(recorder->fixes[1].accuracy, 10);

    // A fix on its way when updates stop is dropped; the client is stopped and deleted.
    service.move({ 0.5, 0.5, 10 });
    // The stop comes right after move(), so the moved fix may already be on the bus. The wait for
    // the delete and the drain that follows give it time to arrive, and the count staying at 2
    // shows the manager dropped it.
    manager->stopUpdatingLocation();
    ASSERT_TRUE(waitFor([&] { return service.seen().deletes == 1; }));
    EXPECT_EQ(service.seen().stops, 1);
    kit::RunLoop::main().drain();
    EXPECT_EQ(recorder->fixes.size(), 2u) << "nothing comes after the stop";
    EXPECT_TRUE(recorder->errors.empty());
}

TEST_F(GeoClueTest, ASingleAnswerTakesTheFirstFixAndLetsGoOfTheClient)
{
    GeoClueStandIn service(bus->address(), GeoClueStandIn::Start::Answer, { -12.5, 45.25, 30 });
    ASSERT_TRUE(service.ready());
    auto source
        = std::make_shared<kit::StandardPositionSource>(kit::GeoClueOptions { bus->address(), 5, "com.example.zun" });
    // locate answers within the call, with no manager or run loop. It holds either a Coordinate or
    // an error, whose description is printed if the check fails.
    auto fix = source->locate(kit::LocationManager::kAccuracyBest);
    ASSERT_TRUE(fix.has_value()) << fix.error().description();
    EXPECT_EQ(fix->latitude, -12.5);
    EXPECT_EQ(fix->longitude, 45.25);
    EXPECT_EQ(fix->accuracy, 30);
    // deletes reaching 1 shows that the one-shot call did not keep its client after the first fix.
    EXPECT_TRUE(waitFor([&] { return service.seen().deletes == 1; }));
}

TEST_F(GeoClueTest, TheAccuracyAskedForPicksGeoCluesLevelAndTheAppIsKnownByItsBundleIdentifier)
{
    GeoClueStandIn service(bus->address(), GeoClueStandIn::Start::Answer, { 10, 20, 1500 });
    ASSERT_TRUE(service.ready());
    // The empty desktop id must be replaced by the app's bundle identifier, which the loop checks
    // for each case.
    useGeoClue(bus->address(), 5, "");
    struct Case {
        double accuracy;
        double filter;
        kit::GeoClueLevel level;
        unsigned threshold;
    };
    // Each row pairs an accuracy with the level expected and a filter with the threshold expected.
    // A filter of -1 gives 0, 0.5 gives 1 and not 0, and 1e12 is held at 4294967295, the largest
    // unsigned 32-bit value.
    const Case cases[] = {
        { 10, -1, kit::GeoClueLevel::Exact, 0 },
        { 1000, 0.5, kit::GeoClueLevel::Street, 1 },
        { 3000, 100, kit::GeoClueLevel::Neighborhood, 100 },
        { 1e6, 1e12, kit::GeoClueLevel::Country, 4294967295u },
    };
    for (const auto& c : cases) {
        // One recorder serves every case, so each new manager must add at least one fix beyond the
        // count taken here.
        const auto before = recorder->fixes.size();
        auto manager = start(c.accuracy, c.filter);
        ASSERT_TRUE(waitFor([&] { return recorder->fixes.size() > before; })) << c.accuracy;
        EXPECT_EQ(service.seen().accuracyLevel, static_cast<unsigned>(c.level)) << c.accuracy;
        EXPECT_EQ(service.seen().distanceThreshold, c.threshold) << c.filter;
        EXPECT_EQ(service.seen().desktopId, "com.tarlimo.zuno");
        // Each manager is stopped before the next case starts, so only one client runs at a time.
        manager->stopUpdatingLocation();
    }
}

TEST_F(GeoClueTest, AServiceThatDoesNotAnswerGivesWayToTheSettingInTime)
{
    // With one second to answer, every run must end within four seconds (kAnswerSeconds + 3).
    constexpr double kAnswerSeconds = 1;
    struct Case {
        const char* what;
        bool busRuns;
        std::optional<GeoClueStandIn::Start> service;
    };
    // "no bus" points the source at a socket path in home() that nothing listens on. A nullopt
    // service leaves the bus running with no owner of the GeoClue2 name.
    const Case cases[] = {
        { "no bus", false, std::nullopt },
        { "no service on the bus", true, std::nullopt },
        { "the agent refuses", true, GeoClueStandIn::Start::Refuse },
        { "no position in time", true, GeoClueStandIn::Start::Silent },
    };
    for (const auto& c : cases) {
        std::unique_ptr<GeoClueStandIn> service;
        if (c.service) {
            service = std::make_unique<GeoClueStandIn>(bus->address(), *c.service, GeoClueStandIn::Fix {});
            ASSERT_TRUE(service->ready()) << c.what;
        }
        useGeoClue(c.busRuns ? bus->address() : "unix:path=" + (home() / "no-bus").string(), kAnswerSeconds);
        // Each case runs twice. A valid setting must give that exact fix, and an empty setting
        // must give the delegate an error instead.
        for (const char* setting : { "-33.875,151.25", "" }) {
            kit::Settings::set("location", setting);
            // A fresh recorder for each run, so the count of exactly one outcome below covers this
            // run alone.
            recorder = std::make_shared<Recorder>();
            const auto began = std::chrono::steady_clock::now();
            auto manager = start();
            // Exactly one outcome is awaited, a fix or an error. The time taken shows that the
            // source gave up at its own limit, not at waitFor's.
            ASSERT_TRUE(waitFor([&] { return recorder->fixes.size() + recorder->errors.size() == 1; })) << c.what;
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
            EXPECT_LT(took.count(), kAnswerSeconds + 3) << c.what;
            if (*setting) {
                ASSERT_EQ(recorder->fixes.size(), 1u) << c.what;
                EXPECT_EQ(recorder->fixes[0].latitude, -33.875);
                EXPECT_EQ(recorder->fixes[0].longitude, 151.25);
                // A fix from the setting carries a negative accuracy, because the setting says
                // nothing of its precision.
                EXPECT_LT(recorder->fixes[0].accuracy, 0) << "the setting does not say how exact it is";
            } else {
                ASSERT_EQ(recorder->errors.size(), 1u) << c.what;
                EXPECT_EQ(recorder->errors[0].message, "no position available");
            }
            manager->stopUpdatingLocation();
        }
        // A client that was handed out is deleted again, started or not.
        if (service) {
            // clients counts every client handed out and deletes every one deleted. Equal counts
            // mean none was left behind, even under Refuse, where Start failed.
            EXPECT_TRUE(waitFor([&] { return service->seen().deletes == service->seen().clients; })) << c.what;
        }
    }
}

TEST_F(GeoClueTest, AServiceThatComesUpLaterIsAskedAgainAfterAFailure)
{
    useGeoClue(bus->address(), 1);
    auto manager = start();
    ASSERT_TRUE(waitFor([&] { return recorder->errors.size() == 1; }));

    GeoClueStandIn service(bus->address(), GeoClueStandIn::Start::Answer, { 48.5, 2.25, 40 });
    ASSERT_TRUE(service.ready());
    advance(kit::LocationManager::kRetrySeconds);
    ASSERT_TRUE(waitFor([&] { return recorder->fixes.size() == 1; }));
    EXPECT_EQ(recorder->fixes[0].latitude, 48.5);
    // The error count stays at 1: the successful retry reports nothing more.
    EXPECT_EQ(recorder->errors.size(), 1u);
    manager->stopUpdatingLocation();
    EXPECT_TRUE(waitFor([&] { return service.seen().deletes == 1; }));
}

}
}

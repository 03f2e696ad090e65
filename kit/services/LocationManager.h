#pragma once
// The position of the device, in place of the phone's location manager: an accuracy and a
// distance filter, start and stop of updates, a delegate told of a fix or of a failure,
// and the authorisation to use the position while the app is in use. Linux phones and
// desktops know their position through GeoClue2 on the system bus; when it does not
// answer, the setting `location` ("latitude,longitude") stands in, and without either the
// manager reports that no position is available. Tests put a source of their own in place.
//
// Sources work off the main thread, since a D-Bus round trip may take a while; the
// delegate hears each answer on the main thread, and only while updates are running.

#include "kit/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    // The radius in metres around the point within which the device is; negative when the
    // source does not know (the setting).
    double accuracy = -1;
};

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didUpdateLocation(LocationManager& manager, const Coordinate& location) = 0;
    virtual void didFailWithError(LocationManager& manager, const Error& error) = 0;
};

// What a manager asks of its source when updates start.
struct PositionRequest {
    // Metres; negative asks for the best the source can do.
    double desiredAccuracy = -1;
    // Metres the device must move before the next fix; zero or less reports every fix.
    double distanceFilter = 0;
};

// One run of updates of a source, from start to stop.
class PositionUpdates {
public:
    virtual ~PositionUpdates() = default;
    // Ends the updates and lets go of what the source holds for them. Safe from any thread
    // and more than once; it never waits for the source.
    virtual void stop() = 0;
};

// Where positions come from. Sources live in a shared_ptr, since work off the main thread
// keeps them alive while it runs.
class PositionSource : public std::enable_shared_from_this<PositionSource> {
public:
    using Report = std::function<void(Result<Coordinate>)>;

    virtual ~PositionSource() = default;
    // Whether the device offers positions at all (the phone's "location services").
    [[nodiscard]] virtual bool servicesEnabled() = 0;
    // One answer; may take a while, so it runs on the background queue.
    [[nodiscard]] virtual Result<Coordinate> locate(double desiredAccuracy) = 0;
    // Starts updates on the main thread: report hears, on any thread, each fix, or one
    // failure after which no more comes. The stock form asks locate once on the background
    // queue; a source that can follow the device reports every fix until stop.
    [[nodiscard]] virtual std::shared_ptr<PositionUpdates> startUpdates(const PositionRequest& request, Report report);
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
public:
    [[nodiscard]] static std::shared_ptr<LocationManager> create();
    ~LocationManager();

    // The best accuracy the source can give, in metres.
    static constexpr double kAccuracyBest = -1;

    [[nodiscard]] double desiredAccuracy() const { return m_desiredAccuracy; }
    void setDesiredAccuracy(double metres) { m_desiredAccuracy = metres; }
    [[nodiscard]] double distanceFilter() const { return m_distanceFilter; }
    void setDistanceFilter(double metres) { m_distanceFilter = metres; }
    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { m_delegate = std::move(delegate); }

    // Asks for the position; the delegate hears each fix, or the failure, unless updates
    // were stopped before the answer came. After a failure the source is asked again every
    // kRetrySeconds for as long as updates run, so that a later fix still arrives. Stopping
    // lets go of what the source holds (GeoClue2's client).
    void startUpdatingLocation();
    void stopUpdatingLocation();
    [[nodiscard]] bool isUpdating() const { return m_updating; }

    // The desktop has no prompt for this: asking is recorded and always allowed.
    void requestWhenInUseAuthorization() { m_authorizationRequested = true; }
    [[nodiscard]] bool authorizationRequested() const { return m_authorizationRequested; }

    // Whether the current source offers positions.
    [[nodiscard]] static bool locationServicesEnabled();
    // The source every manager asks; none puts the standard one (GeoClue2, then the
    // setting) back.
    static void setPositionSource(std::shared_ptr<PositionSource> source);
    [[nodiscard]] static std::shared_ptr<PositionSource> positionSource();

    static constexpr double kRetrySeconds = 15;

    // The link of the system settings page for location services.
    static constexpr const char* kSettingsURL = "prefs:root=LOCATION_SERVICES";

private:
    LocationManager() = default;
    void ask(std::uint64_t generation);
    void deliver(std::uint64_t generation, const Result<Coordinate>& fix);
    void endUpdates();

    double m_desiredAccuracy = kAccuracyBest;
    double m_distanceFilter = 0;
    std::weak_ptr<LocationManagerDelegate> m_delegate;
    bool m_updating = false;
    bool m_authorizationRequested = false;
    // Moves on with every start and stop, so that an answer for an earlier start is dropped.
    std::uint64_t m_generation = 0;
    std::shared_ptr<PositionUpdates> m_updates;
};

// Where the standard source finds GeoClue2.
struct GeoClueOptions {
    // The D-Bus address of the bus GeoClue2 is on; empty means the system bus.
    std::string busAddress;
    // How long GeoClue2 has, from the start, to give a first fix before the setting
    // stands in. A first fix outdoors may take a while; a service that never answers
    // must not keep the screen waiting longer than this.
    double answerSeconds = 10;
    // The name GeoClue2 and its agent know the app by (its desktop file); empty takes the
    // bundle identifier.
    std::string desktopId;
};

// The standard source: GeoClue2 when it answers, else the setting `location`, else the
// failure "no position available".
class StandardPositionSource : public PositionSource {
public:
    // GeoClue2 on the system bus; tests (ZUN_TEST) never reach the system bus and read the
    // setting alone.
    StandardPositionSource();
    // GeoClue2 as the options say; none reads the setting alone.
    explicit StandardPositionSource(std::optional<GeoClueOptions> geoClue);

    [[nodiscard]] bool servicesEnabled() override { return true; }
    // Waits for the first answer of startUpdates; never call it on the main thread.
    [[nodiscard]] Result<Coordinate> locate(double desiredAccuracy) override;
    [[nodiscard]] std::shared_ptr<PositionUpdates> startUpdates(const PositionRequest& request, Report report) override;
    // The setting alone: "latitude,longitude" in degrees; none when unset or malformed.
    [[nodiscard]] static Result<Coordinate> fromSetting();

private:
    std::optional<GeoClueOptions> m_geoClue;
};

}

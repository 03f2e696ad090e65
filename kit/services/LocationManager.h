#pragma once
// The position of the device, in place of the phone's location manager: an accuracy and a
// distance filter, start and stop of updates, a delegate told of a fix or of a failure,
// and the authorisation to use the position while the app is in use. Linux phones and
// desktops know their position through GeoClue2 on the system bus; when it does not
// answer, the setting `location` ("latitude,longitude") stands in, and without either the
// manager reports that no position is available. Tests put a source of their own in place.
//
// The source is asked on the background queue, since a D-Bus round trip may take a while;
// the delegate hears the answer on the main thread, and only while updates are running.

#include "kit/foundation/Error.h"

#include <cstdint>
#include <memory>

namespace kit {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
};

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didUpdateLocation(LocationManager& manager, const Coordinate& location) = 0;
    virtual void didFailWithError(LocationManager& manager, const Error& error) = 0;
};

// Where positions come from. locate runs on the background queue.
class PositionSource {
public:
    virtual ~PositionSource() = default;
    // Whether the device offers positions at all (the phone's "location services").
    [[nodiscard]] virtual bool servicesEnabled() = 0;
    [[nodiscard]] virtual Result<Coordinate> locate(double desiredAccuracy) = 0;
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
public:
    [[nodiscard]] static std::shared_ptr<LocationManager> create();

    // The best accuracy the source can give, in metres.
    static constexpr double kAccuracyBest = -1;

    [[nodiscard]] double desiredAccuracy() const { return m_desiredAccuracy; }
    void setDesiredAccuracy(double metres) { m_desiredAccuracy = metres; }
    [[nodiscard]] double distanceFilter() const { return m_distanceFilter; }
    void setDistanceFilter(double metres) { m_distanceFilter = metres; }
    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { m_delegate = std::move(delegate); }

    // Asks for the position; the delegate hears the fix or the failure unless updates were
    // stopped before the answer came. After a failure the source is asked again every
    // kRetrySeconds for as long as updates run, so that a later fix still arrives.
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

    double m_desiredAccuracy = kAccuracyBest;
    double m_distanceFilter = 0;
    std::weak_ptr<LocationManagerDelegate> m_delegate;
    bool m_updating = false;
    bool m_authorizationRequested = false;
    // Moves on with every start and stop, so that an answer for an earlier start is dropped.
    std::uint64_t m_generation = 0;
};

// The standard source: GeoClue2 when it answers, else the setting `location`.
class StandardPositionSource : public PositionSource {
public:
    [[nodiscard]] bool servicesEnabled() override { return true; }
    [[nodiscard]] Result<Coordinate> locate(double desiredAccuracy) override;
    // The setting alone: "latitude,longitude" in degrees; none when unset or malformed.
    [[nodiscard]] static Result<Coordinate> fromSetting();
};

}

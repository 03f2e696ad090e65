#pragma once
// The kit's client of GeoClue2, the position service of Linux desktops and phones, spoken
// to over D-Bus through GDBus. A client lives from start to stop: it asks the manager for a
// client object, tells it who asks, how exact the position must be and how far the device
// must move between fixes, starts it and reports every fix the service sends. Stopping
// stops the client object, deletes it and closes the connection, so that the service can
// turn its sources (GPS, WiFi) off again.
//
// All D-Bus work runs on a thread of its own with a GLib main loop, and every call is
// asynchronous with a time limit, so neither the main thread nor a queue ever waits on the
// service. Positions are never logged.

#include "kit/services/LocationManager.h"

#include <cstdint>
#include <memory>

namespace kit {

// GeoClue2's accuracy levels.
enum class GeoClueLevel : std::uint32_t {
    Country = 1,
    City = 4,
    Neighborhood = 5,
    Street = 6,
    Exact = 8,
};

// The level that gives at least the accuracy asked for, in metres (negative: the best).
[[nodiscard]] GeoClueLevel geoClueAccuracyLevel(double desiredAccuracy);
// The client's distance threshold, in whole metres; zero (every fix) for a filter of zero
// or less.
[[nodiscard]] std::uint32_t geoClueDistanceThreshold(double distanceFilter);

// Starts a client. report hears, on the GeoClue2 thread, each fix, or exactly one failure
// when the service does not answer within options.answerSeconds (no bus, no service,
// refused by its agent, no fix in time); after a failure the client is already gone. Once a
// fix came no failure is reported: should the service go away, the fixes just stop.
[[nodiscard]] std::shared_ptr<PositionUpdates> startGeoClue(
    const GeoClueOptions& options, const PositionRequest& request, PositionSource::Report report);

}

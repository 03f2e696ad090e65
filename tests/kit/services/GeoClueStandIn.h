#pragma once
// A private D-Bus bus (dbus-daemon in a temporary folder, with a policy of its own and no
// services to start) and a small GeoClue2 stand-in on it, so that the location tests never
// talk to the machine's system bus. The stand-in hands out client objects, answers Start
// as told and sends LocationUpdated with a Location object, and remembers what the client
// set and called.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace zun::test {

class PrivateBus {
public:
    // Starts the bus; address() is empty when dbus-daemon could not be started.
    explicit PrivateBus(const std::filesystem::path& folder);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    [[nodiscard]] const std::string& address() const { return m_address; }

private:
    pid_t m_pid = -1;
    std::string m_address;
};

class GeoClueStandIn {
public:
    enum class Start {
        Answer, // starts and sends the position at once
        Refuse, // says no, as the agent does for an app it does not allow
        Silent, // starts and never sends a position
    };

    struct Fix {
        double latitude = 0;
        double longitude = 0;
        double accuracy = 0;
    };

    // What the clients of the stand-in did, over all of them.
    struct Seen {
        std::string desktopId;
        unsigned accuracyLevel = 0;
        unsigned distanceThreshold = 0;
        int clients = 0;
        int starts = 0;
        int stops = 0;
        int deletes = 0;
    };

    // Owns the name org.freedesktop.GeoClue2 on the bus; ready() says whether that worked.
    GeoClueStandIn(const std::string& busAddress, Start start, Fix fix);
    ~GeoClueStandIn();
    GeoClueStandIn(const GeoClueStandIn&) = delete;
    GeoClueStandIn& operator=(const GeoClueStandIn&) = delete;

    [[nodiscard]] bool ready() const;
    [[nodiscard]] Seen seen() const;
    // The device moved: every started client hears of the new position.
    void move(Fix fix);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}

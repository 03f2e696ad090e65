#pragma once
// The network reachability monitor, in place of the phone's reachability manager: once
// started it looks at the network interfaces every few seconds and announces each change
// of status with the notification kChangedNotification (user info "status": an int,
// -1 not yet determined, 0 not reachable, 1 mobile network, 2 WiFi). A desktop's network
// counts as the mobile network when NetworkManager (asked over D-Bus, off the main thread)
// names a modem or mobile-broadband connection as the primary one; without NetworkManager
// it never does. Main thread only.

#include "kit/foundation/RunLoop.h"

#include <functional>
#include <string>
#include <string_view>

namespace kit {

class Reachability {
public:
    static constexpr const char* kChangedNotification = "ReachabilityStatusChanged";
    static constexpr const char* kStatusKey = "status";
    enum Status : int { kUnknown = -1, kNotReachable = 0, kViaWWAN = 1, kViaWiFi = 2 };

    // The monitor the HTTP client and the real-time channel share.
    [[nodiscard]] static Reachability& shared();

    // Starts watching; starting a running monitor changes nothing.
    void start();
    void stop();
    [[nodiscard]] bool isRunning() const { return m_timer != 0; }
    [[nodiscard]] int status() const { return m_status; }
    // True only while running and the last look found a network.
    [[nodiscard]] bool isReachable() const { return isRunning() && m_status > kNotReachable; }

    // Replaces how the status is found (tests); the default reads the interfaces.
    void setProbe(std::function<int()> probe);
    // Looks now and announces a change.
    void check();
    // Stops and forgets everything (between tests in one process).
    void reset();

    // The status for what the interfaces show, given NetworkManager's primary connection
    // type (empty when it does not run): a reachable network through a modem ("gsm",
    // "cdma") is the mobile network.
    [[nodiscard]] static int statusWithPrimaryConnection(int interfaceStatus, std::string_view connectionType);

private:
    Reachability() = default;
    void askNetworkManager();
    void apply(int status);

    std::function<int()> m_probe;
    std::string m_primaryConnectionType;
    bool m_asking = false;
    TimerId m_timer = 0;
    int m_status = kUnknown;
};

}

#pragma once
// The app's one real-time channel: a Socket.IO connection to the message server over
// which the signed-in user announces himself, sends chat messages, receives those of
// others and learns that the account was signed in elsewhere. It lives for the whole
// process; everything it learns goes to one weakly held delegate.

#include "Common/SocketManager/SocketIOManagerCallBack.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace kit {
class SharedFactory;
class SocketIOClient;
class SerialQueue;
struct Notification;
}

namespace zun {

class SocketIOManager : public std::enable_shared_from_this<SocketIOManager> {
public:
    // The one channel, made on first use.
    [[nodiscard]] static SocketIOManager& sharedManager();
    [[nodiscard]] static SocketIOManager& sharedInstance() { return sharedManager(); }

    ~SocketIOManager();

    // Connects when not connected and a user is signed in; returns at once.
    void connectSocket();
    // Marks the disconnection as wanted, then sends "logout" and closes the connection.
    void disConnectSocket();
    // Sends a chat message (a ChatWireMessage object) with an acknowledgement; exactly one
    // sent-or-failed report follows within 30 seconds.
    void sendMessage(const nlohmann::json& message);
    // Whether the channel can carry the message: its event, as large as a server may pass
    // it on, fits the largest frame a client takes. A larger one is not sent; it is
    // reported failed at once.
    [[nodiscard]] static bool canCarry(const nlohmann::json& message);
    [[nodiscard]] bool isConnected() const;

    void loginSocketIO();
    void logoutSocketIO();
    void handleTimeOut(const nlohmann::json& message);
    void networkStatusChanged(const kit::Notification& notification);

    [[nodiscard]] std::shared_ptr<SocketIOManagerCallBack> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<SocketIOManagerCallBack>& delegate) { m_delegate = delegate; }

    [[nodiscard]] std::shared_ptr<kit::SocketIOClient> socketIO() const { return m_socketIO; }
    // Replaces the client (tests script one); the manager becomes its delegate.
    void setSocketIO(std::shared_ptr<kit::SocketIOClient> client);

    [[nodiscard]] std::int32_t reConnectCount() const { return m_reConnectCount; }
    [[nodiscard]] bool disconnectForced() const { return m_disconnectForced; }
    // A connect is scheduled and has not started yet.
    [[nodiscard]] bool reconnectPending() const { return m_reconnectPending; }

    // Shows the forced-logout toast. The toolbox's toast does not exist yet, so the text
    // goes through this replaceable handler (by default it is only logged).
    static void setToastHandler(std::function<void(const std::string&)> handler);
    // Ends the session when the account has signed in elsewhere, before the channel posts
    // "LogoutBySystemNotification". The login manager, which owns the session and stands
    // above the channel, sets it; without one the channel only tells and logs.
    static void setForcedLogoutHandler(std::function<void()> handler);

    // Blocks until the work queue has done what was asked of it so far (tests).
    void waitUntilIdle();
    // Drops the shared channel's state between tests in one process: closes the client,
    // clears the delegate, the counter and the flag, installs a fresh client and observes
    // the reachability monitor again.
    void resetForTesting();

private:
    friend class kit::SharedFactory;
    SocketIOManager();
    void setUp();
    void observeReachability();
    // Schedules the next connect unless one is pending; false when the channel gives up
    // (the counted reconnects are spent and nobody is signed in).
    bool scheduleReconnect();
    void socketIODidConnect();
    void didReceiveEvent(const std::string& name, const nlohmann::json& args);
    void onError(const kit::Error& error);
    void socketIODidDisconnect(const std::optional<kit::Error>& error);

    class ClientDelegate;
    friend class ClientDelegate;

    std::shared_ptr<kit::SocketIOClient> m_socketIO;
    std::shared_ptr<ClientDelegate> m_clientDelegate;
    std::unique_ptr<kit::SerialQueue> m_workQueue;
    std::weak_ptr<SocketIOManagerCallBack> m_delegate;
    std::int32_t m_reConnectCount = 0;
    bool m_reconnectPending = false;
    std::int32_t m_loginRefusals = 0;
    // When the current connection came up, and how many connections in a row ended soon
    // after they came up.
    std::optional<double> m_connectedAt;
    std::int32_t m_quickDrops = 0;
    std::uint64_t m_connectionGeneration = 0;
    bool m_disconnectForced = false;
};

}

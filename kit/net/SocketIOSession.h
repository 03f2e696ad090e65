#pragma once
// One connection attempt of the Socket.IO client and the connection it becomes: the
// handshake, the choice of transport (a WebSocket where the server offers one and the
// client prefers it, else long polling), the packets and the heartbeats, all on the
// session's own thread. It ends by reporting an error (the connect failed) or a
// disconnect (an established or forced-closed connection ended), exactly once.

#include "kit/net/EngineIO.h"
#include "kit/net/SocketIOClient.h"
#include "kit/net/SocketIOHttp.h"
#include "kit/net/SocketIOPolling.h"
#include "kit/net/SocketIOShared.h"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kit {

namespace socketio {
class WebSocketTransport;
struct SocketMessage;
}

class SocketIOClient::Session {
public:
    // Made with the shared state's mutex held, hence the settings as arguments.
    Session(std::shared_ptr<Shared> shared, std::string host, int port, double handshakeTimeout, Transport preferred,
        SocketIOTransferBounds bounds);
    // Stops everything and waits for the session's threads.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void start();
    // From any thread.
    void send(socketio::PendingEvent event);
    // From any thread: a goodbye to the server, then the close.
    void close();
    // From any thread: stops everything at once, reporting nothing further.
    void abort();

private:
    void run();
    [[nodiscard]] double secondsLeft() const;
    [[nodiscard]] std::string base() const;
    [[nodiscard]] std::optional<Error> handshake();
    void setTransport(Transport transport);

    void openWebSocket();
    void webSocketOpened();
    void webSocketFailed(const std::string& reason);
    void openPolling();
    void pollingFailed(const std::string& reason);
    // Makes every thread of the session give up its waits and transfers; safe from any thread.
    void wakeThreads();

    void writeRaw(std::string packet);
    // A packet as it goes out by polling.
    [[nodiscard]] std::string pollingPacket(std::string packet) const;
    void sendEvent(const socketio::PendingEvent& event);
    void goodbye();
    void onFrame(const std::string& frame);
    void onPacket(const std::string& packet);
    void onDropped(std::uint64_t bytes);
    [[nodiscard]] bool mayRead();
    void resumeReading();
    void onEnginePacket(std::string_view packet);
    // `bytes`: the packet's length on the wire, its share of what the client reads ahead.
    void onSocketMessage(const socketio::SocketMessage& message, std::size_t bytes);

    void restartHeartbeatWatch();
    void schedulePing();

    void onConnected();
    void reportEvent(std::string name, nlohmann::json args, std::size_t bytes);
    void reportError(Error error);
    void reportAck(long id, nlohmann::json args, std::size_t bytes);
    void serverClosed();
    void finish(std::optional<Error> error);

    std::shared_ptr<Shared> m_shared;
    // The bound of what the client reads ahead, as it was when the session was made.
    std::shared_ptr<HandOverBound> m_received;
    std::string m_host;
    int m_port;
    double m_handshakeTimeout = 10;
    Transport m_preferred = Transport::WebSocket;
    SocketIOTransferBounds m_bounds;

    boost::asio::io_context m_io;
    std::thread m_thread;
    // Stops the handshake's transfer; the polling transport has its own.
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_closing { false };
    std::atomic<bool> m_silent { false };
    std::chrono::steady_clock::time_point m_connectDeadline;
    socketio::CurlRunner m_handshakeRunner;

    // Session state, touched only on the session's thread.
    socketio::Handshake m_handshake;
    std::optional<Transport> m_transport;
    bool m_transportReady = false;
    bool m_connected = false;
    bool m_finishing = false;
    bool m_closeAfterFlush = false;
    // The WebSocket's reading waits for room in the bound of what the client reads ahead.
    bool m_readingHeld = false;
    // 1.x packets written before the WebSocket upgrade is done.
    std::vector<std::string> m_heldPackets;
    boost::asio::steady_timer m_connectTimer { m_io };
    boost::asio::steady_timer m_heartbeatTimer { m_io };
    boost::asio::steady_timer m_pingTimer { m_io };

    std::unique_ptr<socketio::WebSocketTransport> m_webSocket;
    // Made up front so that other threads may stop it at any time.
    socketio::PollingTransport m_polling;
};

}

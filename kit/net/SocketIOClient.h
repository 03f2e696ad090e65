#pragma once
// The Socket.IO client of the real-time channel, in place of the phone's Socket.IO
// library. It speaks the 0.9 protocol (WebSocket preferred, xhr-polling as the fallback)
// and, when a server refuses the 0.9 handshake, the 1.x protocol over Engine.IO v3
// (polling handshake, then the WebSocket upgrade). Network I/O runs on threads of its
// own; every delegate callback and acknowledgement runs on the main thread. The calls
// below are safe from any thread.

#include "kit/foundation/Error.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace kit {

class SocketIOClient;

class SocketIOClientDelegate {
public:
    virtual ~SocketIOClientDelegate() = default;
    virtual void socketIODidConnect(SocketIOClient& /*client*/) { }
    // An event with its name and its list of arguments (a JSON array).
    virtual void didReceiveEvent(
        SocketIOClient& /*client*/, const std::string& /*name*/, const nlohmann::json& /*args*/)
    {
    }
    virtual void onError(SocketIOClient& /*client*/, const Error& /*error*/) { }
    // The connection is gone; the error says why when it was not asked for.
    virtual void socketIODidDisconnect(SocketIOClient& /*client*/, const std::optional<Error>& /*error*/) { }
};

// The largest frame the client takes from a server, on either transport (a WebSocket
// message, or the body of one long poll). The channel carries chat texts, which a server
// has already acknowledged to their sender when it passes them on, so the bound lies far
// above any text a person sends: a text of 3,500,000 ideographs is 10.5 MB as UTF-8 and 21
// MB when a server escapes each as "\uXXXX". A larger frame ends the connection with an
// error that gives its size, instead of filling memory; the app refuses to send a message
// whose frame could pass it, since the partner's client could not take it either.
inline constexpr std::size_t kSocketIOMaxFrameBytes = 32 * 1024 * 1024;

// Error codes of the "socketio" domain.
enum SocketIOErrorCode : int {
    kSocketIOHandshakeFailed = 1, // the server could not be reached or refused both handshakes
    kSocketIOHandshakeTimedOut = 2,
    kSocketIOTransportFailed = 3, // no transport could be opened, or an open one broke
    kSocketIOHeartbeatTimedOut = 4, // the server fell silent
    kSocketIOServerError = 5, // an error packet from the server
};

class SocketIOClient : public std::enable_shared_from_this<SocketIOClient> {
public:
    enum class Transport { WebSocket, Polling };
    enum class Protocol { V09, V1 };
    // The acknowledgement's arguments (a JSON array, empty when the server sent none).
    using Acknowledgement = std::function<void(const nlohmann::json& args)>;

    [[nodiscard]] static std::shared_ptr<SocketIOClient> create();
    virtual ~SocketIOClient();
    SocketIOClient(const SocketIOClient&) = delete;
    SocketIOClient& operator=(const SocketIOClient&) = delete;

    void setDelegate(std::weak_ptr<SocketIOClientDelegate> delegate);
    [[nodiscard]] std::shared_ptr<SocketIOClientDelegate> delegate() const;
    // Seconds the handshake may take before the connect fails (10 by default).
    void setHandshakeTimeout(double seconds);
    // WebSocket unless told otherwise; a server that offers no WebSocket gets polling.
    void setPreferredTransport(Transport transport);

    // Starts connecting; ignored while connecting or connected.
    virtual void connect(const std::string& host, int port);
    // Sends an event with its arguments (a JSON array; empty for none). While connecting
    // the event waits and goes out once connected; while down it is dropped. With an
    // acknowledgement the server's answer is handed to it on the main thread.
    virtual void sendEvent(const std::string& name, const nlohmann::json& args, Acknowledgement acknowledgement = {});
    // Tells the server goodbye and closes; the disconnect report follows on the main
    // thread (none when nothing was connected or connecting).
    virtual void disconnectForced();
    [[nodiscard]] virtual bool isConnected() const;
    [[nodiscard]] virtual bool isConnecting() const;

    // What the current or last connection uses (for diagnostics and tests).
    [[nodiscard]] std::optional<Transport> transport() const;
    [[nodiscard]] std::optional<Protocol> protocol() const;

protected:
    friend class SharedFactory;
    SocketIOClient();

private:
    struct Shared;
    class Session;
    // Shared with the session's threads, which outlive no client but may still post.
    std::shared_ptr<Shared> m_shared;
    // The current or last connection; guarded by the shared state's mutex.
    std::unique_ptr<Session> m_session;
};

}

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

// The largest message the client hands on, on either transport (a WebSocket message, or
// one packet of a long poll's body). The channel carries chat texts, which a server has
// already acknowledged to their sender when it passes them on, so the bound lies far above
// any text a person sends: a text of 3,500,000 ideographs is 10.5 MB as UTF-8 and 21 MB when
// a server escapes each as "\uXXXX". A larger message is read past and dropped with one log
// line that gives its size, keeping no more of it than the bound, and the connection goes
// on with the messages after it; the app refuses to send a message that could pass the
// bound, since the partner's client could not take it either.
inline constexpr std::size_t kSocketIOMaxFrameBytes = 32 * 1024 * 1024;

// What one side may leave unread before the other takes it for one that does not read at
// all: what waits to be written to a server (on either transport) past this drops the
// connection, which ends with "the server does not read what is sent".
inline constexpr std::size_t kSocketIOMaxUnsentBytes = 2 * kSocketIOMaxFrameBytes;

// What the client reads ahead of the app: the events and acknowledgements handed to the
// main thread that it has not finished with yet, in number and in bytes (as they came on
// the wire; two of the largest messages). While either bound is reached the client reads no
// further (the server's messages wait in the network, the transport's heartbeat watch held)
// and goes on once the main thread has taken some, so that a server that sends faster than
// the app stores costs neither unbounded memory nor an unbounded turn of the main loop. An
// event counts until its delegate call returns; work it hands on with a bound of its own
// holds the reading while that bound is full (holdReading).
inline constexpr std::size_t kSocketIOMaxWaitingReports = 64;
inline constexpr std::size_t kSocketIOMaxWaitingBytes = 2 * kSocketIOMaxFrameBytes;

// How long one long-polling request may go on. None of it is a total time: a request that
// carries a large message over a slow link goes on for as long as its bytes keep moving.
struct SocketIOTransferBounds {
    // Seconds without a byte moving either way, while the request goes out or its answer
    // comes in, after which the request fails.
    double silenceSeconds = 30;
    // Bytes a second the request must move on average over each stretch of
    // floorWindowSeconds, so that a server that drips a byte now and then cannot hold it
    // open for ever; the slowest mobile uplinks move several times more.
    double floorBytesPerSecond = 1024;
    double floorWindowSeconds = 60;
};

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
    // The stalls that end a long-polling request (the defaults of SocketIOTransferBounds
    // unless told otherwise); they apply from the next connect.
    void setTransferBounds(SocketIOTransferBounds bounds);
    // What the client reads ahead of the app (kSocketIOMaxWaitingReports and
    // kSocketIOMaxWaitingBytes unless told otherwise); from the next connect.
    void setReadAheadBounds(std::size_t reports, std::size_t bytes);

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

    // Any thread: while the hold lives the client reads no further, as when what it reads
    // ahead has reached its bound, and it goes on once the last hold has gone; for work the
    // events feed that has its own bound (the received files waiting to be kept). It holds
    // the bound of the current read-ahead bounds (setReadAheadBounds).
    [[nodiscard]] std::shared_ptr<void> holdReading() const;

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

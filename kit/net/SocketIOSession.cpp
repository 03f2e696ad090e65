/*
 * Runs one connection of the Socket.IO client on its own thread. First comes a blocking handshake,
 * then an asio loop on m_io that owns the transport, the timers and the session's state. Calls
 * from other threads (send, close, abort, the room handler) set atomics or post work onto m_io.
 * Packets from either transport pass through onFrame or onPacket to the protocol readers and on to
 * onSocketMessage, which reports connects, events, acks and errors through the Shared state.
 * finish ends the session once: it clears the queued events and acks under the shared mutex,
 * reports, and stops the loop.
 */
#include "kit/net/SocketIOSession.h"

#include "kit/foundation/Log.h"
#include "kit/net/SocketIOProtocol.h"
#include "kit/net/SocketIOWebSocket.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <utility>

namespace kit {

namespace asio = boost::asio;
using json = nlohmann::json;
using socketio::socketError;

// The polling handlers feed the same entry points that the WebSocket's do; a poll that closes ends
// the session without an error.
SocketIOClient::Session::Session(std::shared_ptr<Shared> shared, std::string host, int port, double handshakeTimeout,
    Transport preferred, SocketIOTransferBounds bounds)
    : m_shared(std::move(shared))
    , m_received(m_shared->received)
    , m_host(std::move(host))
    , m_port(port)
    , m_handshakeTimeout(handshakeTimeout)
    , m_preferred(preferred)
    , m_bounds(bounds)
    , m_polling(m_io,
          socketio::PollingTransport::Handlers {
              .received = [this](const std::string& packet) { onPacket(packet); },
              .dropped = [this](std::uint64_t bytes) { onDropped(bytes); },
              .unreadable = [] { kit::log("socketio: unreadable frame dropped"); },
              .failed = [this](const std::string& reason) { pollingFailed(reason); },
              .closed = [this] { finish(std::nullopt); },
          },
          m_received)
{
}

SocketIOClient::Session::~Session()
{
    // The room handler is removed first, so that no later callback posts into this session. abort
    // then stops the loop, the thread is joined, and only after that are the polling threads woken
    // and joined.
    m_received->removeRoomHandler(this);
    abort();
    if (m_thread.joinable())
        m_thread.join();
    wakeThreads();
    m_polling.join();
}

void SocketIOClient::Session::start()
{
    // Room in the bound of what the client reads ahead comes as the main thread (or the app's
    // work after it) lets go of what it was handed; reading goes on on the session's thread.
    m_received->setRoomHandler(this, [this] {
        // resumeReading is posted because m_readingHeld and the transports belong to the session
        // thread; polling is woken directly.
        asio::post(m_io, [this] { resumeReading(); });
        m_polling.wakeReading();
    });
    // The thread starts only after the room handler is in place.
    m_thread = std::thread([this] { run(); });
}

void SocketIOClient::Session::send(socketio::PendingEvent event)
{
    asio::post(m_io, [this, event = std::move(event)] { sendEvent(event); });
}

void SocketIOClient::Session::close()
{
    // m_closing is set before the wakeup, so a handshake that is interrupted sees it and ends
    // quietly.
    m_closing.store(true);
    m_handshakeRunner.wakeup();
    asio::post(m_io, [this] { goodbye(); });
}

void SocketIOClient::Session::abort()
{
    // m_silent keeps finish from reporting anything. The posted stop takes effect only once the
    // loop runs it.
    m_silent.store(true);
    m_closing.store(true);
    m_handshakeRunner.wakeup();
    wakeThreads();
    asio::post(m_io, [this] { m_io.stop(); });
}

// ---- the thread ----

void SocketIOClient::Session::run()
{
    // One deadline covers the handshake and opening the transport: a timeout of 10.5 gives 10500
    // ms.
    m_connectDeadline = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(static_cast<long long>(m_handshakeTimeout * 1000));
    auto handshakeError = handshake();
    // A close or abort asked during the handshake ends the session without an error, whatever the
    // handshake returned.
    if (m_closing.load()) {
        finish(std::nullopt);
        return;
    }
    if (handshakeError) {
        finish(handshakeError);
        return;
    }
    m_connectTimer.expires_at(m_connectDeadline);
    // Fires at the deadline unless onConnected came first. A cancel gives an error, and nothing
    // happens.
    m_connectTimer.async_wait([this](const boost::system::error_code& error) {
        if (!error && !m_connected)
            finish(socketError(kSocketIOHandshakeTimedOut, "the connection was not up in time"));
    });
    // A WebSocket is used only when the server offers it and it is preferred; otherwise polling is
    // used, if offered.
    bool useWebSocket = m_handshake.offersWebSocket && m_preferred == Transport::WebSocket;
    if (useWebSocket)
        openWebSocket();
    else if (m_handshake.offersPolling)
        openPolling();
    else
        finish(socketError(kSocketIOTransportFailed, "the server offers no transport that we speak"));
    // Packets that came with the 1.x handshake are read once a transport is chosen.
    auto early = std::move(m_handshake.earlyPackets);
    for (const auto& packet : early)
        asio::post(m_io, [this, packet] { onEnginePacket(packet); });
    // Without the guard, run() would return whenever no work was queued; only finish or abort
    // stops it.
    auto guard = asio::make_work_guard(m_io);
    m_io.run();
}

double SocketIOClient::Session::secondsLeft() const
{
    // Negative once the deadline has passed; handshake clamps the value before using it.
    return std::chrono::duration<double>(m_connectDeadline - std::chrono::steady_clock::now()).count();
}

std::string SocketIOClient::Session::base() const
{
    return "http://" + m_host + ":" + std::to_string(m_port);
}

std::optional<Error> SocketIOClient::Session::handshake()
{
    auto url = [this](Protocol protocol) {
        // A fresh timestamp goes on each request URL, so the 1.x retry does not reuse the first
        // one's.
        return base() + socketio::handshakePath(protocol) + std::to_string(socketio::timestampMillis());
    };
    // The handshake is small: it has a share of the connect's time, whatever moves.
    auto limits = [this] {
        return socketio::TransferLimits {
            .stalls = std::nullopt, .answerWaitSeconds = 0, .deadlineSeconds = std::max(secondsLeft(), 0.001)
        };
    };
    auto answer = m_handshakeRunner.perform(url(Protocol::V09), nullptr, limits(), m_stop);
    if (answer.timedOut())
        return socketError(kSocketIOHandshakeTimedOut, "the handshake timed out");
    // No answer at all, as opposed to an answer with a failing status.
    if (!answer.transferred())
        return socketError(kSocketIOHandshakeFailed, "handshake: " + answer.transferMessage());
    std::expected<socketio::Handshake, Error> read;
    // Any status but 200 on the 0.9 path leads to a 1.x handshake.
    if (answer.status == 200) {
        read = socketio::readHandshake09(answer.body);
    } else {
        // A server that refuses the 0.9 handshake may speak 1.x.
        answer = m_handshakeRunner.perform(url(Protocol::V1), nullptr, limits(), m_stop);
        if (answer.timedOut())
            return socketError(kSocketIOHandshakeTimedOut, "the handshake timed out");
        if (!answer.ok())
            return socketError(kSocketIOHandshakeFailed,
                "handshake refused (" + std::to_string(answer.status) + ", " + answer.transferMessage() + ")");
        read = socketio::readEngineHandshake(answer.body);
    }
    if (!read)
        return read.error();
    m_handshake = std::move(*read);
    return std::nullopt;
}

void SocketIOClient::Session::setTransport(Transport transport)
{
    // The transport and protocol are published under the shared mutex for other threads to read;
    // m_transport is the loop's own copy.
    m_transport = transport;
    std::lock_guard lock(m_shared->mutex);
    m_shared->transport = transport;
    m_shared->protocol = m_handshake.protocol;
}

// ---- transports ----

void SocketIOClient::Session::openWebSocket()
{
    setTransport(Transport::WebSocket);
    m_webSocket = std::make_unique<socketio::WebSocketTransport>(m_io,
        socketio::WebSocketTransport::Handlers {
            .failed = [this](const std::string& reason) { webSocketFailed(reason); },
            .opened = [this] { webSocketOpened(); },
            .received = [this](const std::string& frame) { onFrame(frame); },
            .dropped = [this](std::uint64_t bytes) { onDropped(bytes); },
            .heard = [this] { restartHeartbeatWatch(); },
            .ended =
                [this](std::optional<std::string> reason) {
                    // A WebSocket that ends during finish's own shutdown reports nothing more.
                    if (!m_finishing)
                        finish(reason ? std::optional(socketError(kSocketIOTransportFailed, "websocket: " + *reason))
                                      : std::nullopt);
                },
        });
    m_webSocket->setReadGate([this] { return mayRead(); });
    m_webSocket->open(
        m_host, m_port, socketio::webSocketPath(m_handshake.protocol, m_handshake.sid), m_connectDeadline);
}

void SocketIOClient::Session::webSocketOpened()
{
    // The 1.x WebSocket is not ready until the probe answer arrives (see onEnginePacket); a 0.9
    // one is ready at once.
    if (m_handshake.protocol == Protocol::V1) {
        // The server drops a WebSocket that carries anything but the probe before the
        // upgrade is done.
        m_webSocket->writeFirst(std::string(socketio::kEngineProbe));
    } else {
        m_transportReady = true;
    }
}

void SocketIOClient::Session::webSocketFailed(const std::string& reason)
{
    if (m_finishing)
        return;
    kit::log("socketio: websocket failed (", reason, ")");
    // Falls back to polling only before the connection is up, when the server offers polling and
    // no close was asked.
    if (m_connected || !m_handshake.offersPolling || m_closing.load()) {
        finish(socketError(kSocketIOTransportFailed, "websocket: " + reason));
        return;
    }
    openPolling();
}

void SocketIOClient::Session::openPolling()
{
    // What waited for a WebSocket that never opened goes out by polling.
    std::vector<std::string> waiting;
    // The WebSocket's queued packets go first, then the held ones, so their order is kept. The
    // probe means nothing over polling and is dropped.
    if (m_webSocket)
        for (auto& packet : m_webSocket->takeWaiting())
            if (packet != socketio::kEngineProbe)
                waiting.push_back(pollingPacket(std::move(packet)));
    for (auto& held : m_heldPackets)
        waiting.push_back(pollingPacket(std::move(held)));
    m_heldPackets.clear();
    setTransport(Transport::Polling);
    m_transportReady = true;
    // A server holds a poll until it has something to send, at least until its next
    // heartbeat or our next ping.
    double pollWait = std::max(m_handshake.heartbeatTimeout, 20.0) + 30;
    m_polling.start(base() + socketio::pollingPath(m_handshake.protocol, m_handshake.sid), m_handshake.protocol,
        pollWait, m_bounds, std::move(waiting));
}

void SocketIOClient::Session::pollingFailed(const std::string& reason)
{
    if (m_finishing)
        return;
    // After our goodbye, a poll that fails is taken as the expected close.
    if (m_closeAfterFlush) {
        finish(std::nullopt);
        return;
    }
    finish(socketError(kSocketIOTransportFailed, "polling: " + reason));
}

void SocketIOClient::Session::wakeThreads()
{
    // m_stop is the flag handed to the handshake runner, so setting it also breaks off a handshake
    // in progress.
    m_stop.store(true);
    m_polling.stop();
}

// ---- packets ----

void SocketIOClient::Session::writeRaw(std::string packet)
{
    // On a 1.x WebSocket before the probe answer, packets wait in m_heldPackets. The Pong case or
    // openPolling sends them later.
    if (m_transport == Transport::WebSocket && m_handshake.protocol == Protocol::V1 && !m_transportReady) {
        m_heldPackets.push_back(std::move(packet));
        return;
    }
    if (m_transport == Transport::WebSocket) {
        m_webSocket->write(std::move(packet));
        return;
    }
    m_polling.write(pollingPacket(std::move(packet)));
}

std::string SocketIOClient::Session::pollingPacket(std::string packet) const
{
    // A 0.9 server breaks the characters that straddle the pieces in which a polling
    // request's body arrives; the 1.x servers read the body whole.
    if (m_handshake.protocol == Protocol::V09)
        return socketio::asciiPacket(packet);
    return packet;
}

void SocketIOClient::Session::sendEvent(const socketio::PendingEvent& event)
{
    // Nothing new goes out after finish or once a goodbye is under way.
    if (m_finishing || m_closeAfterFlush)
        return;
    writeRaw(socketio::eventPacket(m_handshake.protocol, event.name, event.args, event.ackId));
}

void SocketIOClient::Session::goodbye()
{
    if (m_finishing)
        return;
    // With no ready transport, or a WebSocket that is not open, there is nothing to say goodbye
    // over, so the session ends at once.
    if (!m_transportReady || (m_transport == Transport::WebSocket && !m_webSocket->isOpen())) {
        finish(std::nullopt);
        return;
    }
    // Set before writing, so that the server's close answer and a failing poll both count as a
    // clean end.
    m_closeAfterFlush = true;
    std::string packet(socketio::goodbyePacket(m_handshake.protocol));
    if (m_transport == Transport::WebSocket) {
        writeRaw(std::move(packet));
        m_webSocket->closeAfterWrites();
    } else {
        m_polling.writeAndClose(std::move(packet));
    }
}

void SocketIOClient::Session::onFrame(const std::string& frame)
{
    if (m_finishing)
        return;
    // Any frame at all counts as a sign of life from the server.
    restartHeartbeatWatch();
    auto packets = socketio::splitReceived(m_handshake.protocol, m_transport.value_or(Transport::WebSocket), frame);
    // If the frame cannot be split, all of it is dropped and the connection goes on.
    if (!packets) {
        kit::log("socketio: unreadable frame dropped");
        return;
    }
    for (const auto& packet : *packets)
        onPacket(packet);
}

void SocketIOClient::Session::onPacket(const std::string& packet)
{
    if (m_finishing)
        return;
    // 1.x packets carry an Engine.IO type first; 0.9 packets go straight to the Socket.IO reader.
    if (m_handshake.protocol == Protocol::V09)
        onSocketMessage(socketio::readPacket09(packet), packet.size());
    else
        onEnginePacket(packet);
}

// Asked by the WebSocket before each read. While the app has all it takes the reading is
// held, and so is the watch for the server's heartbeats, which the server may well be
// sending meanwhile: the silence is ours.
bool SocketIOClient::Session::mayRead()
{
    if (m_received->hasRoom())
        return true;
    if (!m_readingHeld) {
        m_readingHeld = true;
        // The heartbeat watch is stopped, so a silence we cause by not reading does not end the
        // session.
        m_heartbeatTimer.cancel();
        kit::log("socketio: reading waits for the app to take what came");
    }
    return false;
}

void SocketIOClient::Session::resumeReading()
{
    // The room callback may come after finish, when reading was never held, or after the room is
    // gone again; in each case it does nothing.
    if (m_finishing || !m_readingHeld || !m_received->hasRoom())
        return;
    m_readingHeld = false;
    restartHeartbeatWatch();
    if (m_webSocket)
        m_webSocket->resumeReading();
}

// A message past the bound was read over without being kept; the connection goes on, and
// the server, which took the message, is not asked again.
void SocketIOClient::Session::onDropped(std::uint64_t bytes)
{
    if (m_finishing)
        return;
    kit::log("socketio: a message of ", bytes, " bytes, more than the ", kSocketIOMaxFrameBytes,
        " that the client takes, was dropped");
}

void SocketIOClient::Session::onEnginePacket(std::string_view text)
{
    if (m_finishing)
        return;
    auto packet = socketio::readEnginePacket(text);
    switch (packet.type) {
    case socketio::EnginePacket::Type::Close:
        serverClosed();
        return;
    case socketio::EnginePacket::Type::Ping:
        writeRaw(socketio::enginePong(packet.data));
        return;
    case socketio::EnginePacket::Type::Pong:
        // Only the probe answer on a WebSocket that is not yet ready finishes the upgrade: the
        // upgrade packet goes out, then the held packets in order, then the pings start. Any other
        // pong is ignored here.
        if (text == socketio::kEngineProbeAnswer && m_transport == Transport::WebSocket && !m_transportReady) {
            m_transportReady = true;
            writeRaw(std::string(socketio::kEngineUpgrade));
            for (auto& held : m_heldPackets)
                writeRaw(std::move(held));
            m_heldPackets.clear();
            schedulePing();
        }
        return;
    case socketio::EnginePacket::Type::Message:
        // The whole Engine.IO packet's size counts against the read-ahead bound.
        onSocketMessage(socketio::readPacket1(packet.data), text.size());
        return;
    default:
        return; // open, upgrade and noop need nothing
    }
}

void SocketIOClient::Session::onSocketMessage(const socketio::SocketMessage& message, std::size_t bytes)
{
    using Kind = socketio::SocketMessage::Kind;
    switch (message.kind) {
    case Kind::Unreadable:
        kit::log("socketio: ", message.text, " dropped");
        return;
    case Kind::Connected:
        onConnected();
        return;
    case Kind::Heartbeat:
        // A 0.9 heartbeat is answered at once.
        writeRaw(std::string(socketio::kHeartbeat09));
        return;
    case Kind::Closed:
        serverClosed();
        return;
    case Kind::Event:
        reportEvent(message.name, message.args, bytes);
        return;
    case Kind::Ack:
        reportAck(message.ackId, message.args, bytes);
        return;
    case Kind::ServerError:
        reportError(socketError(kSocketIOServerError, "server error: " + message.text));
        return;
    case Kind::Ignored:
        return;
    }
}

// ---- heartbeats ----

// Over a WebSocket the server's heartbeats (0.9) or our pings' answers (1.x) must keep
// coming; a polling request that fails or times out shows a dead server by itself.
void SocketIOClient::Session::restartHeartbeatWatch()
{
    // Does nothing without a heartbeat timeout, over polling, or while reading is held.
    if (m_handshake.heartbeatTimeout <= 0 || m_transport != Transport::WebSocket || m_readingHeld)
        return;
    // expires_after cancels the wait that is pending; its handler gets operation_aborted and does
    // nothing.
    m_heartbeatTimer.expires_after(
        std::chrono::milliseconds(static_cast<long long>(m_handshake.heartbeatTimeout * 1000)));
    m_heartbeatTimer.async_wait([this](const boost::system::error_code& error) {
        if (!error && !m_finishing)
            finish(socketError(kSocketIOHeartbeatTimedOut, "the server fell silent"));
    });
}

void SocketIOClient::Session::schedulePing()
{
    // 1.x only. Each ping arms the next one until the timer is cancelled or the session finishes.
    if (m_handshake.protocol != Protocol::V1 || m_handshake.pingInterval <= 0)
        return;
    m_pingTimer.expires_after(std::chrono::milliseconds(static_cast<long long>(m_handshake.pingInterval * 1000)));
    m_pingTimer.async_wait([this](const boost::system::error_code& error) {
        if (error || m_finishing)
            return;
        writeRaw(std::string(socketio::kEnginePing));
        schedulePing();
    });
}

// ---- reports ----

void SocketIOClient::Session::onConnected()
{
    if (m_connected)
        return;
    m_connected = true;
    m_connectTimer.cancel();
    // Over polling, pings start at connect; over a WebSocket they start at the upgrade instead.
    if (m_handshake.protocol == Protocol::V1 && m_transport == Transport::Polling)
        schedulePing();
    std::vector<socketio::PendingEvent> pending;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->state = Shared::State::Connected;
        // Events queued before the connect are taken under the lock and sent outside it, in their
        // order.
        pending.swap(m_shared->pending);
    }
    for (const auto& event : pending)
        sendEvent(event);
    kit::log("socketio: connected to ", m_host, ":", m_port);
    m_shared->report(
        [](SocketIOClient& client, SocketIOClientDelegate& delegate) { delegate.socketIODidConnect(client); });
}

// An event counts in the bound of what the client reads ahead until its delegate call has
// returned: the call holds the receipt.
void SocketIOClient::Session::reportEvent(std::string name, json args, std::size_t bytes)
{
    m_shared->report(
        [name = std::move(name), args = std::move(args), receipt = m_received->hold(bytes)](SocketIOClient& client,
            SocketIOClientDelegate& delegate) { delegate.didReceiveEvent(client, name, args); });
}

void SocketIOClient::Session::reportError(Error error)
{
    kit::log("socketio: ", error.description());
    m_shared->report([error = std::move(error)](SocketIOClient& client, SocketIOClientDelegate& delegate) {
        delegate.onError(client, error);
    });
}

void SocketIOClient::Session::reportAck(long id, json args, std::size_t bytes)
{
    Acknowledgement acknowledgement;
    {
        std::lock_guard lock(m_shared->mutex);
        // An id with no waiting ack, such as 0 from an unreadable id or one already answered, is
        // dropped and holds no room.
        auto it = m_shared->acks.find(id);
        if (it == m_shared->acks.end())
            return;
        acknowledgement = std::move(it->second);
        m_shared->acks.erase(it);
    }
    m_shared->acknowledge(std::move(acknowledgement), std::move(args), m_received->hold(bytes));
}

// The server's goodbye is the answer to ours while we close; else it ended the connection.
void SocketIOClient::Session::serverClosed()
{
    finish(m_closeAfterFlush
            ? std::nullopt
            : std::optional(socketError(kSocketIOTransportFailed, "the server closed the connection")));
}

// Ends the session once: a connect that never came up reports an error, anything else a
// disconnect.
void SocketIOClient::Session::finish(std::optional<Error> error)
{
    if (m_finishing)
        return;
    // Set first, so every callback that runs during the teardown returns early.
    m_finishing = true;
    m_connectTimer.cancel();
    m_heartbeatTimer.cancel();
    m_pingTimer.cancel();
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->state = Shared::State::Down;
        // Queued events and unanswered acks are dropped; none of them will be sent or
        // acknowledged.
        m_shared->pending.clear();
        m_shared->acks.clear();
    }
    if (!m_silent.load()) {
        // An error before the connect goes to onError. After the connect, or with no error, it is
        // a disconnect carrying the optional error.
        if (!m_connected && error) {
            reportError(*error);
        } else {
            kit::log("socketio: disconnected", error ? " (" + error->description() + ")" : std::string());
            m_shared->report([error](SocketIOClient& client, SocketIOClientDelegate& delegate) {
                delegate.socketIODidDisconnect(client, error);
            });
        }
    }
    // The transports are woken and shut down before the loop stops, so no handler runs after this
    // one.
    wakeThreads();
    if (m_webSocket)
        m_webSocket->shutdown();
    m_io.stop();
}

}

#include "kit/net/SocketIOWebSocket.h"

#include "kit/net/SocketIOClient.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <utility>

namespace kit::socketio {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// What may wait to be written, counting each frame's own keeping as well as its bytes: a
// peer that leaves more than this unread does not read at all (a server that floods
// heartbeats and never reads would otherwise make the answers pile up without end).
constexpr std::size_t kFrameKeepingBytes = 64;
// A message is read in pieces of at most this size, so that one past the bound costs no
// more than a piece to read over.
constexpr std::size_t kReadPieceBytes = 64 * 1024;

std::size_t keepingOf(const std::string& frame)
{
    return frame.size() + kFrameKeepingBytes;
}

}

struct WebSocketTransport::Connection {
    Connection(asio::io_context& io, Handlers given)
        : handlers(std::move(given))
        , stream(io)
    {
    }

    void read()
    {
        stream.async_read_some(
            readBuffer, kReadPieceBytes, [this](const boost::system::error_code& error, std::size_t) {
                if (error) {
                    if (!stopped)
                        handlers.ended(closeSent ? std::nullopt : std::optional(reasonOf(error)));
                    return;
                }
                if (stopped)
                    return;
                takePiece();
                // A whole message tells the session itself; a piece of a long one says that
                // the server still speaks.
                if (stream.is_message_done())
                    endMessage();
                else
                    handlers.heard();
                // A handler may have ended the session, which shuts this connection down.
                if (open && !stopped)
                    readOnUnlessHeld();
            });
    }

    void readOnUnlessHeld()
    {
        if (mayRead && !mayRead()) {
            held = true;
            return;
        }
        read();
    }

    void takePiece()
    {
        std::size_t piece = readBuffer.size();
        messageBytes += piece;
        if (!dropping) {
            // Once a frame has begun, Beast tells how much of it is still to come (a hint
            // of 1 may only stand for "more"): a message that will pass the bound is known
            // as such from its first piece and is not kept at all.
            std::size_t coming = stream.is_message_done() ? 0 : stream.read_size_hint(1);
            std::uint64_t atLeast = messageBytes + (coming > 1 ? coming : 0);
            if (atLeast > kSocketIOMaxFrameBytes) {
                dropping = true;
                std::string().swap(message);
            } else {
                if (message.empty())
                    message.reserve(atLeast);
                message.append(static_cast<const char*>(readBuffer.data().data()), piece);
            }
        }
        readBuffer.consume(piece);
    }

    void endMessage()
    {
        std::string frame = std::exchange(message, {});
        std::uint64_t bytes = std::exchange(messageBytes, 0);
        if (std::exchange(dropping, false))
            handlers.dropped(bytes);
        else
            handlers.received(frame);
    }

    void pump()
    {
        if (writing || !open || stopped)
            return;
        if (queue.empty()) {
            if (closeWhenDrained && !closeSent) {
                closeSent = true;
                stream.async_close(websocket::close_code::normal, [this](const boost::system::error_code&) {
                    if (!stopped)
                        handlers.ended(std::nullopt);
                });
            }
            return;
        }
        writing = true;
        current = std::move(queue.front());
        queue.pop_front();
        waitingBytes -= keepingOf(current);
        stream.async_write(asio::buffer(current), [this](const boost::system::error_code& error, std::size_t) {
            writing = false;
            if (error) {
                if (!stopped)
                    handlers.ended(reasonOf(error));
                return;
            }
            pump();
        });
    }

    void enqueue(std::string frame, bool first)
    {
        if (unread)
            return;
        waitingBytes += keepingOf(frame);
        if (first)
            queue.push_front(std::move(frame));
        else
            queue.push_back(std::move(frame));
        if (waitingBytes > kSocketIOMaxUnsentBytes) {
            // The peer does not read: the connection is dropped, which ends the reading
            // under way with this reason, and nothing more is kept for it.
            unread = true;
            queue.clear();
            waitingBytes = 0;
            boost::system::error_code ignored;
            beast::get_lowest_layer(stream).socket().close(ignored);
            return;
        }
        pump();
    }

    [[nodiscard]] std::string reasonOf(const boost::system::error_code& error) const
    {
        if (unread)
            return "the server does not read what is sent";
        return error.message();
    }

    void fail(const boost::system::error_code& error)
    {
        if (stopped)
            return;
        stopped = true;
        handlers.failed(reasonOf(error));
    }

    Handlers handlers;
    std::function<bool()> mayRead;
    websocket::stream<beast::tcp_stream> stream;
    beast::flat_buffer readBuffer;
    // The message being read, unless it passed the bound; `messageBytes` counts it either
    // way.
    std::string message;
    std::uint64_t messageBytes = 0;
    bool dropping = false;
    std::deque<std::string> queue;
    std::size_t waitingBytes = 0;
    // Set once the queue passed its bound and the connection was dropped for it.
    bool unread = false;
    // The frame being written; the write needs it until it completes.
    std::string current;
    bool open = false;
    bool writing = false;
    bool closeWhenDrained = false;
    bool closeSent = false;
    // The receiver asked to read no further for now.
    bool held = false;
    // Set once the connection failed or was shut down: no handler is called after that.
    bool stopped = false;
};

WebSocketTransport::WebSocketTransport(asio::io_context& io, Handlers handlers)
    : m_connection(std::make_unique<Connection>(io, std::move(handlers)))
{
}

WebSocketTransport::~WebSocketTransport() = default;

void WebSocketTransport::open(
    const std::string& host, int port, const std::string& path, std::chrono::steady_clock::time_point deadline)
{
    auto& connection = *m_connection;
    tcp::resolver resolver(connection.stream.get_executor());
    boost::system::error_code resolveError;
    auto endpoints = resolver.resolve(host, std::to_string(port), resolveError);
    if (resolveError) {
        connection.fail(resolveError);
        return;
    }
    auto& layer = beast::get_lowest_layer(connection.stream);
    layer.expires_at(deadline);
    std::string target = host + ":" + std::to_string(port);
    layer.async_connect(
        endpoints, [&connection, target, path](const boost::system::error_code& error, const tcp::endpoint&) {
            if (error) {
                connection.fail(error);
                return;
            }
            if (connection.stopped)
                return;
            beast::get_lowest_layer(connection.stream).expires_never();
            connection.stream.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            connection.stream.text(true);
            // A message goes out as one frame: the 0.9 servers mishandle a message in
            // fragments.
            connection.stream.auto_fragment(false);
            // No message is refused by its size: one past the bound is read over, not kept.
            connection.stream.read_message_max(0);
            connection.stream.async_handshake(
                target, path, [&connection](const boost::system::error_code& handshakeError) {
                    if (handshakeError) {
                        connection.fail(handshakeError);
                        return;
                    }
                    if (connection.stopped)
                        return;
                    connection.open = true;
                    connection.readOnUnlessHeld();
                    connection.handlers.opened();
                    connection.pump();
                });
        });
}

bool WebSocketTransport::isOpen() const
{
    return m_connection->open;
}

void WebSocketTransport::write(std::string frame)
{
    m_connection->enqueue(std::move(frame), false);
}

void WebSocketTransport::writeFirst(std::string frame)
{
    m_connection->enqueue(std::move(frame), true);
}

std::deque<std::string> WebSocketTransport::takeWaiting()
{
    m_connection->waitingBytes = 0;
    return std::exchange(m_connection->queue, {});
}

void WebSocketTransport::closeAfterWrites()
{
    m_connection->closeWhenDrained = true;
    m_connection->pump();
}

void WebSocketTransport::setReadGate(std::function<bool()> mayRead)
{
    m_connection->mayRead = std::move(mayRead);
}

void WebSocketTransport::resumeReading()
{
    auto& connection = *m_connection;
    if (!connection.held || !connection.open || connection.stopped)
        return;
    connection.held = false;
    connection.readOnUnlessHeld();
}

void WebSocketTransport::shutdown()
{
    auto& connection = *m_connection;
    connection.stopped = true;
    boost::system::error_code ignored;
    beast::get_lowest_layer(connection.stream).socket().close(ignored);
}

}

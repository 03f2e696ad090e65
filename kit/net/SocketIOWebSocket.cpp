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

struct WebSocketTransport::Connection {
    Connection(asio::io_context& io, Handlers given)
        : handlers(std::move(given))
        , stream(io)
    {
    }

    void read()
    {
        stream.async_read(readBuffer, [this](const boost::system::error_code& error, std::size_t) {
            if (error) {
                if (!stopped)
                    handlers.ended(closeSent ? std::nullopt : std::optional(error.message()));
                return;
            }
            std::string frame = beast::buffers_to_string(readBuffer.data());
            readBuffer.consume(readBuffer.size());
            handlers.received(frame);
            // The handler may have ended the session, which shuts this connection down.
            if (open && !stopped)
                read();
        });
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
        stream.async_write(asio::buffer(current), [this](const boost::system::error_code& error, std::size_t) {
            writing = false;
            if (error) {
                if (!stopped)
                    handlers.ended(error.message());
                return;
            }
            pump();
        });
    }

    void fail(const boost::system::error_code& error)
    {
        if (stopped)
            return;
        stopped = true;
        handlers.failed(error.message());
    }

    Handlers handlers;
    websocket::stream<beast::tcp_stream> stream;
    beast::flat_buffer readBuffer;
    std::deque<std::string> queue;
    // The frame being written; the write needs it until it completes.
    std::string current;
    bool open = false;
    bool writing = false;
    bool closeWhenDrained = false;
    bool closeSent = false;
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
            connection.stream.read_message_max(kSocketIOMaxFrameBytes);
            connection.stream.async_handshake(
                target, path, [&connection](const boost::system::error_code& handshakeError) {
                    if (handshakeError) {
                        connection.fail(handshakeError);
                        return;
                    }
                    if (connection.stopped)
                        return;
                    connection.open = true;
                    connection.read();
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
    m_connection->queue.push_back(std::move(frame));
    m_connection->pump();
}

void WebSocketTransport::writeFirst(std::string frame)
{
    m_connection->queue.push_front(std::move(frame));
    m_connection->pump();
}

std::deque<std::string> WebSocketTransport::takeWaiting()
{
    return std::exchange(m_connection->queue, {});
}

void WebSocketTransport::closeAfterWrites()
{
    m_connection->closeWhenDrained = true;
    m_connection->pump();
}

void WebSocketTransport::shutdown()
{
    auto& connection = *m_connection;
    connection.stopped = true;
    boost::system::error_code ignored;
    beast::get_lowest_layer(connection.stream).socket().close(ignored);
}

}

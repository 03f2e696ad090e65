#pragma once
// The Socket.IO client's WebSocket transport, on Boost.Beast: it opens one text
// WebSocket, reads its messages piece by piece, writes queued frames one at a time and
// closes after the last one when asked. A message larger than the bound is read past and
// dropped, keeping no more than a piece of it, and the messages after it are read as
// usual. Every call and every handler runs on the session's thread, the one that runs the
// io_context it was made with.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace boost::asio {
class io_context;
}

namespace kit::socketio {

class WebSocketTransport {
public:
    struct Handlers {
        // The WebSocket could not be opened; nothing further is reported.
        std::function<void(const std::string& reason)> failed;
        std::function<void()> opened;
        std::function<void(const std::string& frame)> received;
        // A message of `bytes` bytes, more than the bound, was read past.
        std::function<void(std::uint64_t bytes)> dropped;
        // A piece of a message that is not whole yet came: the server is alive, however
        // long its message.
        std::function<void()> heard;
        // An open WebSocket ended: without a reason when it closed because we asked,
        // else why it broke.
        std::function<void(std::optional<std::string> reason)> ended;
    };

    WebSocketTransport(boost::asio::io_context& io, Handlers handlers);
    ~WebSocketTransport();
    WebSocketTransport(const WebSocketTransport&) = delete;
    WebSocketTransport& operator=(const WebSocketTransport&) = delete;

    // Connects and upgrades; the TCP connect must be done by `deadline`.
    void open(
        const std::string& host, int port, const std::string& path, std::chrono::steady_clock::time_point deadline);
    [[nodiscard]] bool isOpen() const;

    // Frames wait in order until the WebSocket is open, then go out one at a time. A peer
    // that leaves more than twice the largest frame unread is taken for one that does not
    // read: the connection is dropped and ends (or fails to open) with that reason.
    void write(std::string frame);
    // Puts a frame ahead of all that wait.
    void writeFirst(std::string frame);
    // The frames that still wait, taken out; for a WebSocket that failed to open, so that
    // they can go by another transport.
    [[nodiscard]] std::deque<std::string> takeWaiting();
    // Closes the WebSocket once every waiting frame has gone out.
    void closeAfterWrites();
    // Asked before each read once the WebSocket is open: false holds the reading (the
    // receiver has all it takes) until resumeReading. Without one it reads on.
    void setReadGate(std::function<bool()> mayRead);
    // Reads on after the gate held the reading; nothing when it was not held.
    void resumeReading();
    // Drops the connection at once and reads no more.
    void shutdown();

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

}

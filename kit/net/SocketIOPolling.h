#pragma once
// The Socket.IO client's long-polling transport, on libcurl: one thread keeps a GET
// waiting for the server's next frame, another sends what the session writes, batched
// into one POST body while the previous POST is under way. Each GET's body is read packet
// by packet as it arrives, a packet past the bound read over. Both requests end on a
// stall, never for their length. What arrives and what fails is handed to the session's
// thread through its io_context; each packet counts in the client's bound of what it reads
// ahead until the session has handled it, and while that bound is full the GET is paused.
// What waits to be sent is bounded as a WebSocket's is (kSocketIOMaxUnsentBytes).

#include "kit/foundation/HandOverBound.h"
#include "kit/net/SocketIOClient.h"
#include "kit/net/SocketIOHttp.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace kit::socketio {

class PollingTransport {
public:
    // Each runs on the session's thread.
    struct Handlers {
        std::function<void(const std::string& packet)> received;
        // A packet of `bytes` bytes, more than the bound, was read past.
        std::function<void(std::uint64_t bytes)> dropped;
        // A body's framing was broken; the packets before the break were received.
        std::function<void()> unreadable;
        // A poll or a send failed; the transport has stopped.
        std::function<void(const std::string& reason)> failed;
        // The goodbye went out and nothing waits behind it.
        std::function<void()> closed;
    };

    // `received` is the bound of what the client reads ahead of the app.
    PollingTransport(boost::asio::io_context& io, Handlers handlers, std::shared_ptr<HandOverBound> received);
    // Stops and joins both threads.
    ~PollingTransport();
    PollingTransport(const PollingTransport&) = delete;
    PollingTransport& operator=(const PollingTransport&) = delete;

    // Starts polling `url` (which ends in "t=", for the time of each request) and sends
    // `waiting` first. A request may wait `pollWait` seconds for the server's answer to
    // begin once it is out; while bytes move either way, it is held to `bounds`.
    void start(std::string url, SocketIOClient::Protocol protocol, double pollWait, SocketIOTransferBounds bounds,
        std::vector<std::string> waiting);
    void write(std::string packet);
    // Sends the goodbye, then reports closed once it is out.
    void writeAndClose(std::string goodbye);

    // Makes both threads give up their waits and transfers; safe from any thread, also
    // before start.
    void stop();
    // Makes a GET paused for the bound look at it again; safe from any thread.
    void wakeReading();
    // Waits for both threads, unless called on one of them.
    void join();

private:
    [[nodiscard]] std::string nextUrl() const;
    void pollLoop(TransferLimits limits);
    void postLoop(TransferLimits limits);
    void fail(std::string reason);

    boost::asio::io_context& m_io;
    Handlers m_handlers;
    const std::shared_ptr<HandOverBound> m_received;
    std::string m_url;
    SocketIOClient::Protocol m_protocol = SocketIOClient::Protocol::V09;
    std::atomic<bool> m_stop { false };
    // Made up front so that stop() may wake them at any time.
    CurlRunner m_pollRunner;
    CurlRunner m_postRunner;
    std::thread m_pollThread;
    std::thread m_postThread;
    std::mutex m_postMutex;
    std::condition_variable m_postWake;
    std::vector<std::string> m_postQueue;
    std::size_t m_postWaitingBytes = 0;
    // Set once the packets waiting passed their bound and the transport failed for it.
    bool m_postUnread = false;
    bool m_postClose = false;
};

}

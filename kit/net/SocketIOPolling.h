#pragma once
// The Socket.IO client's long-polling transport, on libcurl: one thread keeps a GET
// waiting for the server's next frame, another sends what the session writes, batched
// into one POST body while the previous POST is under way. What arrives and what fails
// is handed to the session's thread through its io_context.

#include "kit/net/SocketIOClient.h"
#include "kit/net/SocketIOHttp.h"

#include <atomic>
#include <condition_variable>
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
        std::function<void(const std::string& body)> received;
        // A poll or a send failed; the transport has stopped.
        std::function<void(const std::string& reason)> failed;
        // The goodbye went out and nothing waits behind it.
        std::function<void()> closed;
    };

    PollingTransport(boost::asio::io_context& io, Handlers handlers);
    // Stops and joins both threads.
    ~PollingTransport();
    PollingTransport(const PollingTransport&) = delete;
    PollingTransport& operator=(const PollingTransport&) = delete;

    // Starts polling `url` (which ends in "t=", for the time of each request) and sends
    // `waiting` first. Long polls may take `pollTimeout` seconds.
    void start(
        std::string url, SocketIOClient::Protocol protocol, double pollTimeout, std::vector<std::string> waiting);
    void write(std::string packet);
    // Sends the goodbye, then reports closed once it is out.
    void writeAndClose(std::string goodbye);

    // Makes both threads give up their waits and transfers; safe from any thread, also
    // before start.
    void stop();
    // Waits for both threads, unless called on one of them.
    void join();

private:
    [[nodiscard]] std::string nextUrl() const;
    void pollLoop(double pollTimeout);
    void postLoop();
    void fail(std::string reason);

    boost::asio::io_context& m_io;
    Handlers m_handlers;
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
    bool m_postClose = false;
};

}

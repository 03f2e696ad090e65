#include "kit/net/SocketIOClient.h"
#include "kit/net/SocketIOWebSocket.h"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// A WebSocket server on 127.0.0.1 that takes one connection, completes the upgrade, sends
// `floodFrames` heartbeats and then reads nothing until it is destroyed.
class DeafServer {
public:
    explicit DeafServer(int floodFrames)
        : m_acceptor(m_io, { asio::ip::make_address("127.0.0.1"), 0 })
    {
        m_thread = std::thread([this, floodFrames] {
            boost::system::error_code error;
            tcp::socket socket(m_io);
            m_acceptor.accept(socket, error);
            if (error)
                return;
            beast::websocket::stream<tcp::socket> stream(std::move(socket));
            stream.accept(error);
            if (error)
                return;
            for (int i = 0; i < floodFrames && !error; ++i)
                stream.write(asio::buffer(std::string("2::")), error);
            while (!m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
    }
    ~DeafServer()
    {
        m_stop = true;
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
        m_thread.join();
    }
    [[nodiscard]] int port() const { return m_acceptor.local_endpoint().port(); }

private:
    asio::io_context m_io;
    tcp::acceptor m_acceptor;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

TEST(WebSocketTransportTest, APeerThatDoesNotReadIsDroppedInsteadOfQueuedForWithoutEnd)
{
    DeafServer server(1000);
    asio::io_context io;
    bool opened = false;
    int received = 0;
    std::optional<std::optional<std::string>> ended;
    std::optional<std::string> failed;
    kit::socketio::WebSocketTransport transport(io,
        { .failed = [&](const std::string& reason) { failed = reason; },
            .opened = [&] { opened = true; },
            .received = [&](const std::string&) { ++received; },
            .dropped = [](std::uint64_t) {},
            .heard = [] {},
            .ended = [&](std::optional<std::string> reason) { ended = reason; } });
    transport.open("127.0.0.1", server.port(), "/", std::chrono::steady_clock::now() + std::chrono::seconds(10));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!opened && !failed && std::chrono::steady_clock::now() < deadline)
        io.run_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(opened) << failed.value_or("");

    // Every heartbeat is answered, as the session does; a large frame now and then fills
    // the peer's buffers sooner. Far more than the bound is offered.
    const std::string large(256 * 1024, 'x');
    std::size_t offered = 0;
    int lastReceived = 0;
    while (!ended && offered < 20 * kit::kSocketIOMaxFrameBytes && std::chrono::steady_clock::now() < deadline) {
        for (; lastReceived < received; ++lastReceived) {
            transport.write("2::");
            offered += 3;
        }
        transport.write(large);
        offered += large.size();
        io.run_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ended) << "still open after " << offered << " bytes offered";
    ASSERT_TRUE(*ended);
    EXPECT_EQ(**ended, "the server does not read what is sent");
    EXPECT_LT(offered, 12 * kit::kSocketIOMaxFrameBytes);
    EXPECT_TRUE(transport.takeWaiting().empty());
    EXPECT_FALSE(failed);
}

}

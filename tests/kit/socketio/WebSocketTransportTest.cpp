/*
 * Tests the Socket.IO WebSocket transport and client against servers that run on their own threads
 * on the loopback address. DeafServer finishes the upgrade, sends a burst of heartbeat frames and
 * then stops reading. This lets the test pile up replies and large frames until the transport ends
 * the connection with a reason. SlowSpeaker serves the HTTP handshake on one connection and the
 * WebSocket on a second. It then streams one event in fragments, taking longer in total than the
 * heartbeat it announced. Each server's destructor sets an atomic stop flag, closes the acceptor
 * and then joins the thread.
 */
#include "kit/net/SocketIOClient.h"
#include "kit/net/SocketIOWebSocket.h"
#include "support/Fixture.h"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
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
            // This blocks until a client connects. If none ever does, the destructor's close of
            // the acceptor makes the call fail, so the thread returns and join() does not hang.
            m_acceptor.accept(socket, error);
            if (error)
                return;
            beast::websocket::stream<tcp::socket> stream(std::move(socket));
            stream.accept(error);
            if (error)
                return;
            // The loop stops at the first write error, for example once the client has closed.
            for (int i = 0; i < floodFrames && !error; ++i)
                stream.write(asio::buffer(std::string("2::")), error);
            // The stream stays alive but is never read, so the client's writes fill the socket
            // buffers.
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
    // The flag is atomic because the test thread writes it and the server thread polls it.
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

TEST(WebSocketTransportTest, APeerThatDoesNotReadIsDroppedInsteadOfQueuedForWithoutEnd)
{
    DeafServer server(1000);
    asio::io_context io;
    bool opened = false;
    int received = 0;
    // The outer optional is set once ended fires. The inner one holds the reason, or nullopt if
    // the end came without one.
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
    // Runs the io_context in 10 ms slices until open succeeds, fails, or the 60 s guard passes. A
    // failure reason is printed by the assertion below.
    while (!opened && !failed && std::chrono::steady_clock::now() < deadline)
        io.run_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(opened) << failed.value_or("");

    // Every heartbeat is answered, as the session does; a large frame now and then fills
    // the peer's buffers sooner. Far more than the bound is offered.
    const std::string large(256 * 1024, 'x');
    std::size_t offered = 0;
    int lastReceived = 0;
    // Each pass writes 256 KiB plus 3 bytes per heartbeat that arrived since the last pass. The
    // loop gives up after 20 times the frame bound.
    while (!ended && offered < 20 * kit::kSocketIOMaxFrameBytes && std::chrono::steady_clock::now() < deadline) {
        for (; lastReceived < received; ++lastReceived) {
            transport.write("2::");
            offered += 3;
        }
        transport.write(large);
        offered += large.size();
        // A short run lets queued writes progress and gives ended a chance to fire between writes.
        io.run_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ended) << "still open after " << offered << " bytes offered";
    ASSERT_TRUE(*ended);
    EXPECT_EQ(**ended, "the server does not read what is sent");
    // The transport has to give up well before the loop's own cap of 20 times the bound.
    EXPECT_LT(offered, 12 * kit::kSocketIOMaxFrameBytes);
    EXPECT_TRUE(transport.takeWaiting().empty());
    EXPECT_FALSE(failed);
}

// A 0.9 server on 127.0.0.1 that wants a heartbeat every `heartbeat` seconds and, once the
// WebSocket is open, sends the connect packet and then one event of `pieces` fragments
// `gap` seconds apart, and nothing after it.
class SlowSpeaker {
public:
    SlowSpeaker(int heartbeat, int pieces, double gap)
        : m_acceptor(m_io, { asio::ip::make_address("127.0.0.1"), 0 })
    {
        m_thread = std::thread([this, heartbeat, pieces, gap] {
            boost::system::error_code error;
            // The handshake, on a connection of its own.
            tcp::socket handshake(m_io);
            // The first connection carries the handshake. The body splices in the heartbeat value
            // given to the constructor.
            m_acceptor.accept(handshake, error);
            if (error)
                return;
            beast::flat_buffer buffer;
            beast::http::request<beast::http::string_body> request;
            beast::http::read(handshake, buffer, request, error);
            // In Beast, 11 selects HTTP/1.1.
            beast::http::response<beast::http::string_body> answer { beast::http::status::ok, 11 };
            answer.body() = "sid1:" + std::to_string(heartbeat) + ":60:websocket";
            answer.prepare_payload();
            beast::http::write(handshake, answer, error);
            handshake.close(error);

            // The client's second connection becomes the WebSocket.
            tcp::socket socket(m_io);
            m_acceptor.accept(socket, error);
            if (error)
                return;
            beast::websocket::stream<tcp::socket> stream(std::move(socket));
            stream.accept(error);
            stream.text(true);
            stream.write(asio::buffer(std::string("1::")), error);
            std::string text(64 * 1024, 'x');
            std::string event = "5:::{\"name\":\"privateMsg\",\"args\":[{\"message\":\"";
            for (int i = 0; i < pieces && !error && !m_stop; ++i) {
                // The first piece carries the event prefix and the last carries the closing. Every
                // piece adds 64 KiB of text, so 12 pieces give a message of 786432 characters.
                std::string piece = (i == 0 ? event : std::string()) + text + (i + 1 == pieces ? "\"}]}" : "");
                // Only the last write sets the final flag, so the client sees one message split
                // over several frames.
                stream.write_some(i + 1 == pieces, asio::buffer(piece), error);
                // The gap is slept in 10 ms steps so that a stop request ends the wait promptly.
                auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(gap);
                while (!m_stop && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            while (!m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
    }
    ~SlowSpeaker()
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

class LongMessageTest : public zun::test::Fixture {
protected:
    class Listener : public kit::SocketIOClientDelegate {
    public:
        void didReceiveEvent(kit::SocketIOClient&, const std::string&, const nlohmann::json& args) override
        {
            // Records only the length of the first argument's message string.
            received = args[0]["message"].get<std::string>().size();
        }
        void socketIODidDisconnect(kit::SocketIOClient&, const std::optional<kit::Error>& error) override
        {
            // An empty string marks a disconnect without an error, so the test can still tell it
            // apart from no disconnect at all.
            disconnected = error ? error->message : "";
        }
        std::optional<std::size_t> received;
        std::optional<std::string> disconnected;
    };
};

// A message that takes longer to arrive than the server may stay silent: its pieces show
// that the server still speaks, so the connection waits for the whole of it.
TEST_F(LongMessageTest, AMessageSlowerThanTheHeartbeatKeepsTheConnection)
{
    // Twelve pieces a quarter of a second apart take three seconds; the heartbeat is two.
    SlowSpeaker server(2, 12, 0.25);
    auto listener = std::make_shared<Listener>();
    auto client = kit::SocketIOClient::create();
    client->setDelegate(listener);
    client->connect("127.0.0.1", server.port());
    ASSERT_TRUE(runUntil([&] { return listener->received || listener->disconnected; }, 60));
    EXPECT_FALSE(listener->disconnected) << *listener->disconnected;
    // 12 × 64 × 1024 = 786432, which is the length of the whole message sent across all pieces.
    EXPECT_EQ(listener->received, 12U * 64 * 1024);
}

}

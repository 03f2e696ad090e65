// The long-polling transport against a server that takes connections and never reads them:
// what waits to be sent is bounded, and passing the bound ends the transport with its reason
// instead of keeping every packet the app goes on writing.

#include "kit/foundation/HandOverBound.h"
#include "kit/net/SocketIOClient.h"
#include "kit/net/SocketIOPolling.h"

#include <arpa/inet.h>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace asio = boost::asio;

// A socket on 127.0.0.1 that listens and never accepts: the system completes connections
// to it and buffers a little of what they send, and nothing is ever read or answered.
class SilentServer {
public:
    SilentServer()
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_fd, 8), 0);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(m_fd); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    [[nodiscard]] int port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

TEST(PollingTransportTest, PacketsAServerDoesNotTakeEndTheTransportInsteadOfPilingUp)
{
    SilentServer server;
    asio::io_context io;
    std::optional<std::string> failed;
    kit::socketio::PollingTransport transport(io,
        { .received = [](const std::string&) {},
            .dropped = [](std::uint64_t) {},
            .unreadable = [] {},
            .failed = [&](const std::string& reason) { failed = reason; },
            .closed = [] {} },
        kit::HandOverBound::create(kit::kSocketIOMaxWaitingReports, kit::kSocketIOMaxWaitingBytes));
    transport.start("http://127.0.0.1:" + std::to_string(server.port()) + "/socket.io/1/xhr-polling/s?t=",
        kit::SocketIOClient::Protocol::V09, 600, kit::SocketIOTransferBounds {}, {});

    // The app writes far more than the bound while the server takes nothing; the system's
    // buffers take a little of it, the transport keeps the rest up to its bound.
    const std::string large(256 * 1024, 'x');
    std::size_t offered = 0;
    while (!failed && offered < 4 * kit::kSocketIOMaxUnsentBytes) {
        transport.write(large);
        offered += large.size();
        // A poll that finds no work stops the context until it is restarted.
        io.restart();
        io.poll();
    }
    ASSERT_TRUE(failed) << "still sending after " << offered << " bytes offered";
    EXPECT_EQ(*failed, "the server does not read what is sent");
    EXPECT_LT(offered, 2 * kit::kSocketIOMaxUnsentBytes);
    transport.stop();
    transport.join();
}

}

// What ends a long-polling request: a stall, never its length. The watch's rules are
// checked on timelines written out in the test, which no machine's speed changes; the
// runner is then tried against a local peer that answers or reads slowly but steadily
// (never cut off, however long it takes), falls silent, or drips.

#include "kit/foundation/RunLoop.h"
#include "kit/net/SocketIOClient.h"
#include "kit/net/SocketIOHttp.h"
#include "kit/net/SocketIOStallWatch.h"
#include "support/Fixture.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using kit::SocketIOTransferBounds;
using kit::socketio::CurlRunner;
using kit::socketio::StallWatch;
using kit::socketio::TransferLimits;

namespace {

using namespace std::chrono_literals;

// One moment of a transfer: seconds from its start, bytes moved so far, and whether the
// request is out with no answer begun.
struct Moment {
    double at;
    std::uint64_t moved;
    bool waiting;
};

// The first reason the watch gives along the timeline, with the moment it gave it.
std::pair<std::optional<std::string>, double> watchAlong(
    SocketIOTransferBounds bounds, double answerWait, const std::vector<Moment>& timeline)
{
    auto start = StallWatch::Clock::now();
    StallWatch watch(bounds, answerWait, start);
    for (const auto& moment : timeline) {
        auto now
            = start + std::chrono::duration_cast<StallWatch::Clock::duration>(std::chrono::duration<double>(moment.at));
        if (auto reason = watch.check(now, moment.moved, moment.waiting))
            return { reason, moment.at };
    }
    return { std::nullopt, 0 };
}

// A transfer moving `rate` bytes a second, looked at every `step` seconds for `seconds`.
std::vector<Moment> steady(double rate, double step, double seconds, bool waitFirst = false, double wait = 0)
{
    std::vector<Moment> timeline;
    for (double t = 0; t <= wait; t += step)
        timeline.push_back({ t, 0, waitFirst });
    for (double t = wait + step; t <= wait + seconds; t += step)
        timeline.push_back({ t, static_cast<std::uint64_t>((t - wait) * rate), false });
    return timeline;
}

TEST(StallWatchTest, ASteadyTransferGoesOnForAnyLengthWhileStallsAndDripsAreCutOff)
{
    const SocketIOTransferBounds bounds { .silenceSeconds = 30, .floorBytesPerSecond = 1024, .floorWindowSeconds = 60 };
    struct Case {
        std::string name;
        std::vector<Moment> timeline;
        double answerWait;
        std::string reason; // empty: the transfer goes on
        double cutAt;
    };
    std::vector<Moment> silent = steady(4096, 1, 100);
    for (double t = 101; t <= 140; t += 1)
        silent.push_back({ t, silent.back().moved, false });
    // A byte every 29 seconds is never silent for 30, but far below the floor.
    std::vector<Moment> drip;
    for (int i = 0; i <= 10; ++i)
        drip.push_back({ 29.0 * i, static_cast<std::uint64_t>(i), false });
    std::vector<Case> cases = {
        // 32 MiB over a link of 8 KiB a second: more than an hour, and never cut off.
        { "a long steady upload", steady(8192, 5, 4100), 30, "", 0 },
        { "just above the floor", steady(1100, 5, 600), 30, "", 0 },
        { "a long poll answered after a quiet wait", steady(100000, 1, 20, true, 80), 90, "", 0 },
        { "silence after a long transfer", silent, 30, "no byte moved for 30 seconds", 130 },
        { "a drip", drip, 30, "fewer than 1024 bytes a second moved over 60 seconds", 87 },
        { "just below the floor", steady(1000, 5, 600), 30, "fewer than 1024 bytes a second moved over 60 seconds",
            60 },
        { "a poll the server never answers", steady(0, 1, 0, true, 200), 90, "no answer came within 90 seconds", 90 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [reason, at] = watchAlong(bounds, c.answerWait, c.timeline);
        EXPECT_EQ(reason.value_or(""), c.reason);
        if (reason) {
            EXPECT_DOUBLE_EQ(at, c.cutAt);
        }
    }
}

// A peer on 127.0.0.1 that runs `script` on each connection it accepts, on a thread of its
// own, until it is destroyed.
class ScriptedPeer {
public:
    explicit ScriptedPeer(std::function<void(int socket, const std::atomic<bool>& stop)> script)
        : m_script(std::move(script))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Small buffers, as a busy server's are: what it does not read soon stops the sender.
        int small = 16 * 1024;
        ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] {
            while (true) {
                int connection = ::accept(m_listener, nullptr, nullptr);
                if (connection < 0)
                    return;
                std::lock_guard lock(m_mutex);
                m_sockets.push_back(connection);
                m_threads.emplace_back([this, connection] { m_script(connection, m_stop); });
            }
        });
    }
    ~ScriptedPeer()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_acceptor.join();
        std::lock_guard lock(m_mutex);
        for (int socket : m_sockets)
            ::shutdown(socket, SHUT_RDWR);
        for (auto& thread : m_threads)
            thread.join();
        for (int socket : m_sockets)
            ::close(socket);
    }
    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/poll?t="; }

private:
    std::function<void(int, const std::atomic<bool>&)> m_script;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_threads;
};

struct RequestHead {
    std::string method;
    std::string path;
    std::size_t length = 0;
};

// Reads a request's head; none when the client went.
std::optional<RequestHead> readRequest(int socket)
{
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (::recv(socket, &c, 1, 0) != 1)
            return std::nullopt;
        head += c;
    }
    RequestHead request;
    auto space = head.find(' ');
    request.method = head.substr(0, space);
    request.path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    auto at = head.find("Content-Length: ");
    if (at != std::string::npos)
        request.length = std::stoul(head.substr(at + 16));
    return request;
}

// Reads the request's head; answers the body's length, or none when the client went.
std::optional<std::size_t> readHead(int socket)
{
    auto request = readRequest(socket);
    return request ? std::optional(request->length) : std::nullopt;
}

void sendText(int socket, const std::string& text)
{
    ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
}

// Sleeps in short steps until `seconds` passed or the peer is stopped.
void pause(double seconds, const std::atomic<bool>& stop)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!stop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
}

// Expect: 100-continue, which libcurl sends before a large body, is answered at once.
void answerContinue(int socket, std::size_t bodyLength)
{
    if (bodyLength > 1024 * 1024)
        sendText(socket, "HTTP/1.1 100 Continue\r\n\r\n");
}

class TransferBoundsTest : public ::testing::Test {
protected:
    kit::socketio::HttpResult perform(const ScriptedPeer& peer, const std::string* body, const TransferLimits& limits)
    {
        auto started = std::chrono::steady_clock::now();
        auto result = m_runner.perform(peer.url(), body, limits, m_stop);
        m_took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return result;
    }

    CurlRunner m_runner;
    std::atomic<bool> m_stop = false;
    double m_took = 0;
};

// Peers that keep moving, each for longer than the silence and the rate's window: the
// whole transfer goes through. Their pauses are a small part of the silence, so only a
// machine that stops a thread for most of a second could cut them off.
TEST_F(TransferBoundsTest, APeerThatIsSlowButSteadyIsNeverCutOff)
{
    const TransferLimits limits { .stalls
        = SocketIOTransferBounds { .silenceSeconds = 1.5, .floorBytesPerSecond = 100, .floorWindowSeconds = 1 },
        .answerWaitSeconds = 10,
        .deadlineSeconds = 0 };
    // An answer that trickles in 20 pieces a tenth of a second apart.
    ScriptedPeer answering([](int socket, const std::atomic<bool>& stop) {
        readHead(socket);
        sendText(socket, "HTTP/1.1 200 OK\r\nContent-Length: 20480\r\n\r\n");
        for (int i = 0; i < 20 && !stop; ++i) {
            pause(0.1, stop);
            sendText(socket, std::string(1024, 'a' + i % 26));
        }
    });
    auto answer = perform(answering, nullptr, limits);
    ASSERT_TRUE(answer.ok()) << answer.failureReason();
    EXPECT_EQ(answer.body.size(), 20480U);
    EXPECT_GT(m_took, 1.5);

    // A server that reads a large POST in small bites, as a server under load does. What
    // the client's system takes in at once does not count as moved until the server has it.
    const std::string body(2 * 1024 * 1024, 'x');
    ScriptedPeer reading([](int socket, const std::atomic<bool>& stop) {
        auto length = readHead(socket);
        answerContinue(socket, length.value_or(0));
        std::vector<char> bite(64 * 1024);
        for (std::size_t got = 0; length && got < *length && !stop;) {
            pause(0.02, stop);
            ssize_t n = ::recv(socket, bite.data(), std::min(bite.size(), *length - got), 0);
            if (n <= 0)
                return;
            got += static_cast<std::size_t>(n);
        }
        sendText(socket, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n1");
    });
    answer = perform(reading, &body, limits);
    ASSERT_TRUE(answer.ok()) << answer.failureReason();
    EXPECT_EQ(answer.body, "1");
    EXPECT_GT(m_took, 1.5);
}

TEST_F(TransferBoundsTest, APeerThatFallsSilentOrDripsIsCutOffSayingWhy)
{
    // The silence is short where the peer falls silent, and long where it drips, so that a
    // drip slowed by a loaded machine is still cut off for its rate.
    const SocketIOTransferBounds quick { .silenceSeconds = 0.5, .floorBytesPerSecond = 1000, .floorWindowSeconds = 1 };
    const SocketIOTransferBounds patient { .silenceSeconds = 60, .floorBytesPerSecond = 1000, .floorWindowSeconds = 1 };
    // Half an answer, then nothing.
    ScriptedPeer silentAnswer([](int socket, const std::atomic<bool>& stop) {
        readHead(socket);
        sendText(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(50, 'a'));
        pause(600, stop);
    });
    // Reads the head of a large POST and nothing of its body.
    ScriptedPeer silentReader([](int socket, const std::atomic<bool>& stop) {
        auto length = readHead(socket);
        answerContinue(socket, length.value_or(0));
        pause(600, stop);
    });
    // A byte every twentieth of a second: never silent, far below the floor.
    ScriptedPeer dripping([](int socket, const std::atomic<bool>& stop) {
        readHead(socket);
        sendText(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        while (!stop) {
            pause(0.05, stop);
            sendText(socket, "a");
        }
    });
    // Never begins to answer.
    ScriptedPeer mute([](int socket, const std::atomic<bool>& stop) {
        readHead(socket);
        pause(600, stop);
    });
    const std::string large(32 * 1024 * 1024, 'x');
    struct Case {
        std::string name;
        const ScriptedPeer& peer;
        const std::string* body;
        SocketIOTransferBounds bounds;
        std::string reason;
        double least;
    };
    const std::vector<Case> cases = {
        { "a silent answer", silentAnswer, nullptr, quick, "no byte moved for 0.5 seconds", 0.5 },
        { "a server that stops reading", silentReader, &large, quick, "no byte moved for 0.5 seconds", 0.5 },
        { "a dripping answer", dripping, nullptr, patient, "fewer than 1000 bytes a second moved over 1 seconds", 1 },
        { "a poll never answered", mute, nullptr, quick, "no answer came within 0.8 seconds", 0.8 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = perform(c.peer, c.body, { .stalls = c.bounds, .answerWaitSeconds = 0.8, .deadlineSeconds = 0 });
        EXPECT_FALSE(answer.ok());
        EXPECT_TRUE(answer.timedOut());
        EXPECT_EQ(answer.failureReason(), c.reason);
        EXPECT_GE(m_took, c.least);
    }
}

// A 0.9 server that offers only polling, connects the client, holds its later polls, and
// stops reading a large POST after its head: the client, told to take five tenths of a
// second of silence, drops the connection with that reason.
class PollingSilenceTest : public zun::test::Fixture {
protected:
    class Listener : public kit::SocketIOClientDelegate {
    public:
        void socketIODidConnect(kit::SocketIOClient&) override { connected = true; }
        void socketIODidDisconnect(kit::SocketIOClient&, const std::optional<kit::Error>& error) override
        {
            disconnected = true;
            reason = error ? error->message : "";
        }
        bool connected = false;
        bool disconnected = false;
        std::string reason;
    };
};

TEST_F(PollingSilenceTest, APostTheServerStopsReadingEndsTheConnectionNamingTheSilence)
{
    std::atomic<int> polls = 0;
    ScriptedPeer server([&polls](int socket, const std::atomic<bool>& stop) {
        while (!stop) {
            auto request = readRequest(socket);
            if (!request)
                return;
            std::string answer = "1";
            if (request->method == "POST" && request->length > 1024 * 1024) {
                answerContinue(socket, request->length);
                pause(600, stop);
                return;
            }
            if (request->method == "POST") {
                std::string body(request->length, '\0');
                ::recv(socket, body.data(), body.size(), MSG_WAITALL);
            } else if (request->path.starts_with("/socket.io/1/?")) {
                answer = "sid1:60:60:xhr-polling";
            } else if (polls++ == 0) {
                answer = "1::";
            } else {
                pause(600, stop);
                return;
            }
            sendText(
                socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) + "\r\n\r\n" + answer);
        }
    });
    auto port = std::stoi(server.url().substr(std::string("http://127.0.0.1:").size()));
    auto listener = std::make_shared<Listener>();
    auto client = kit::SocketIOClient::create();
    client->setDelegate(listener);
    client->setTransferBounds({ .silenceSeconds = 0.5, .floorBytesPerSecond = 100, .floorWindowSeconds = 1 });
    client->connect("127.0.0.1", port);
    ASSERT_TRUE(runUntil([&] { return listener->connected || listener->disconnected; }, 30));
    ASSERT_TRUE(listener->connected);

    client->sendEvent("privateMsg", nlohmann::json::array({ { { "message", std::string(2 * 1024 * 1024, 'x') } } }));
    ASSERT_TRUE(runUntil([&] { return listener->disconnected; }, 60));
    EXPECT_EQ(listener->reason, "polling: no byte moved for 0.5 seconds");
}

}

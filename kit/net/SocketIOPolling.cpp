#include "kit/net/SocketIOPolling.h"

#include "kit/foundation/Log.h"
#include "kit/net/EngineIO.h"
#include "kit/net/SocketIOPollingBodyReader.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <deque>
#include <utility>

namespace kit::socketio {

namespace {

// What a packet waiting to be sent costs besides its bytes, so that a flood of tiny ones
// (answers to heartbeats) counts too.
constexpr std::size_t kPostPacketKeepingBytes = 64;

}

PollingTransport::PollingTransport(
    boost::asio::io_context& io, Handlers handlers, std::shared_ptr<HandOverBound> received)
    : m_io(io)
    , m_handlers(std::move(handlers))
    , m_received(std::move(received))
{
}

PollingTransport::~PollingTransport()
{
    stop();
    join();
}

void PollingTransport::start(std::string url, SocketIOClient::Protocol protocol, double pollWait,
    SocketIOTransferBounds bounds, std::vector<std::string> waiting)
{
    m_url = std::move(url);
    m_protocol = protocol;
    {
        std::lock_guard lock(m_postMutex);
        m_postQueue = std::move(waiting);
    }
    // A POST's answer waits as long: the server reads what its system took in for it, which
    // may be megabytes, and handles it before it answers.
    TransferLimits limits { .stalls = bounds, .answerWaitSeconds = pollWait, .deadlineSeconds = 0 };
    m_pollThread = std::thread([this, limits] { pollLoop(limits); });
    m_postThread = std::thread([this, limits] { postLoop(limits); });
}

void PollingTransport::write(std::string packet)
{
    {
        std::lock_guard lock(m_postMutex);
        if (m_postUnread)
            return;
        m_postWaitingBytes += packet.size() + kPostPacketKeepingBytes;
        m_postQueue.push_back(std::move(packet));
        if (m_postWaitingBytes <= kSocketIOMaxUnsentBytes) {
            m_postWake.notify_all();
            return;
        }
        // The server takes nothing of what is sent: the transport fails and keeps nothing
        // more for it.
        m_postUnread = true;
        m_postQueue.clear();
        m_postWaitingBytes = 0;
    }
    stop();
    fail("the server does not read what is sent");
}

void PollingTransport::writeAndClose(std::string goodbye)
{
    std::lock_guard lock(m_postMutex);
    if (m_postUnread)
        return;
    m_postQueue.push_back(std::move(goodbye));
    m_postClose = true;
    m_postWake.notify_all();
}

void PollingTransport::stop()
{
    m_stop.store(true);
    {
        std::lock_guard lock(m_postMutex);
        m_postWake.notify_all();
    }
    m_pollRunner.wakeup();
    m_postRunner.wakeup();
    m_received->wake();
}

void PollingTransport::wakeReading()
{
    m_pollRunner.wakeup();
}

void PollingTransport::join()
{
    if (m_pollThread.joinable() && m_pollThread.get_id() != std::this_thread::get_id())
        m_pollThread.join();
    if (m_postThread.joinable() && m_postThread.get_id() != std::this_thread::get_id())
        m_postThread.join();
}

std::string PollingTransport::nextUrl() const
{
    return m_url + std::to_string(timestampMillis());
}

void PollingTransport::fail(std::string reason)
{
    boost::asio::post(m_io, [this, reason = std::move(reason)] { m_handlers.failed(reason); });
}

void PollingTransport::pollLoop(TransferLimits limits)
{
    while (!m_stop.load()) {
        // Each packet goes to the session as soon as it is whole; the reader keeps at most
        // one packet of the body. A packet counts from here until the session has handled
        // it (what the session hands on to the main thread counts again there). While the
        // bound is full the packets of the piece being read wait here, and the transfer is
        // paused before the next piece, so that one piece of many tiny packets cannot pass
        // the bound either.
        std::deque<std::string> waiting;
        auto handOver = [this](std::string packet) {
            auto receipt = m_received->hold(packet.size());
            boost::asio::post(m_io,
                [this, packet = std::move(packet), receipt = std::move(receipt)] { m_handlers.received(packet); });
        };
        bool held = false;
        auto hold = [&held] {
            if (!std::exchange(held, true))
                kit::log("socketio: reading waits for the app to take what came");
        };
        auto received = [&](std::string packet) {
            if (waiting.empty() && m_received->hasRoom()) {
                handOver(std::move(packet));
                return;
            }
            hold();
            waiting.push_back(std::move(packet));
        };
        auto dropped
            = [this](std::uint64_t bytes) { boost::asio::post(m_io, [this, bytes] { m_handlers.dropped(bytes); }); };
        PollingBodyReader reader(m_protocol, { .packet = received, .dropped = dropped });
        BodySink sink {
            .begin =
                [&reader](std::optional<std::uint64_t> length) {
                    if (length)
                        reader.expectLength(*length);
                },
            .take = [&reader](std::string_view bytes) { reader.feed(bytes); },
            .mayTake =
                [&] {
                    while (!waiting.empty() && m_received->hasRoom()) {
                        handOver(std::move(waiting.front()));
                        waiting.pop_front();
                    }
                    bool room = waiting.empty() && m_received->hasRoom();
                    if (room)
                        held = false;
                    else
                        hold();
                    return room;
                },
        };
        auto answer = m_pollRunner.perform(nextUrl(), nullptr, limits, m_stop, &sink);
        if (m_stop.load())
            return;
        if (!answer.ok()) {
            fail(answer.failureReason());
            return;
        }
        bool readable = reader.finish();
        // What still waits goes before the next poll, which asks the server for more.
        for (; !waiting.empty(); waiting.pop_front()) {
            if (!m_received->waitForRoom(m_stop))
                return;
            handOver(std::move(waiting.front()));
        }
        if (!readable)
            boost::asio::post(m_io, [this] { m_handlers.unreadable(); });
    }
}

void PollingTransport::postLoop(TransferLimits limits)
{
    while (true) {
        std::vector<std::string> batch;
        bool closeAfter = false;
        {
            std::unique_lock lock(m_postMutex);
            m_postWake.wait(lock, [this] { return m_stop.load() || !m_postQueue.empty() || m_postClose; });
            if (m_stop.load())
                return;
            batch.swap(m_postQueue);
            m_postWaitingBytes = 0;
            closeAfter = m_postClose && batch.empty();
        }
        if (closeAfter) {
            boost::asio::post(m_io, [this] { m_handlers.closed(); });
            return;
        }
        std::string body = joinForPolling(m_protocol, batch);
        auto answer = m_postRunner.perform(nextUrl(), &body, limits, m_stop);
        if (m_stop.load())
            return;
        if (!answer.ok()) {
            fail(answer.failureReason());
            return;
        }
    }
}

}

#include "kit/net/SocketIOPolling.h"

#include "kit/net/EngineIO.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace kit::socketio {

PollingTransport::PollingTransport(boost::asio::io_context& io, Handlers handlers)
    : m_io(io)
    , m_handlers(std::move(handlers))
{
}

PollingTransport::~PollingTransport()
{
    stop();
    join();
}

void PollingTransport::start(
    std::string url, SocketIOClient::Protocol protocol, double pollTimeout, std::vector<std::string> waiting)
{
    m_url = std::move(url);
    m_protocol = protocol;
    {
        std::lock_guard lock(m_postMutex);
        m_postQueue = std::move(waiting);
    }
    m_pollThread = std::thread([this, pollTimeout] { pollLoop(pollTimeout); });
    m_postThread = std::thread([this] { postLoop(); });
}

void PollingTransport::write(std::string packet)
{
    std::lock_guard lock(m_postMutex);
    m_postQueue.push_back(std::move(packet));
    m_postWake.notify_all();
}

void PollingTransport::writeAndClose(std::string goodbye)
{
    std::lock_guard lock(m_postMutex);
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

void PollingTransport::pollLoop(double pollTimeout)
{
    while (!m_stop.load()) {
        auto answer = m_pollRunner.perform(nextUrl(), nullptr, pollTimeout, m_stop);
        if (m_stop.load())
            return;
        if (!answer.ok()) {
            fail(answer.failureReason());
            return;
        }
        boost::asio::post(m_io, [this, body = std::move(answer.body)] { m_handlers.received(body); });
    }
}

void PollingTransport::postLoop()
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
            closeAfter = m_postClose && batch.empty();
        }
        if (closeAfter) {
            boost::asio::post(m_io, [this] { m_handlers.closed(); });
            return;
        }
        std::string body = joinForPolling(m_protocol, batch);
        auto answer = m_postRunner.perform(nextUrl(), &body, 30, m_stop);
        if (m_stop.load())
            return;
        if (!answer.ok()) {
            fail(answer.failureReason());
            return;
        }
    }
}

}

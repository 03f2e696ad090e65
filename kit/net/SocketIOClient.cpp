/*
 * Keeps the client's state in a Shared block guarded by one mutex, which both the client and its
 * Session hold. connect moves the state from Down to Connecting and starts a fresh Session.
 * sendEvent queues events while connecting or hands them to the session, keeping acknowledgements
 * in a map keyed by an increasing id. report and acknowledge move work from network threads to the
 * main thread, where it runs only if the shared block still exists.
 */
#include "kit/net/SocketIOClient.h"

#include "kit/foundation/FirstFrameGate.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/SharedFactory.h"
#include "kit/net/CurlLibrary.h"
#include "kit/net/SocketIOHttp.h"
#include "kit/net/SocketIOSession.h"
#include "kit/net/SocketIOShared.h"

namespace kit {

// The network threads never touch the client or its delegate: they hand a call over to
// the main thread, which runs it only if both still exist there.
void SocketIOClient::Shared::report(std::function<void(SocketIOClient&, SocketIOClientDelegate&)> fn)
{
    // The queued call holds only a weak pointer, so it does not keep Shared alive; if it runs
    // after everything is gone, it just returns.
    std::weak_ptr<Shared> weak = weak_from_this();
    MainQueue::async([weak, fn = std::move(fn)] {
        auto shared = weak.lock();
        if (!shared)
            return;
        std::shared_ptr<SocketIOClient> client;
        std::shared_ptr<SocketIOClientDelegate> listener;
        {
            // Both pointers are read under the mutex, because create, setDelegate and connect
            // write them from any thread; the callback runs after the lock is released, so a
            // delegate may call back into the client.
            std::lock_guard lock(shared->mutex);
            client = shared->self.lock();
            listener = shared->delegate.lock();
        }
        if (client && listener)
            fn(*client, *listener);
    });
}

void SocketIOClient::Shared::acknowledge(
    Acknowledgement acknowledgement, nlohmann::json args, HandOverBound::Receipt receipt)
{
    std::weak_ptr<Shared> weak = weak_from_this();
    MainQueue::async(
        [weak, acknowledgement = std::move(acknowledgement), args = std::move(args), receipt = std::move(receipt)] {
            // Only the shared block is checked, not the client or the delegate, so an
            // acknowledgement still runs after the delegate is gone.
            if (weak.lock())
                acknowledgement(args);
        });
}

std::shared_ptr<SocketIOClient> SocketIOClient::create()
{
    auto client = SharedFactory::make<SocketIOClient>();
    std::lock_guard lock(client->m_shared->mutex);
    // Written under the same mutex that report takes to read it.
    client->m_shared->self = client;
    return client;
}

SocketIOClient::SocketIOClient()
    : m_shared(std::make_shared<Shared>())
{
    CurlLibrary::orderCleanUpAfterClients();
}

SocketIOClient::~SocketIOClient()
{
    // The session is taken out under the lock and aborted outside it, so abort never runs with the
    // mutex held.
    std::unique_ptr<Session> session;
    {
        std::lock_guard lock(m_shared->mutex);
        session = std::move(m_session);
    }
    if (session)
        session->abort();
}

void SocketIOClient::setDelegate(std::weak_ptr<SocketIOClientDelegate> delegate)
{
    std::lock_guard lock(m_shared->mutex);
    // A client not made through create gets its self pointer here or in connect, the first time
    // either runs while a shared_ptr owns it.
    if (m_shared->self.expired())
        m_shared->self = weak_from_this();
    m_shared->delegate = std::move(delegate);
}

std::shared_ptr<SocketIOClientDelegate> SocketIOClient::delegate() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->delegate.lock();
}

void SocketIOClient::setHandshakeTimeout(double seconds)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->handshakeTimeout = seconds;
}

void SocketIOClient::setPreferredTransport(Transport transport)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->preferred = transport;
}

void SocketIOClient::setTransferBounds(SocketIOTransferBounds bounds)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->bounds = bounds;
}

void SocketIOClient::setReadAheadBounds(std::size_t reports, std::size_t bytes)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->received = HandOverBound::create(reports, bytes);
}

std::shared_ptr<void> SocketIOClient::holdReading() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->received->shut();
}

void SocketIOClient::connect(const std::string& host, int port)
{
    // A connect at start-up waits for the first frame before it loads libcurl; never while
    // holding the lock, which the main thread takes to ask for the state.
    FirstFrameGate::waitUntilShown();
    std::unique_ptr<Session> previous;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->state != Shared::State::Down)
            return;
        if (m_shared->self.expired())
            m_shared->self = weak_from_this();
        m_shared->state = Shared::State::Connecting;
        // Leftovers of an earlier connection are dropped: its queued events and the
        // acknowledgements its server never answered.
        m_shared->pending.clear();
        m_shared->acks.clear();
        // The old session is moved out, not destroyed here, so its destructor runs after the lock
        // is released.
        previous = std::move(m_session);
        // The settings are copied into the session now, which is why the setters only take effect
        // from the next connect.
        m_session = std::make_unique<Session>(
            m_shared, host, port, m_shared->handshakeTimeout, m_shared->preferred, m_shared->bounds);
        m_session->start();
    }
    // The previous session has ended (the state was down); joining it is quick.
    previous.reset();
}

void SocketIOClient::sendEvent(const std::string& name, const nlohmann::json& args, Acknowledgement acknowledgement)
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->state == Shared::State::Down) {
        kit::log("socketio: \"", name, "\" dropped, not connected");
        return;
    }
    // Arguments that are not an array become an empty list; for example, an object {"a":1} is sent
    // with no arguments.
    socketio::PendingEvent event { name, args.is_array() ? args : nlohmann::json::array(), std::nullopt };
    if (acknowledgement) {
        // connect clears the map but not the counter, so ids keep counting up across connections
        // and one from an earlier connection is not handed out again.
        event.ackId = m_shared->nextAckId++;
        m_shared->acks.emplace(*event.ackId, std::move(acknowledgement));
    }
    if (m_shared->state == Shared::State::Connecting)
        m_shared->pending.push_back(std::move(event));
    else if (m_session)
        m_session->send(std::move(event));
}

void SocketIOClient::disconnectForced()
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->state == Shared::State::Down || !m_session)
        return;
    // Only the session is asked to close; the state is not changed here.
    m_session->close();
}

bool SocketIOClient::isConnected() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->state == Shared::State::Connected;
}

bool SocketIOClient::isConnecting() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->state == Shared::State::Connecting;
}

std::optional<SocketIOClient::Transport> SocketIOClient::transport() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->transport;
}

std::optional<SocketIOClient::Protocol> SocketIOClient::protocol() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->protocol;
}

}

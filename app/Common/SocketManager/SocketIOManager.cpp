#include "Common/SocketManager/SocketIOManager.h"

#include "Common/CustomTools.h"
#include "Common/SocketManager/ChatWireMessage.h"
#include "Common/Zun_Application.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/SharedFactory.h"
#include "kit/net/Reachability.h"
#include "kit/net/SocketIOClient.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <nlohmann/json.hpp>

namespace zun {

namespace {

using json = nlohmann::json;

constexpr int kMessageServerPort = 1688;
constexpr double kSendTimeout = 30;
constexpr double kReconnectDelay = 5;
constexpr std::int32_t kMaxReconnectCount = 5;
constexpr double kLongestRetryDelay = 60;

// The wait before retry number `attempt` (from 1) of a backoff that starts at the
// reconnect delay and doubles up to a minute.
double backoffDelay(std::int32_t attempt)
{
    double delay = kReconnectDelay;
    for (std::int32_t i = 1; i < attempt && delay < kLongestRetryDelay; ++i)
        delay *= 2;
    return std::min(delay, kLongestRetryDelay);
}
constexpr const char* kTimeoutOperation = "handleTimeOut";
// A connection that ends sooner than this after it came up was dropped for something that
// may happen again at once (a server that floods, a message too large sent again on every
// connect), so the next try waits longer each time such a drop repeats.
constexpr double kSettledConnectionSeconds = 30;
// What the smallest packet of an event adds to its name and arguments ("5:1+::" and the
// keys of the 0.9 event, or the 1.x prefix and ack id), with room to spare.
constexpr std::size_t kEventFrameOverhead = 64;

std::function<void(const std::string&)>& toastHandler()
{
    static std::function<void(const std::string&)> handler
        = [](const std::string& text) { CustomTools::showTipViewWithText(text); };
    return handler;
}

std::function<void()>& forcedLogoutHandler()
{
    static std::function<void()> handler;
    return handler;
}

// "host" or "host:port" from the setting; the port is 1688 unless the setting names one
// (tests run their server on a free port).
std::pair<std::string, int> messageServer()
{
    std::string value = kit::Settings::string("messageServerHost");
    auto colon = value.rfind(':');
    if (colon != std::string::npos && value.find(']', colon) == std::string::npos) {
        int port = 0;
        auto digits = std::string_view(value).substr(colon + 1);
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (error == std::errc() && end == digits.data() + digits.size() && port > 0 && port < 65536)
            return { value.substr(0, colon), port };
    }
    return { value, kMessageServerPort };
}

}

// Hands the client's reports to the manager, whose life is the process's; reports of a
// client that was replaced in the meantime are dropped.
class SocketIOManager::ClientDelegate : public kit::SocketIOClientDelegate {
public:
    explicit ClientDelegate(SocketIOManager& manager)
        : m_manager(manager)
    {
    }
    void socketIODidConnect(kit::SocketIOClient& client) override
    {
        if (current(client))
            m_manager.socketIODidConnect();
    }
    void didReceiveEvent(kit::SocketIOClient& client, const std::string& name, const json& args) override
    {
        if (current(client))
            m_manager.didReceiveEvent(name, args);
    }
    void onError(kit::SocketIOClient& client, const kit::Error& error) override
    {
        if (current(client))
            m_manager.onError(error);
    }
    void socketIODidDisconnect(kit::SocketIOClient& client, const std::optional<kit::Error>& error) override
    {
        if (current(client))
            m_manager.socketIODidDisconnect(error);
    }

private:
    bool current(const kit::SocketIOClient& client) const { return m_manager.m_socketIO.get() == &client; }
    SocketIOManager& m_manager;
};

SocketIOManager& SocketIOManager::sharedManager()
{
    static std::once_flag once;
    static std::shared_ptr<SocketIOManager> shared;
    std::call_once(once, [] {
        shared = kit::SharedFactory::make<SocketIOManager>();
        shared->setUp();
    });
    return *shared;
}

SocketIOManager::SocketIOManager() = default;
SocketIOManager::~SocketIOManager() = default;

void SocketIOManager::setToastHandler(std::function<void(const std::string&)> handler)
{
    if (!handler)
        handler = [](const std::string& text) { kit::log("toast: ", text); };
    toastHandler() = std::move(handler);
}

void SocketIOManager::setForcedLogoutHandler(std::function<void()> handler)
{
    forcedLogoutHandler() = std::move(handler);
}

void SocketIOManager::setUp()
{
    observeReachability();
    m_clientDelegate = std::make_shared<ClientDelegate>(*this);
    setSocketIO(kit::SocketIOClient::create());
    m_workQueue = std::make_unique<kit::SerialQueue>("SocketIOManager");
}

void SocketIOManager::observeReachability()
{
    auto& center = kit::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    center.addObserver(this, kit::Reachability::kChangedNotification,
        [this](const kit::Notification& notification) { networkStatusChanged(notification); });
}

void SocketIOManager::setSocketIO(std::shared_ptr<kit::SocketIOClient> client)
{
    if (client)
        client->setDelegate(m_clientDelegate);
    m_socketIO = std::move(client);
}

bool SocketIOManager::isConnected() const
{
    return m_socketIO && m_socketIO->isConnected();
}

void SocketIOManager::connectSocket()
{
    if (isConnected() || !Zun_Application::sharedApplication().isLogin())
        return;
    auto [host, port] = messageServer();
    kit::log("channel: connecting to ", host, ":", port);
    m_workQueue->async([client = m_socketIO, host, port] { client->connect(host, port); });
}

void SocketIOManager::disConnectSocket()
{
    m_disconnectForced = true;
    logoutSocketIO();
}

void SocketIOManager::logoutSocketIO()
{
    // The client reports the disconnect on the main thread like every other report.
    m_workQueue->async([client = m_socketIO] {
        client->sendEvent("logout", json::array());
        client->disconnectForced();
    });
}

void SocketIOManager::loginSocketIO()
{
    auto& application = Zun_Application::sharedApplication();
    const auto& userid = application.userid();
    const auto& nickname = application.nickname();
    if (!userid || userid->empty() || !nickname || nickname->empty())
        return;
    json login = { { "userid", *userid }, { "username", *nickname }, { "devicetype", "1" } };
    std::weak_ptr<SocketIOManager> weak = weak_from_this();
    auto answer = [weak](const json& args) {
        auto self = weak.lock();
        if (!self)
            return;
        long long value = ChatWireMessage::acknowledgementValue(args);
        kit::log("channel: login answered ", value);
        if (value == 1) {
            self->m_loginRefusals = 0;
            kit::Reachability::shared().start();
            return;
        }
        // A server that keeps refusing is asked again after a growing wait, never in a
        // tight loop; a new connection starts its own announcement.
        ++self->m_loginRefusals;
        std::uint64_t connection = self->m_connectionGeneration;
        kit::RunLoop::main().schedule(backoffDelay(self->m_loginRefusals), [weak, connection] {
            auto again = weak.lock();
            if (again && again->m_connectionGeneration == connection && again->isConnected())
                again->loginSocketIO();
        });
    };
    m_workQueue->async([client = m_socketIO, login = std::move(login), answer = std::move(answer)] {
        client->sendEvent("login", json::array({ login }), answer);
    });
}

bool SocketIOManager::canCarry(const json& message)
{
    // Measured with every character escaped, the largest form in which a server may pass
    // the message on: the partner's client must be able to take what this one sends.
    auto args = json::array({ message }).dump(-1, ' ', true, json::error_handler_t::replace);
    return args.size() + ChatWireMessage::eventName(message).size() + kEventFrameOverhead
        <= kit::kSocketIOMaxFrameBytes;
}

void SocketIOManager::sendMessage(const json& message)
{
    // A text that is not UTF-8 goes out with U+FFFD in place of what cannot be read, as
    // the client writes it; the key of its time-out must not fail on it either.
    std::string key = message.dump(-1, ' ', false, json::error_handler_t::replace);
    std::weak_ptr<SocketIOManager> weak = weak_from_this();
    if (!canCarry(message)) {
        kit::log("channel: a message of ", key.size(), " bytes is larger than the channel carries; not sent");
        kit::MainQueue::async([weak, message] {
            if (auto self = weak.lock())
                self->handleTimeOut(message);
        });
        return;
    }
    kit::RunLoop::main().performAfter(this, kTimeoutOperation, key, kSendTimeout, [weak, message] {
        if (auto self = weak.lock())
            self->handleTimeOut(message);
    });
    m_socketIO->sendEvent(
        ChatWireMessage::eventName(message), json::array({ message }), [weak, message, key](const json& args) {
            auto self = weak.lock();
            if (!self)
                return;
            kit::RunLoop::main().cancelPerforms(self.get(), std::string(kTimeoutOperation), key);
            long long value = ChatWireMessage::acknowledgementValue(args);
            kit::log("channel: message answered ", value);
            auto receiver = self->delegate();
            if (!receiver)
                return;
            if (value == 1)
                receiver->SocketIOManagerDidSendMessage(message);
            else
                receiver->SocketIOManagerFailSendMessage(message);
        });
}

void SocketIOManager::handleTimeOut(const json& message)
{
    if (auto receiver = delegate())
        receiver->SocketIOManagerFailSendMessage(message);
}

void SocketIOManager::networkStatusChanged(const kit::Notification& notification)
{
    const int* status = notification.value<int>(kit::Reachability::kStatusKey);
    if (status && *status != kit::Reachability::kNotReachable)
        connectSocket();
}

bool SocketIOManager::scheduleReconnect()
{
    // The counted reconnects come five seconds apart; after them the channel keeps trying
    // while somebody is signed in, waiting twice as long each time up to a minute, so an
    // outage longer than the counted tries does not leave it down for the session.
    if (m_reconnectPending)
        return true;
    if (m_reConnectCount > kMaxReconnectCount && !Zun_Application::sharedApplication().isLogin())
        return false;
    ++m_reConnectCount;
    double delay = m_reConnectCount <= kMaxReconnectCount + 1 ? kReconnectDelay
                                                              : backoffDelay(m_reConnectCount - kMaxReconnectCount);
    delay = std::max(delay, backoffDelay(m_quickDrops));
    m_reconnectPending = true;
    std::weak_ptr<SocketIOManager> weak = weak_from_this();
    kit::RunLoop::main().schedule(delay, [weak] {
        if (auto self = weak.lock()) {
            self->m_reconnectPending = false;
            self->connectSocket();
        }
    });
    return true;
}

void SocketIOManager::socketIODidConnect()
{
    kit::log("channel: connected");
    m_connectedAt = kit::Clock::current().now();
    m_reConnectCount = 0;
    m_loginRefusals = 0;
    ++m_connectionGeneration;
    if (auto receiver = delegate(); receiver && receiver->respondsToDidConnect())
        receiver->SocketIOManagerDidConnect();
    loginSocketIO();
}

void SocketIOManager::didReceiveEvent(const std::string& name, const json& args)
{
    kit::log("channel: received \"", name, "\"");
    if (name == "privateMsg" || name == "file") {
        if (!args.is_array() || args.empty() || !args[0].is_object()) {
            kit::log("channel: message without a message object dropped");
            return;
        }
        if (auto receiver = delegate(); receiver && receiver->respondsToDidReceiveMessage())
            receiver->SocketIOManagerDidReceiveMessage(args[0]);
    } else if (name == "cmd") {
        // The same account has signed in on another device.
        auto self = shared_from_this();
        toastHandler()("您的账号在别处登录,您被强制登出");
        if (auto signOut = forcedLogoutHandler())
            signOut();
        else
            kit::log("channel: forced logout without a session to end");
        kit::NotificationCenter::defaultCenter().post("LogoutBySystemNotification");
    }
}

void SocketIOManager::onError(const kit::Error& error)
{
    kit::log("channel: error ", error.description());
    if (auto receiver = delegate(); receiver && receiver->respondsToDidReceiveError())
        receiver->SocketIOManagerDidReceiveError(error);
    // A failed connect is retried while the network is up, and also while nobody watches
    // the network yet (before the first accepted login), since then no change of the
    // network would ever bring the channel back.
    auto& reachability = kit::Reachability::shared();
    if (reachability.isReachable() || !reachability.isRunning())
        scheduleReconnect();
}

void SocketIOManager::socketIODidDisconnect(const std::optional<kit::Error>& error)
{
    kit::log("channel: disconnected", error ? " (" + error->description() + ")" : std::string());
    if (auto receiver = delegate(); receiver && receiver->respondsToDidDisconnect())
        receiver->SocketIOManagerDidDisconnect();
    if (m_disconnectForced) {
        m_disconnectForced = false;
        return;
    }
    // The connect resets the count of tries, so a connection dropped again and again soon
    // after it came up is counted here instead; one that lasted starts the count again.
    bool quick = m_connectedAt && kit::Clock::current().now() - *m_connectedAt < kSettledConnectionSeconds;
    m_quickDrops = quick ? m_quickDrops + 1 : 0;
    m_connectedAt.reset();
    if (m_quickDrops > 1)
        kit::log("channel: dropped again soon after connecting; the next try waits ", backoffDelay(m_quickDrops),
            " seconds");
    scheduleReconnect();
}

void SocketIOManager::waitUntilIdle()
{
    m_workQueue->waitUntilIdle();
}

void SocketIOManager::resetForTesting()
{
    m_workQueue->waitUntilIdle();
    if (m_socketIO)
        m_socketIO->disconnectForced();
    m_delegate.reset();
    m_reConnectCount = 0;
    m_reconnectPending = false;
    m_loginRefusals = 0;
    m_quickDrops = 0;
    m_connectedAt.reset();
    ++m_connectionGeneration;
    m_disconnectForced = false;
    setSocketIO(kit::SocketIOClient::create());
    observeReachability();
}

}

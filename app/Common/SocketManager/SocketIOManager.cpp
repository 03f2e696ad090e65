#include "Common/SocketManager/SocketIOManager.h"

#include "kit/foundation/RunLoop.h"

#include <mutex>
#include <nlohmann/json.hpp>

namespace zun {

class SocketIOManager::ClientDelegate { };

SocketIOManager& SocketIOManager::sharedManager()
{
    static std::once_flag once;
    static std::shared_ptr<SocketIOManager> shared;
    std::call_once(once, [] {
        shared.reset(new SocketIOManager());
        shared->setUp();
    });
    return *shared;
}

SocketIOManager::SocketIOManager() = default;
SocketIOManager::~SocketIOManager() = default;

void SocketIOManager::setUp()
{
    m_workQueue = std::make_unique<kit::SerialQueue>("SocketIOManager");
}

void SocketIOManager::connectSocket()
{
}

void SocketIOManager::disConnectSocket()
{
    m_disconnectForced = true;
    logoutSocketIO();
}

void SocketIOManager::sendMessage(const nlohmann::json&)
{
}
bool SocketIOManager::isConnected() const
{
    return false;
}
void SocketIOManager::loginSocketIO()
{
}
void SocketIOManager::logoutSocketIO()
{
}
void SocketIOManager::handleTimeOut(const nlohmann::json& message)
{
    if (auto receiver = delegate())
        receiver->SocketIOManagerFailSendMessage(message);
}
void SocketIOManager::networkStatusChanged(const kit::Notification&)
{
}
void SocketIOManager::setSocketIO(std::shared_ptr<kit::SocketIOClient> client)
{
    m_socketIO = std::move(client);
}
void SocketIOManager::resetForTesting()
{
    m_delegate.reset();
    m_reConnectCount = 0;
    m_disconnectForced = false;
}

}

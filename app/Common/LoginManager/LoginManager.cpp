#include "LoginManager.h"

#include "kit/foundation/UserDefaults.h"

namespace zun {

namespace {

    constexpr const char* kLoginStatusKey = "loginStatus";
    constexpr const char* kLoginTypeKey = "loginType";

}

LoginManager& LoginManager::sharedInstance()
{
    static LoginManager shared;
    return shared;
}

LoginManager::LoginManager()
{
    auto& defaults = kit::UserDefaults::standard();
    m_loginStatus = defaults.boolForKey(kLoginStatusKey);
    m_loginType = static_cast<std::int32_t>(defaults.integerForKey(kLoginTypeKey));
}

void LoginManager::loginOut()
{
    if (!m_loginStatus)
        return;
    m_loginStatus = false;
    kit::UserDefaults::standard().setBool(kLoginStatusKey, false);
    switch (m_loginType) {
    case kLoginTypeQQ:
    case kLoginTypeSina:
    case kLoginTypeWeiXin:
        if (m_providerLogout)
            m_providerLogout(m_loginType);
        break;
    default:
        break;
    }
}

}

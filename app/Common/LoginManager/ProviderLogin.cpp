/*
 * Builds the form from a provider's name, optional user id and profile, sets the login kind on the
 * shared login manager and then posts the form through it; the saved variant sends an empty
 * profile.
 */
#include "ProviderLogin.h"

#include "Common/LoginManager/LoginManager.h"

#include <map>
#include <nlohmann/json.hpp>

namespace zun {

void ProviderLogin::handOver(std::int32_t loginType, const std::string& type, const std::optional<std::string>& openid,
    const nlohmann::json& info)
{
    // The profile is pretty-printed with two-space indents, non-ASCII text is kept as it is, and
    // invalid UTF-8 is replaced rather than throwing.
    std::map<std::string, std::string> form { { "type", type },
        { "info", info.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) } };
    if (openid)
        form["openid"] = *openid;
    auto& manager = LoginManager::sharedInstance();
    manager.setLoginType(loginType);
    manager.loginWithData(form);
}

void ProviderLogin::handOverSaved(
    std::int32_t loginType, const std::string& type, const std::optional<std::string>& openid)
{
    nlohmann::json info = nlohmann::json::object();
    for (const char* member : { "sex", "nickname", "city", "headimgurl", "province" })
        info[member] = "";
    handOver(loginType, type, openid, info);
}

}

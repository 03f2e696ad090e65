#pragma once
// The hand-over of a QQ, WeChat or Weibo login to the login manager, shared by the three
// account managers: the login kind is set first, then the form with the provider's name,
// its user id and the user's profile as pretty-printed JSON text is posted.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace zun {

class ProviderLogin {
public:
    // An openid of none is left out of the form.
    static void handOver(std::int32_t loginType, const std::string& type, const std::optional<std::string>& openid,
        const nlohmann::json& info);
    // The automatic login of a provider: the stored id and the five profile members empty.
    static void handOverSaved(
        std::int32_t loginType, const std::string& type, const std::optional<std::string>& openid);
};

}

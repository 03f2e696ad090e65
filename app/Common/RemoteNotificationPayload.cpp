#include "Common/RemoteNotificationPayload.h"

#include <nlohmann/json.hpp>

namespace zun {

std::optional<std::string> RemoteNotificationPayload::textOf(const nlohmann::json& payload, const char* key)
{
    if (!payload.is_object())
        return std::nullopt;
    auto found = payload.find(key);
    if (found == payload.end())
        return std::nullopt;
    if (found->is_string())
        return found->get<std::string>();
    if (found->is_number_integer())
        return std::to_string(found->get<long long>());
    if (found->is_number())
        return found->dump();
    return std::nullopt;
}

long long RemoteNotificationPayload::typeOf(const nlohmann::json& payload)
{
    auto text = textOf(payload, "type");
    if (!text)
        return 0;
    // As the phone reads a number from a text: leading spaces, then the leading digits.
    try {
        return std::stoll(*text);
    } catch (...) {
        return 0;
    }
}

}

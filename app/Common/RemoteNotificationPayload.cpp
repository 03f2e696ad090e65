#include "Common/RemoteNotificationPayload.h"

#include "kit/foundation/Text.h"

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
    // As the phone reads a number from a text: leading blanks, a sign, the leading digits.
    return kit::leadingInteger(textOf(payload, "type").value_or(""));
}

}

#pragma once
// How the app reads a remote-notification payload: a JSON object whose "type", "title",
// "vid", "uid", "did", "nickname" and "userface" may each be a text or a number, and whose
// push-service object "xg" carries the sending time "ts". The shell and the games home
// read payloads through it, so that both take a value the same way.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace zun {

class RemoteNotificationPayload {
public:
    // A value as text: texts as they are, numbers in decimal; none when the key is
    // missing, holds anything else, or the payload is not an object.
    [[nodiscard]] static std::optional<std::string> textOf(const nlohmann::json& payload, const char* key);
    // "type" read as an integer: a number, or the leading number of a text; 0 when missing
    // or unreadable.
    [[nodiscard]] static long long typeOf(const nlohmann::json& payload);
};

}

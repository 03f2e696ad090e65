#pragma once
// The push-notification kit, in place of the phone's push service: the app starts it with
// its access id and key, gives it the re-register hook (the app's own registration for
// remote notifications, which the service runs when it decides that the device should
// register), asks whether the user has unregistered from the service, and has it turn a
// device token into hexadecimal text.
//
// The service does not exist on this machine. The stand-in keeps what the app gave it and
// records every call; nothing leaves the machine. Once started, it runs the hook when the
// app hands it over, as the service does for a device it has not seen; `reregister` plays
// a later run of it. The user has not unregistered unless a test says so.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class PushKit {
public:
    using ReregisterHook = std::function<void()>;

    // One call as the app made it: the kind ("startApp", "initForReregister",
    // "reregister") and its texts. The access key is kept apart (accessKey), never here.
    struct Event {
        std::string kind;
        std::vector<std::string> values;
        friend bool operator==(const Event&, const Event&) = default;
    };

    static void startApp(std::uint32_t accessId, const std::string& accessKey);
    [[nodiscard]] static bool isStarted();
    [[nodiscard]] static std::uint32_t accessId();
    [[nodiscard]] static const std::string& accessKey();

    // Keeps the hook; after a start it runs it at once.
    static void initForReregister(ReregisterHook hook);
    // The service decides again that the device should register: runs the kept hook.
    static void reregister();

    // Whether the user turned the service off for this device.
    [[nodiscard]] static bool isUnregistered();
    static void setUnregistered(bool unregistered);

    // The token as lower-case hexadecimal text, two digits a byte; none for empty data.
    [[nodiscard]] static std::optional<std::string> deviceTokenString(const std::vector<std::uint8_t>& deviceToken);

    // What the app asked of the kit, oldest first; main thread only.
    [[nodiscard]] static const std::vector<Event>& events();
    // Tests: runs inside startApp once the start is recorded, to see what came before it.
    static void setStartObserver(std::function<void()> observer);
    static void reset();
};

}

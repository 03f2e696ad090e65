#pragma once
// The analytics kit, in place of the phone's page and version statistics service: the app
// starts it with its key, report policy and channel, gives it its version, asks it to look
// for a newer version, and reports when each screen begins and ends being shown. Nothing
// leaves the machine: the stand-in records every call so that tests can read what the app
// told it, and it knows of no newer version, so its version check never shows an alert.

#include <string>
#include <vector>

namespace kit {

class Analytics {
public:
    // One call as the app made it: the kind ("start", "appVersion", "checkUpdate",
    // "beginLogPageView", "endLogPageView") and its texts in the order given.
    struct Event {
        std::string kind;
        std::vector<std::string> values;
        friend bool operator==(const Event&, const Event&) = default;
    };

    static void startWithAppkey(const std::string& appKey, int reportPolicy, const std::string& channelId);
    static void setAppVersion(const std::string& version);
    // The stand-in knows of no newer version: the call is recorded and no alert appears.
    static void checkUpdate(
        const std::string& title, const std::string& cancelButtonTitle, const std::string& otherButtonTitle);
    static void beginLogPageView(const std::string& pageName);
    static void endLogPageView(const std::string& pageName);

    // What the app told the kit, oldest first; main thread only, as every screen call is.
    [[nodiscard]] static const std::vector<Event>& events();
    // The pages begun and not yet ended, in the order they began.
    [[nodiscard]] static std::vector<std::string> openPages();
    static void reset();
};

}

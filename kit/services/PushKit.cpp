/*
 * Every static PushKit call reads and writes one process-wide PushState. startApp stores the id
 * and key, initForReregister keeps the hook and runs it only if startApp has already run, and
 * reregister runs whatever hook is kept at that moment. Each of these three calls appends an Event
 * to the log, and reset replaces the whole state, the hook and the observer included.
 */
#include "kit/services/PushKit.h"

namespace kit {

namespace {

struct PushState {
    bool started = false;
    std::uint32_t accessId = 0;
    std::string accessKey;
    PushKit::ReregisterHook hook;
    bool unregistered = false;
    std::vector<PushKit::Event> events;
    std::function<void()> startObserver;
};

PushState& pushState()
{
    static PushState s;
    return s;
}

}

void PushKit::startApp(std::uint32_t accessId, const std::string& accessKey)
{
    auto& s = pushState();
    s.started = true;
    s.accessId = accessId;
    s.accessKey = accessKey;
    // Only the id goes into the event, as decimal text: id 42 gives the values {"42"}.
    s.events.push_back({ "startApp", { std::to_string(accessId) } });
    // The observer runs after the event is pushed and after started is set, so it already sees
    // this start recorded.
    if (auto observer = s.startObserver)
        observer();
}

bool PushKit::isStarted()
{
    return pushState().started;
}

std::uint32_t PushKit::accessId()
{
    return pushState().accessId;
}

const std::string& PushKit::accessKey()
{
    return pushState().accessKey;
}

void PushKit::initForReregister(ReregisterHook hook)
{
    auto& s = pushState();
    s.hook = std::move(hook);
    s.events.push_back({ "initForReregister", {} });
    // A service that was never started knows no app to register for.
    if (s.started)
        reregister();
}

void PushKit::reregister()
{
    auto& s = pushState();
    s.events.push_back({ "reregister", {} });
    // A copy: the hook may hand over a new hook while it runs.
    if (auto hook = s.hook)
        hook();
}

bool PushKit::isUnregistered()
{
    return pushState().unregistered;
}

void PushKit::setUnregistered(bool unregistered)
{
    pushState().unregistered = unregistered;
}

std::optional<std::string> PushKit::deviceTokenString(const std::vector<std::uint8_t>& deviceToken)
{
    if (deviceToken.empty())
        return std::nullopt;
    // Each byte becomes two digits, the high four bits first: byte 0xA7 gives 10 → 'a' and 7 →
    // '7', so the token {0x0f, 0xA7} becomes "0fa7".
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(deviceToken.size() * 2);
    for (auto byte : deviceToken) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0f];
    }
    return text;
}

const std::vector<PushKit::Event>& PushKit::events()
{
    return pushState().events;
}

void PushKit::setStartObserver(std::function<void()> observer)
{
    pushState().startObserver = std::move(observer);
}

void PushKit::reset()
{
    // Assigning a fresh PushState clears the log, the key, the hook, the observer and the
    // unregistered flag together.
    pushState() = PushState {};
}

}

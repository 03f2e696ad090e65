/*
 * Records each analytics call in a list of events and keeps a second list of the page names begun
 * and not yet ended. events() and openPages() read these lists, and reset() empties both.
 */
#include "kit/services/Analytics.h"

#include <algorithm>

namespace kit {

namespace {

// Function-local statics are built on first use, so each list exists before any call reaches it.
std::vector<Analytics::Event>& recorded()
{
    static std::vector<Analytics::Event> events;
    return events;
}

std::vector<std::string>& pages()
{
    static std::vector<std::string> open;
    return open;
}

}

void Analytics::startWithAppkey(const std::string& appKey, int reportPolicy, const std::string& channelId)
{
    recorded().push_back({ "start", { appKey, std::to_string(reportPolicy), channelId } });
}

void Analytics::setAppVersion(const std::string& version)
{
    recorded().push_back({ "appVersion", { version } });
}

void Analytics::checkUpdate(
    const std::string& title, const std::string& cancelButtonTitle, const std::string& otherButtonTitle)
{
    recorded().push_back({ "checkUpdate", { title, cancelButtonTitle, otherButtonTitle } });
}

void Analytics::beginLogPageView(const std::string& pageName)
{
    recorded().push_back({ "beginLogPageView", { pageName } });
    pages().push_back(pageName);
}

void Analytics::endLogPageView(const std::string& pageName)
{
    recorded().push_back({ "endLogPageView", { pageName } });
    // The latest page of that name ends, as nested appearances of one class end in turn.
    auto& open = pages();
    // The reverse search finds the last entry of that name. std::next(it).base() turns it into the
    // forward iterator of the same element. With open [A, B, A], ending A leaves [A, B]. Ending a
    // page that was never begun records the event and changes no list.
    auto it = std::find(open.rbegin(), open.rend(), pageName);
    if (it != open.rend())
        open.erase(std::next(it).base());
}

const std::vector<Analytics::Event>& Analytics::events()
{
    return recorded();
}

std::vector<std::string> Analytics::openPages()
{
    // Returns a copy, so the caller's list does not change with later calls.
    return pages();
}

void Analytics::reset()
{
    recorded().clear();
    pages().clear();
}

}

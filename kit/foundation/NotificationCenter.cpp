/*
 * Observers sit in one vector in the order they were added, each with an id from a counter that
 * only goes up. post first collects the ids of the matching entries, then looks each one up again
 * before calling it. This lets an observer added during delivery wait for the next post, and lets
 * one removed during delivery be skipped.
 */
#include "kit/foundation/NotificationCenter.h"

#include <algorithm>

namespace kit {

NotificationCenter& NotificationCenter::defaultCenter()
{
    // The center is allocated once and never freed, so it stays usable while the process exits.
    static auto* center = new NotificationCenter;
    return *center;
}

ObserverId NotificationCenter::addObserver(
    const void* owner, std::string name, std::function<void(const Notification&)> block, const void* object)
{
    ObserverId id = m_nextId++;
    m_entries.push_back(Entry { id, owner, std::move(name), object,
        std::make_shared<std::function<void(const Notification&)>>(std::move(block)) });
    return id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    std::erase_if(m_entries, [&](const Entry& e) { return e.id == id; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name)
{
    // An empty name removes every observation of the owner.
    std::erase_if(m_entries, [&](const Entry& e) { return e.owner == owner && (name.empty() || e.name == name); });
}

void NotificationCenter::post(const Notification& notification)
{
    // Deliver to the observers registered now; skip any removed on the way.
    std::vector<ObserverId> ids;
    for (auto const& e : m_entries) {
        // An empty name matches any name, and a null object matches any sender.
        if ((e.name.empty() || e.name == notification.name) && (!e.object || e.object == notification.object))
            ids.push_back(e.id);
    }
    for (auto id : ids) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.id == id; });
        if (it == m_entries.end())
            continue;
        // The shared pointer is copied first, so the function stays alive even when the call
        // erases its own entry.
        auto block = it->block;
        (*block)(notification);
    }
}

void NotificationCenter::post(std::string name, const void* object, UserInfo userInfo)
{
    post(Notification { std::move(name), object, std::move(userInfo) });
}

std::size_t NotificationCenter::observerCount(const std::string& name) const
{
    // Only exact names are counted, so observers of every name (empty name) are not counted under
    // "x".
    return std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.name == name; });
}

void NotificationCenter::reset()
{
    m_entries.clear();
}

}

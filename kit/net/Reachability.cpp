#include "kit/net/Reachability.h"

#include "kit/foundation/NotificationCenter.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace kit {

namespace {

constexpr double kCheckInterval = 2;

// WiFi when some interface other than the loopback is up with an address; a desktop
// has no mobile network to tell apart.
int interfaceStatus()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return Reachability::kNotReachable;
    int status = Reachability::kNotReachable;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP)
            || !(entry->ifa_flags & IFF_RUNNING))
            continue;
        if (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6)
            status = Reachability::kViaWiFi;
    }
    ::freeifaddrs(list);
    return status;
}

}

Reachability& Reachability::shared()
{
    static Reachability* monitor = new Reachability();
    return *monitor;
}

void Reachability::start()
{
    if (isRunning())
        return;
    m_timer = RunLoop::main().schedule(
        kCheckInterval, [this] { check(); }, kCheckInterval);
    check();
}

void Reachability::stop()
{
    if (m_timer)
        RunLoop::main().cancelTimer(m_timer);
    m_timer = 0;
}

void Reachability::setProbe(std::function<int()> probe)
{
    m_probe = std::move(probe);
}

void Reachability::check()
{
    int status = m_probe ? m_probe() : interfaceStatus();
    if (status == m_status)
        return;
    m_status = status;
    NotificationCenter::defaultCenter().post(kChangedNotification, this, { { kStatusKey, status } });
}

void Reachability::reset()
{
    stop();
    m_probe = nullptr;
    m_status = kUnknown;
}

}

/*
 * Decides the monitor's status on the main run loop. A repeating timer calls check, which at once
 * applies what the interfaces show, combined with the last connection type NetworkManager gave,
 * and then asks NetworkManager again on a background queue. The answer comes back through the main
 * queue and is applied only when it differs from the stored type and the monitor still runs. apply
 * posts the notification only on a change, and a probe set for tests replaces both lookups.
 */
#include "kit/net/Reachability.h"

#include "kit/foundation/NotificationCenter.h"

#include <gio/gio.h>
#include <ifaddrs.h>
#include <net/if.h>

namespace kit {

namespace {

// Seconds used both as the delay before the first tick and as the repeat interval.
constexpr double kCheckInterval = 2;

// WiFi when some interface other than the loopback is up with an address; a desktop
// has no mobile network to tell apart.
int interfaceStatus()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return Reachability::kNotReachable;
    // One qualifying interface is enough; later entries can set the status to WiFi but never lower
    // it.
    int status = Reachability::kNotReachable;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Skips entries with no address, the loopback, and interfaces that are down or not
        // running.
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP)
            || !(entry->ifa_flags & IFF_RUNNING))
            continue;
        if (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6)
            status = Reachability::kViaWiFi;
    }
    ::freeifaddrs(list);
    return status;
}

// NetworkManager's type of the primary connection ("802-11-wireless", "gsm", ...), or
// empty when NetworkManager does not answer. Blocks for at most a second: never call it on
// the main thread.
std::string primaryConnectionType()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return {};
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.NetworkManager",
        "/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.NetworkManager", "PrimaryConnectionType"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, &error);
    // The bus reference is dropped right after the call, whether the call succeeded or not.
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return {};
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string type;
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        type = g_variant_get_string(value, nullptr);
    if (value)
        g_variant_unref(value);
    g_variant_unref(reply);
    return type;
}

}

int Reachability::statusWithPrimaryConnection(int interfaceStatus, std::string_view connectionType)
{
    // For example, (kViaWiFi, "gsm") gives kViaWWAN, while (kNotReachable, "gsm") stays
    // kNotReachable because no usable interface address was found.
    if (interfaceStatus > kNotReachable && (connectionType == "gsm" || connectionType == "cdma"))
        return kViaWWAN;
    return interfaceStatus;
}

Reachability& Reachability::shared()
{
    // Never deleted, so calls queued on the main thread can still reach the monitor through
    // shared() at any time.
    static Reachability* monitor = new Reachability();
    return *monitor;
}

void Reachability::start()
{
    if (isRunning())
        return;
    // The timer is set before the first check, so isRunning is already true when a NetworkManager
    // answer from that check arrives.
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
    if (m_probe) {
        apply(m_probe());
        return;
    }
    apply(statusWithPrimaryConnection(interfaceStatus(), m_primaryConnectionType));
    askNetworkManager();
}

void Reachability::askNetworkManager()
{
    // At most one question is in flight; ticks that come meanwhile reuse the stored type.
    if (m_asking)
        return;
    m_asking = true;
    // Neither lambda captures this: the result reaches the monitor through shared() on the main
    // thread, so m_asking and the stored type are touched only there.
    BackgroundQueue::async([] {
        std::string type = primaryConnectionType();
        MainQueue::async([type = std::move(type)] {
            auto& monitor = shared();
            monitor.m_asking = false;
            // A probe set while the question was out takes precedence, and an unchanged type needs
            // no new status.
            if (monitor.m_probe || type == monitor.m_primaryConnectionType)
                return;
            monitor.m_primaryConnectionType = type;
            // A stopped monitor still stores the new type but announces nothing.
            if (monitor.isRunning())
                monitor.apply(statusWithPrimaryConnection(interfaceStatus(), type));
        });
    });
}

void Reachability::apply(int status)
{
    if (status == m_status)
        return;
    m_status = status;
    NotificationCenter::defaultCenter().post(kChangedNotification, this, { { kStatusKey, status } });
}

// Returns to the state of a new monitor, so after the next start the first status is announced
// even if it equals the last run's.
void Reachability::reset()
{
    stop();
    m_probe = nullptr;
    m_status = kUnknown;
    m_primaryConnectionType.clear();
    m_asking = false;
}

}

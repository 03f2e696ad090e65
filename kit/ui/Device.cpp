/*
 * Keeps the one process-wide device: its profile, its orientation and a nesting count of requests
 * for orientation notifications. A notification is posted only on a real change, and only while
 * that count is above zero.
 */
#include "kit/ui/Device.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/GraphicsContext.h"

#include <charconv>

namespace kit {

Device& Device::currentDevice()
{
    static Device device;
    return device;
}

void Device::setProfile(DeviceProfile profile)
{
    m_profile = std::move(profile);
    setDeviceScale(m_profile.scale);
}

double Device::systemVersionNumber() const
{
    const auto& text = m_profile.systemVersion;
    double version = 0;
    // from_chars stops at the first character that cannot continue the number, and it leaves
    // version at 0 when no number starts the text.
    std::from_chars(text.data(), text.data() + text.size(), version);
    return version;
}

void Device::beginGeneratingDeviceOrientationNotifications()
{
    ++m_generating;
}

void Device::endGeneratingDeviceOrientationNotifications()
{
    // Extra end calls stop at zero instead of going negative, so one later begin still turns the
    // notifications on.
    if (m_generating > 0)
        --m_generating;
}

void Device::setOrientation(DeviceOrientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    if (isGeneratingDeviceOrientationNotifications())
        NotificationCenter::defaultCenter().post(kOrientationDidChangeNotification, this);
}

void Device::reset()
{
    setProfile({});
    m_orientation = DeviceOrientation::Portrait;
    m_generating = 0;
}

}

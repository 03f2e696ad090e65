/*
 * Maps driver class names to framebuffer openers in one shared instance. Construction and reset()
 * leave only the X display, filed under the first name of driverClassNames(). matching() walks the
 * caller's names in order.
 */
#include "kit/display/DisplayService.h"

#include "kit/display/XDisplayFramebuffer.h"

namespace kit {

DisplayService& DisplayService::shared()
{
    static DisplayService service;
    return service;
}

const std::vector<std::string>& DisplayService::driverClassNames()
{
    static const std::vector<std::string> names { "AppleH1CLCD", "AppleM2CLCD", "AppleCLCD" };
    return names;
}

DisplayService::DisplayService()
{
    reset();
}

void DisplayService::reset()
{
    m_drivers.clear();
    m_drivers[driverClassNames().front()] = [] { return XDisplayFramebuffer::open(); };
}

void DisplayService::registerDriver(const std::string& className, Opener opener)
{
    m_drivers[className] = std::move(opener);
}

void DisplayService::unregisterDriver(const std::string& className)
{
    m_drivers.erase(className);
}

DisplayService::Opener DisplayService::matching(const std::vector<std::string>& classNames) const
{
    for (const auto& name : classNames) {
        // A name registered with an empty opener counts as unregistered, so the search moves on to
        // the next name.
        if (auto found = m_drivers.find(name); found != m_drivers.end() && found->second)
            return found->second;
    }
    return {};
}

}

#include "kit/services/LocationManager.h"

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <string>
#include <string_view>

namespace kit {

namespace {

std::mutex& sourceLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<PositionSource>& currentSource()
{
    static std::shared_ptr<PositionSource> source = std::make_shared<StandardPositionSource>();
    return source;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool parseDegrees(std::string_view text, double limit, double& value)
{
    text = trimmed(text);
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value)
        && std::fabs(value) <= limit;
}

}

std::shared_ptr<LocationManager> LocationManager::create()
{
    return std::shared_ptr<LocationManager>(new LocationManager());
}

void LocationManager::setPositionSource(std::shared_ptr<PositionSource> source)
{
    std::lock_guard guard(sourceLock());
    currentSource() = source ? std::move(source) : std::make_shared<StandardPositionSource>();
}

std::shared_ptr<PositionSource> LocationManager::positionSource()
{
    std::lock_guard guard(sourceLock());
    return currentSource();
}

bool LocationManager::locationServicesEnabled()
{
    return positionSource()->servicesEnabled();
}

void LocationManager::startUpdatingLocation()
{
    if (m_updating)
        return;
    m_updating = true;
    ask(++m_generation);
}

void LocationManager::ask(std::uint64_t generation)
{
    std::weak_ptr<LocationManager> weak = weak_from_this();
    auto source = positionSource();
    const double accuracy = m_desiredAccuracy;
    BackgroundQueue::async([weak, source, accuracy, generation] {
        auto fix = std::make_shared<Result<Coordinate>>(source->locate(accuracy));
        MainQueue::async([weak, fix, generation] {
            auto strong = weak.lock();
            // A stop, or a later start, makes this answer one that nobody waits for.
            if (!strong || !strong->m_updating || strong->m_generation != generation)
                return;
            if (!*fix) {
                MainQueue::after(kRetrySeconds, [weak, generation] {
                    auto again = weak.lock();
                    if (again && again->m_updating && again->m_generation == generation)
                        again->ask(generation);
                });
            }
            auto delegate = strong->m_delegate.lock();
            if (!delegate)
                return;
            if (*fix)
                delegate->didUpdateLocation(*strong, **fix);
            else
                delegate->didFailWithError(*strong, fix->error());
        });
    });
}

void LocationManager::stopUpdatingLocation()
{
    m_updating = false;
    ++m_generation;
}

Result<Coordinate> StandardPositionSource::fromSetting()
{
    const std::string setting = Settings::string("location");
    const auto comma = setting.find(',');
    Coordinate coordinate;
    if (comma == std::string::npos || !parseDegrees(std::string_view(setting).substr(0, comma), 90, coordinate.latitude)
        || !parseDegrees(std::string_view(setting).substr(comma + 1), 180, coordinate.longitude))
        return fail("location", 1, "no position available");
    return coordinate;
}

Result<Coordinate> StandardPositionSource::locate(double desiredAccuracy)
{
    (void)desiredAccuracy;
    return fromSetting();
}

}

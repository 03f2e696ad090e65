/*
 * Drives position updates for LocationManager objects from one process-wide PositionSource guarded
 * by a lock, a StandardPositionSource unless one is set. startUpdatingLocation asks the source for
 * updates tagged with a generation number. Each answer moves to the main queue and reaches the
 * delegate only while the manager lives, is still updating and has the same generation. A failure
 * ends the updates and asks again after kRetrySeconds. StandardPositionSource uses GeoClue2 unless
 * ZUN_TEST is set, and falls back to the "location" setting, written as "latitude,longitude", when
 * GeoClue2 fails.
 */
#include "kit/services/LocationManager.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/services/GeoClue.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace kit {

namespace {

std::mutex& sourceLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<PositionSource>& currentSource()
{
    // The default source is made on first use.
    static std::shared_ptr<PositionSource> source = std::make_shared<StandardPositionSource>();
    return source;
}

std::string_view trimmed(std::string_view text)
{
    // Only spaces and tabs are trimmed.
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
    // " 48.85 " passes. "48.85x" fails because text is left over, and "-91" fails against a limit
    // of 90.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value)
        && std::fabs(value) <= limit;
}

}

std::shared_ptr<LocationManager> LocationManager::create()
{
    // The manager must be owned by a shared_ptr, since ask and deliver use weak_from_this and
    // shared_from_this.
    return std::shared_ptr<LocationManager>(new LocationManager());
}

void LocationManager::setPositionSource(std::shared_ptr<PositionSource> source)
{
    std::lock_guard guard(sourceLock());
    // Passing null puts back a new standard source.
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

LocationManager::~LocationManager()
{
    if (m_updates)
        m_updates->stop();
}

void LocationManager::startUpdatingLocation()
{
    // A second start while updating changes nothing; only a fresh start takes a new generation.
    if (m_updating)
        return;
    m_updating = true;
    ask(++m_generation);
}

void LocationManager::ask(std::uint64_t generation)
{
    // Any earlier updates are stopped before new ones start.
    endUpdates();
    std::weak_ptr<LocationManager> weak = weak_from_this();
    m_updates = positionSource()->startUpdates(
        PositionRequest { m_desiredAccuracy, m_distanceFilter }, [weak, generation](Result<Coordinate> fix) {
            MainQueue::async([weak, generation, fix = std::move(fix)] {
                if (auto strong = weak.lock())
                    strong->deliver(generation, fix);
            });
        });
}

void LocationManager::deliver(std::uint64_t generation, const Result<Coordinate>& fix)
{
    // A stop, or a later start, makes this answer one that nobody waits for.
    if (!m_updating || m_generation != generation)
        return;
    // The retry keeps the same generation, so a stop or restart in the meantime, which changes the
    // generation, cancels it.
    if (!fix) {
        // The source has nothing more to say; it is asked again after a while.
        endUpdates();
        std::weak_ptr<LocationManager> weak = weak_from_this();
        MainQueue::after(kRetrySeconds, [weak, generation] {
            auto again = weak.lock();
            if (again && again->m_updating && again->m_generation == generation)
                again->ask(generation);
        });
    }
    // The delegate may stop or drop the manager while it hears the answer.
    auto keep = shared_from_this();
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    if (fix)
        delegate->didUpdateLocation(*this, *fix);
    else
        delegate->didFailWithError(*this, fix.error());
}

void LocationManager::endUpdates()
{
    if (auto updates = std::exchange(m_updates, nullptr))
        updates->stop();
}

void LocationManager::stopUpdatingLocation()
{
    m_updating = false;
    // Changing the generation makes every queued answer and any pending retry stale.
    ++m_generation;
    endUpdates();
}

std::shared_ptr<PositionUpdates> PositionSource::startUpdates(const PositionRequest& request, Report report)
{
    // One answer; a late one is dropped by the manager, so there is nothing to stop.
    struct Once : PositionUpdates {
        void stop() override { }
    };
    // Runs locate once on the background queue; the captured source stays alive until it answers.
    BackgroundQueue::async([source = shared_from_this(), accuracy = request.desiredAccuracy,
                               report = std::move(report)] { report(source->locate(accuracy)); });
    return std::make_shared<Once>();
}

StandardPositionSource::StandardPositionSource()
{
    // Tests never reach the system bus; they hand a private bus to the other constructor.
    const char* test = std::getenv("ZUN_TEST");
    // An empty ZUN_TEST counts as unset.
    if (!test || !*test)
        m_geoClue = GeoClueOptions {};
}

StandardPositionSource::StandardPositionSource(std::optional<GeoClueOptions> geoClue)
    : m_geoClue(std::move(geoClue))
{
}

std::shared_ptr<PositionUpdates> StandardPositionSource::startUpdates(const PositionRequest& request, Report report)
{
    if (!m_geoClue)
        return PositionSource::startUpdates(request, std::move(report));
    // A GeoClue2 failure is replaced by the setting's answer, which can itself be a failure and
    // then leads the manager to retry.
    return startGeoClue(*m_geoClue, request, [report = std::move(report)](Result<Coordinate> fix) {
        if (fix)
            return report(std::move(fix));
        kit::log("location: GeoClue2 does not answer (", fix.error().message, "); trying the setting");
        report(fromSetting());
    });
}

Result<Coordinate> StandardPositionSource::fromSetting()
{
    const std::string setting = Settings::string("location");
    const auto comma = setting.find(',');
    Coordinate coordinate;
    // "48.85, 2.35" gives 48.85 and 2.35. A setting with no comma fails, and "1,2,3" fails because
    // "2,3" does not read as one number.
    if (comma == std::string::npos || !parseDegrees(std::string_view(setting).substr(0, comma), 90, coordinate.latitude)
        || !parseDegrees(std::string_view(setting).substr(comma + 1), 180, coordinate.longitude))
        return fail("location", 1, "no position available");
    return coordinate;
}

Result<Coordinate> StandardPositionSource::locate(double desiredAccuracy)
{
    if (!m_geoClue)
        return fromSetting();
    // The first answer of a run of updates, which ends as soon as it came. GeoClue2 answers
    // or is given up within its own time limit; the margin only covers the hand-over.
    auto answer = std::make_shared<std::promise<Result<Coordinate>>>();
    auto once = std::make_shared<std::once_flag>();
    auto future = answer->get_future();
    auto updates = startUpdates(PositionRequest { desiredAccuracy, 0 },
        [answer, once](Result<Coordinate> fix) { std::call_once(*once, [&] { answer->set_value(std::move(fix)); }); });
    // An answerSeconds of 10 waits at most 15 seconds.
    const auto limit = std::chrono::duration<double>(std::max(0.0, m_geoClue->answerSeconds) + 5);
    Result<Coordinate> fix = future.wait_for(limit) == std::future_status::ready
        ? future.get()
        : fail("location", 1, "no position available");
    // Updates are stopped after a timeout too. A late answer still finds its promise alive through
    // the shared pointer and is ignored by call_once.
    updates->stop();
    return fix;
}

}

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/SharedFactory.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace kit {

RunLoop::RunLoop()
    : m_thread(std::this_thread::get_id())
{
}

const char* leakSuppressions();

RunLoop& RunLoop::main()
{
    // Keeps the sanitizer's suppression list linked into every program.
    [[maybe_unused]] static const char* suppressions = leakSuppressions();
    static RunLoop* loop = new RunLoop;
    return *loop;
}

void RunLoop::post(Task task)
{
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back(std::move(task));
        hook = m_wakeHook;
    }
    m_wake.notify_all();
    if (hook)
        hook();
}

void RunLoop::setWakeHook(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_wakeHook = std::move(hook);
}

TimerId RunLoop::schedule(double delay, Task task, double repeatInterval)
{
    TimerId id = m_nextId++;
    TimerKey key { Clock::current().uptime() + std::max(delay, 0.0), id };
    m_timers.emplace(key, TimerEntry { std::move(task), repeatInterval, nullptr, {}, {} });
    m_timerKeys.emplace(id, key);
    return id;
}

void RunLoop::cancelTimer(TimerId id)
{
    auto it = m_timerKeys.find(id);
    if (it == m_timerKeys.end())
        return;
    m_timers.erase(it->second);
    m_timerKeys.erase(it);
}

bool RunLoop::isScheduled(TimerId id) const
{
    return m_timerKeys.contains(id);
}

TimerId RunLoop::performAfter(const void* target, std::string operation, std::string argument, double delay, Task task)
{
    TimerId id = schedule(delay, std::move(task));
    auto& entry = m_timers.at(m_timerKeys.at(id));
    entry.target = target;
    entry.operation = std::move(operation);
    entry.argument = std::move(argument);
    return id;
}

void RunLoop::cancelPerforms(
    const void* target, const std::optional<std::string>& operation, const std::optional<std::string>& argument)
{
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        auto const& entry = it->second;
        bool match = entry.target == target && target != nullptr && (!operation || *operation == entry.operation)
            && (!argument || *argument == entry.argument);
        if (match) {
            m_timerKeys.erase(it->first.second);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<double> RunLoop::nextTimerDue() const
{
    if (m_timers.empty())
        return std::nullopt;
    return m_timers.begin()->first.first;
}

bool RunLoop::runPosted()
{
    std::deque<Task> tasks;
    {
        std::lock_guard lock(m_mutex);
        tasks.swap(m_posted);
    }
    for (auto& task : tasks)
        task();
    return !tasks.empty();
}

bool RunLoop::fireOneDueTimer(double until)
{
    if (m_timers.empty() || m_timers.begin()->first.first > until)
        return false;
    auto node = m_timers.extract(m_timers.begin());
    auto [due, id] = node.key();
    m_timerKeys.erase(id);
    auto& clock = Clock::current();
    if (clock.isManual() && due > clock.uptime())
        static_cast<ManualClock&>(clock).setElapsed(due);
    TimerEntry entry = std::move(node.mapped());
    if (entry.repeat > 0) {
        // Re-arm before firing so that the task can cancel its own timer.
        TimerKey next { due + entry.repeat, id };
        m_timers.emplace(next, TimerEntry { entry.task, entry.repeat, entry.target, entry.operation, entry.argument });
        m_timerKeys.emplace(id, next);
    }
    entry.task();
    return true;
}

void RunLoop::fireTimersUntil(double until)
{
    runPosted();
    while (fireOneDueTimer(until))
        runPosted();
}

std::uint64_t RunLoop::addSource(Source source)
{
    auto id = m_nextSourceId++;
    m_sources.emplace(id, std::move(source));
    return id;
}

void RunLoop::removeSource(std::uint64_t id)
{
    m_sources.erase(id);
}

bool RunLoop::dispatchSources()
{
    bool ran = false;
    // A copy: a source may remove itself, or add another, while it runs.
    auto sources = m_sources;
    for (auto& [id, source] : sources)
        ran |= source.dispatch();
    return ran;
}

bool RunLoop::runOnce(double maxWait)
{
    auto& clock = Clock::current();
    bool sourcesReady = false;
    for (auto& [id, source] : m_sources)
        sourcesReady = sourcesReady || source.pending();
    {
        std::unique_lock lock(m_mutex);
        if (m_posted.empty() && !m_quit && !sourcesReady) {
            double wait = std::max(maxWait, 0.0);
            if (!m_sources.empty())
                wait = std::min(wait, kSourcePollInterval);
            if (!clock.isManual()) {
                if (auto due = nextTimerDue())
                    wait = std::min(wait, std::max(*due - clock.uptime(), 0.0));
            }
            if (wait > 0)
                m_wake.wait_for(lock, std::chrono::duration<double>(wait), [&] { return !m_posted.empty() || m_quit; });
        }
    }
    bool ran = runPosted();
    if (!m_sources.empty())
        ran |= dispatchSources();
    double now = clock.uptime();
    while (fireOneDueTimer(now)) {
        ran = true;
        runPosted();
    }
    return ran;
}

void RunLoop::drain()
{
    for (int rounds = 0; rounds < 100000; ++rounds) {
        bool ran = runPosted();
        while (fireOneDueTimer(Clock::current().uptime())) {
            ran = true;
            runPosted();
        }
        if (!ran)
            return;
    }
}

void RunLoop::run()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = false;
    }
    while (true) {
        {
            std::lock_guard lock(m_mutex);
            if (m_quit)
                break;
        }
        runOnce(0.5);
    }
}

void RunLoop::quit()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    post([] {});
}

bool RunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!done()) {
        auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return done();
        runOnce(std::min(left, 0.05));
    }
    return true;
}

void RunLoop::reset()
{
    std::lock_guard lock(m_mutex);
    m_posted.clear();
    m_timers.clear();
    m_timerKeys.clear();
    m_quit = false;
}

void MainQueue::after(double delay, Task task)
{
    RunLoop::main().post(
        [delay, task = std::move(task)]() mutable { RunLoop::main().schedule(delay, std::move(task)); });
}

SerialQueue::SerialQueue(std::string name)
    : m_name(std::move(name))
    , m_thread([this] { loop(); })
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

void SerialQueue::async(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_cv.notify_all();
}

void SerialQueue::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] { return m_tasks.empty() && !m_busy; });
}

void SerialQueue::loop()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_cv.wait(lock, [&] { return m_stop || !m_tasks.empty(); });
        if (m_tasks.empty()) {
            if (m_stop)
                return;
            continue;
        }
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_busy = true;
        lock.unlock();
        task();
        lock.lock();
        m_busy = false;
        if (m_tasks.empty())
            m_idle.notify_all();
    }
}

void BackgroundQueue::async(Task task)
{
    // Four serial lanes, chosen in turn: enough for cache writes and parsing, and the
    // threads live as long as the process.
    static auto* lanes = [] {
        auto* list = new std::vector<std::unique_ptr<SerialQueue>>;
        for (int i = 0; i < 4; ++i)
            list->push_back(std::make_unique<SerialQueue>("background"));
        return list;
    }();
    static std::atomic<unsigned> next { 0 };
    (*lanes)[next++ % lanes->size()]->async(std::move(task));
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, std::function<void(Timer&)> fire)
{
    auto timer = SharedFactory::make<Timer>();
    timer->m_interval = interval;
    timer->m_repeats = repeats;
    timer->m_fire = std::move(fire);
    std::weak_ptr<Timer> weak = timer;
    timer->m_id = RunLoop::main().schedule(
        interval,
        [weak] {
            auto self = weak.lock();
            if (!self || !self->isValid())
                return;
            if (!self->m_repeats)
                self->m_id = 0;
            auto action = self->m_fire;
            action(*self);
        },
        repeats ? std::max(interval, 0.001) : 0);
    return timer;
}

Timer::~Timer()
{
    invalidate();
}

void Timer::invalidate()
{
    if (m_id)
        RunLoop::main().cancelTimer(m_id);
    m_id = 0;
}

}

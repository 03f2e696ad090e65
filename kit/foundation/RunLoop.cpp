/*
 * Runs the main thread's loop and the queues around it. RunLoop holds three kinds of work: tasks
 * posted from any thread under its mutex; timers ordered by due time and then id, kept without a
 * lock; and descriptor sources, whose readiness a Watcher thread polls while the loop sleeps. Each
 * runOnce asks the sources what to watch and how long it may sleep, then waits for posted work, a
 * quit, a ready source or the next timer. It then runs posted tasks, dispatches sources and fires
 * due timers, running posted tasks again after each timer. SerialQueue runs tasks in order on one
 * thread, BackgroundQueue shares a fixed pool of detached workers, and Timer wraps a loop timer
 * that its owners keep alive.
 */
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/SharedFactory.h"
#include "kit/foundation/UsableCores.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kit {

namespace {

// True when both lists name the same descriptors with the same events in the same order; revents
// is ignored, and lists of different lengths differ.
bool sameDescriptors(const std::vector<pollfd>& a, const std::vector<pollfd>& b)
{
    return std::ranges::equal(
        a, b, [](const pollfd& x, const pollfd& y) { return x.fd == y.fd && x.events == y.events; });
}

}

// Watches the sources' descriptors on a thread of its own while the main thread sleeps, and
// wakes the loop once one of them is ready. It only polls: reading and everything else stays
// with the sources on the main thread. Each set it is given is watched until it fires once
// or a different set replaces it; the same set given again is left as it is, so that a loop
// that wakes for other work does not restart the watch each time.
class RunLoop::Watcher {
public:
    // Members are built in declaration order and the thread is the last member, so the eventfd and
    // every field run() uses exist before it starts.
    explicit Watcher(RunLoop& loop)
        : m_loop(loop)
        , m_interrupt(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
        , m_thread([this] { run(); })
    {
    }

    // Writing to the eventfd ends a poll already in progress, which the condition variable alone
    // could not; the eventfd is closed only after the join, so the thread never polls a closed
    // descriptor.
    ~Watcher()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        interrupt();
        m_thread.join();
        if (m_interrupt >= 0)
            ::close(m_interrupt);
    }

    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    void watch(std::vector<pollfd> fds)
    {
        bool polling = false;
        {
            std::lock_guard lock(m_mutex);
            // A set equal to one still watched and not yet fired is left alone; once a generation
            // has fired, the same set starts a new generation and is watched again.
            if (m_fired != m_generation && sameDescriptors(fds, m_fds))
                return;
            m_fds = std::move(fds);
            ++m_generation;
            polling = m_polling;
        }
        m_changed.notify_all();
        // A poll of the old set may hold descriptors that the sources closed since.
        if (polling)
            interrupt();
    }

private:
    void interrupt() const
    {
        std::uint64_t one = 1;
        (void)!::write(m_interrupt, &one, sizeof one);
    }

    // Waits for an unfired, non-empty set, then polls a copy of it plus the eventfd without
    // holding the lock, and wakes the loop at most once per generation. A poll failure other than
    // EINTR counts as ready.
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_changed.wait(lock, [&] { return m_quit || (m_fired != m_generation && !m_fds.empty()); });
            if (m_quit)
                return;
            auto fds = m_fds;
            auto generation = m_generation;
            fds.push_back({ m_interrupt, POLLIN, 0 });
            m_polling = true;
            lock.unlock();
            int count = ::poll(fds.data(), fds.size(), -1);
            bool failed = count < 0 && errno != EINTR;
            // Draining the counter lets the next poll block until a new interrupt.
            if (fds.back().revents) {
                std::uint64_t drained = 0;
                (void)!::read(m_interrupt, &drained, sizeof drained);
            }
            bool ready
                = failed || std::any_of(fds.begin(), fds.end() - 1, [](const pollfd& fd) { return fd.revents != 0; });
            lock.lock();
            m_polling = false;
            // A set replaced meanwhile is watched anew; the loop knows nothing of the old one.
            if (!ready || generation != m_generation)
                continue;
            m_fired = generation;
            // The lock is released while calling into the loop, which takes the loop's mutex and
            // runs its wake hook.
            lock.unlock();
            m_loop.wakeForSources();
            lock.lock();
        }
    }

    RunLoop& m_loop;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<pollfd> m_fds;
    // Bumped by each accepted watch(); a poll result counts only if the generation it started with
    // is still current.
    std::uint64_t m_generation = 0;
    // The last generation that woke the loop; it is not watched again.
    std::uint64_t m_fired = 0;
    // Tells watch() that a poll is in progress, so a replacement set must interrupt it.
    bool m_polling = false;
    bool m_quit = false;
    int m_interrupt;
    std::thread m_thread;
};

RunLoop::RunLoop()
    : m_thread(std::this_thread::get_id())
{
}

RunLoop::~RunLoop() = default;

const char* leakSuppressions();

RunLoop& RunLoop::main()
{
    // Keeps the sanitizer's suppression list linked into every program.
    [[maybe_unused]] static const char* suppressions = leakSuppressions();
    // Allocated and never deleted, so the loop is not destroyed at exit.
    static RunLoop* loop = new RunLoop;
    return *loop;
}

// The hook is copied under the mutex and called after the mutex is released, so it may post or
// replace the hook without deadlock.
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

std::size_t RunLoop::pendingTasks() const
{
    std::lock_guard lock(m_mutex);
    return m_posted.size();
}

void RunLoop::setWakeHook(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_wakeHook = std::move(hook);
}

// Negative delays count as zero. Since ids increase, timers due at the same moment fire in the
// order they were scheduled. Timers take no lock, so this and the other timer methods belong to
// the loop's thread.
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
    // The tags let cancelPerforms find this timer.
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
        // A null target matches nothing; an absent operation or argument matches any value.
        // Erasing through the returned iterator keeps the walk valid.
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

// Takes the whole queue at once, so tasks posted while these run wait for the next call. Running
// them outside the mutex lets them post.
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

// Fires at most the earliest timer, and only if it is due by `until`. Under a manual clock the
// clock first jumps to the due time: with uptime 5 and a timer due at 6, fireTimersUntil(7) sets
// the clock to 6 before the task runs.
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
        // The next due time follows the old due time, not the present, so a loop that falls behind
        // fires the missed repeats one after another: a timer due at 10 with repeat 0.5 is
        // re-armed at 10.5 even at time 12.
        m_timers.emplace(next, TimerEntry { entry.task, entry.repeat, entry.target, entry.operation, entry.argument });
        m_timerKeys.emplace(id, next);
    }
    entry.task();
    return true;
}

// Lets a manual clock move forward: fires every timer due up to `until`, including repeats
// re-armed within that span, with posted tasks run first and after each timer.
void RunLoop::fireTimersUntil(double until)
{
    runPosted();
    while (fireOneDueTimer(until))
        runPosted();
}

// The watcher thread starts with the first source and then stays; removing the last source only
// hands it an empty set, which it waits on without polling.
std::uint64_t RunLoop::addSource(Source source)
{
    auto id = m_nextSourceId++;
    m_sources.emplace(id, std::move(source));
    if (!m_watcher)
        m_watcher = std::make_unique<Watcher>(*this);
    return id;
}

void RunLoop::removeSource(std::uint64_t id)
{
    m_sources.erase(id);
    if (m_sources.empty() && m_watcher)
        m_watcher->watch({});
}

bool RunLoop::dispatchSources()
{
    {
        std::lock_guard lock(m_mutex);
        // Cleared under the mutex before dispatching, so a wake that arrives during dispatch stays
        // set and the next runOnce does not sleep through it.
        m_sourcesReady = false;
    }
    bool ran = false;
    // A copy: a source may remove itself, or add another, while it runs.
    auto sources = m_sources;
    for (auto& [id, source] : sources)
        ran |= source.dispatch();
    return ran;
}

double RunLoop::prepareToSleep()
{
    double bound = std::numeric_limits<double>::infinity();
    if (m_sources.empty())
        return bound;
    std::vector<pollfd> fds;
    auto sources = m_sources;
    for (auto& [id, source] : sources) {
        double wait = source.prepare(fds);
        // A NaN wait means the source must not sleep, and negative waits count as zero: sources
        // returning 2 and NaN give a bound of 0.
        bound = std::min(bound, std::isnan(wait) ? 0.0 : std::max(wait, 0.0));
    }
    // The watcher exists here because addSource made it along with the first source.
    m_watcher->watch(std::move(fds));
    return bound;
}

void RunLoop::wakeForSources()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        m_sourcesReady = true;
        hook = m_wakeHook;
    }
    m_wake.notify_all();
    if (hook)
        hook();
}

bool RunLoop::runOnce(double maxWait)
{
    auto& clock = Clock::current();
    double wait = std::max(maxWait, 0.0);
    // A zero maxWait skips prepareToSleep, so the watcher keeps its previous set.
    if (wait > 0)
        wait = std::min(wait, prepareToSleep());
    {
        std::unique_lock lock(m_mutex);
        if (m_posted.empty() && !m_quit && !m_sourcesReady) {
            // Under a manual clock, timers do not shorten the wait; it is then maxWait alone.
            if (!clock.isManual()) {
                if (auto due = nextTimerDue())
                    wait = std::min(wait, std::max(*due - clock.uptime(), 0.0));
            }
            auto woken = [&] { return !m_posted.empty() || m_quit || m_sourcesReady; };
            // An infinite wait blocks until woken, a finite one also ends at its timeout, and a
            // zero wait does not block.
            if (std::isinf(wait))
                m_wake.wait(lock, woken);
            else if (wait > 0)
                m_wake.wait_for(lock, std::chrono::duration<double>(wait), woken);
        }
    }
    bool ran = runPosted();
    if (!m_sources.empty())
        ran |= dispatchSources();
    double now = clock.uptime();
    // Timers are checked against one reading of the clock, taken after the sources ran; a repeat
    // re-armed past it waits for a later round.
    while (fireOneDueTimer(now)) {
        ran = true;
        runPosted();
    }
    return ran;
}

void RunLoop::drain()
{
    // Runs posted tasks and due timers until a round runs nothing, giving up after 100,000 rounds
    // so that work that keeps rescheduling itself cannot hang it. Sources are not dispatched here.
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
        // Because the flag is cleared at entry, a quit() made before run() started does not stop
        // it.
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
    // The empty task also runs the wake hook, as every post does.
    post([] {});
}

bool RunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    // Measured on the steady clock, not Clock::current(), so a manual clock does not change the
    // timeout. Each round waits at most 50 ms, and at the deadline the answer is done() checked
    // once more.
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
    // Drops posted tasks and timers but keeps sources, the watcher and the wake hook.
    std::lock_guard lock(m_mutex);
    m_posted.clear();
    m_timers.clear();
    m_timerKeys.clear();
    m_quit = false;
}

void MainQueue::after(double delay, Task task)
{
    // Scheduling is done on the loop's thread by posting first, since timers take no lock; the
    // delay counts from when that post runs, not from this call.
    RunLoop::main().post(
        [delay, task = std::move(task)]() mutable { RunLoop::main().schedule(delay, std::move(task)); });
}

SerialQueue::SerialQueue(std::string name)
    : m_name(std::move(name))
    , m_thread([this] { loop(); })
{
}

// The worker returns only once the queue is empty, so tasks queued before destruction still run
// before the join returns.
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
    // Returns at once when nothing is queued or running; otherwise waits until a task finishes
    // with the queue empty.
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
        // m_busy covers the time outside the lock, when the queue may be empty while a task still
        // runs.
        m_busy = true;
        lock.unlock();
        task();
        lock.lock();
        m_busy = false;
        if (m_tasks.empty())
            m_idle.notify_all();
    }
}

namespace {

// The workers behind BackgroundQueue. They start at the first task and live as long as the
// process, as the tasks they run may post to the main loop until its end.
class BackgroundWorkers {
public:
    static BackgroundWorkers& shared()
    {
        static auto* workers = new BackgroundWorkers;
        return *workers;
    }

    void post(Task task)
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
            // The count drops only after the task has finished and been destroyed, so idle() is
            // false while any task is queued or running.
            ++m_unfinished;
        }
        m_wake.notify_one();
    }

    [[nodiscard]] bool idle()
    {
        std::lock_guard lock(m_mutex);
        return m_unfinished == 0;
    }

private:
    // Two at least, so that one long task on a process of one core does not hold back the
    // pictures of the screen; more than eight would only keep more pictures in memory at
    // once for work that is mostly waiting on the disk.
    static constexpr unsigned kFewestWorkers = 2;
    static constexpr unsigned kMostWorkers = 8;

    BackgroundWorkers()
    {
        // One usable core gives 2 workers; sixteen give 8.
        unsigned count = std::clamp(usableCores(), kFewestWorkers, kMostWorkers);
        for (unsigned i = 0; i < count; ++i)
            std::thread([this] { work(); }).detach();
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_tasks.empty(); });
            Task task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            // What the task holds goes before it counts as done.
            task = nullptr;
            lock.lock();
            --m_unfinished;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    std::size_t m_unfinished = 0;
};

}

void BackgroundQueue::async(Task task)
{
    BackgroundWorkers::shared().post(std::move(task));
}

bool BackgroundQueue::isIdle()
{
    return BackgroundWorkers::shared().idle();
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, std::function<void(Timer&)> fire)
{
    auto timer = SharedFactory::make<Timer>();
    timer->m_interval = interval;
    timer->m_repeats = repeats;
    timer->m_fire = std::move(fire);
    // The loop's task holds only a weak pointer, so the loop never keeps the timer alive; when the
    // last owner drops it, the destructor cancels the loop's entry.
    std::weak_ptr<Timer> weak = timer;
    timer->m_id = RunLoop::main().schedule(
        interval,
        [weak] {
            auto self = weak.lock();
            if (!self || !self->isValid())
                return;
            // A one-shot timer forgets its id before firing, as the loop has already removed that
            // entry.
            if (!self->m_repeats)
                self->m_id = 0;
            // The copy keeps the callback alive even if the action replaces m_fire.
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

#pragma once
// The main run loop and the queues around it, in place of the phone's main queue,
// dispatch queues, timers and delayed performs. Everything on screen lives on the main
// thread; post() is the only call that is safe from other threads.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kit {

using Task = std::function<void()>;
using TimerId = std::uint64_t;

class RunLoop {
public:
    // The loop of the main thread: the thread that first asks for it.
    [[nodiscard]] static RunLoop& main();

    // Queues a task; safe from any thread. Tasks run in the order they were posted. The
    // queue itself takes whatever comes: a thread that posts here bounds what it has posted
    // and the main thread has not run yet (the Socket.IO client counts its events with a
    // HandOverBound, a decoder keeps a few frames), so that a slow main thread holds the
    // producer back rather than letting the queue grow.
    void post(Task task);
    // How many posted tasks wait to run; for tests that check a producer's bound.
    [[nodiscard]] std::size_t pendingTasks() const;

    // Main thread only. Runs the task after the delay (seconds on the current clock),
    // then again every repeatInterval seconds when that is positive.
    TimerId schedule(double delay, Task task, double repeatInterval = 0);
    void cancelTimer(TimerId id);
    [[nodiscard]] bool isScheduled(TimerId id) const;

    // Delayed calls that can be cancelled by target, operation and an equal argument.
    TimerId performAfter(const void* target, std::string operation, std::string argument, double delay, Task task);
    // Cancels the pending calls of the target; an operation or argument that is given
    // must match as well.
    void cancelPerforms(const void* target, const std::optional<std::string>& operation = {},
        const std::optional<std::string>& argument = {});

    // Runs until quit().
    void run();
    void quit();
    // Runs the posted tasks and the timers due now, waiting at most maxWait seconds for
    // the first work to arrive. Returns whether anything ran.
    bool runOnce(double maxWait);
    // Runs posted tasks (also those they post) and due timers without waiting.
    void drain();
    // Runs the loop until done() holds or the real-time timeout passes; returns done().
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 10);

    [[nodiscard]] bool isMainThread() const { return std::this_thread::get_id() == m_thread; }
    // Steady time at which the next timer falls due.
    [[nodiscard]] std::optional<double> nextTimerDue() const;
    // Called after every post, so that a foreign event loop (the window) can wake up.
    void setWakeHook(std::function<void()> hook);

    // An event loop of a library (the web engine's GLib context) driven from this one on
    // the main thread. Before the loop sleeps, prepare() adds the file descriptors the
    // source waits on (with the poll events it wants) and returns how long the loop may
    // sleep at most, in seconds: 0 when it has work now, infinity when only a descriptor
    // can bring work. While the main thread sleeps, a thread of the loop watches those
    // descriptors and wakes it (as post() does) when one is ready; after every wake
    // dispatch() runs what is ready, without waiting. So an idle source costs nothing: the
    // loop sleeps until one of its descriptors, a post, a timer or the source's own bound.
    struct Source {
        std::function<double(std::vector<pollfd>&)> prepare;
        std::function<bool()> dispatch;
    };
    std::uint64_t addSource(Source source);
    void removeSource(std::uint64_t id);
    // Runs the sources' ready work once; true when anything ran.
    bool dispatchSources();
    // For a foreign loop (the window) about to sleep in its own wait: prepares the sources,
    // has their descriptors watched so that a ready one calls the wake hook, and returns
    // how long the sleep may last at most (infinity without sources). The runOnce that
    // follows the sleep dispatches them.
    double prepareToSleep();

    // Fires, in order, the timers due at or before `until` on the clock's steady scale.
    // With a manual clock it sets the clock to each timer's due time first.
    void fireTimersUntil(double until);

    // Drops every task and timer (between tests in one process).
    void reset();

private:
    class Watcher;

    RunLoop();
    ~RunLoop();
    bool runPosted();
    // Called by the watcher on its thread when a descriptor is ready.
    void wakeForSources();
    bool fireOneDueTimer(double until);

    struct TimerEntry {
        Task task;
        double repeat = 0;
        const void* target = nullptr;
        std::string operation;
        std::string argument;
    };
    using TimerKey = std::pair<double, std::uint64_t>;

    std::thread::id m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_posted;
    std::function<void()> m_wakeHook;
    bool m_quit = false;

    std::map<TimerKey, TimerEntry> m_timers;
    std::unordered_map<TimerId, TimerKey> m_timerKeys;
    std::uint64_t m_nextId = 1;

    std::map<std::uint64_t, Source> m_sources;
    std::uint64_t m_nextSourceId = 1;
    // Made with the first source; it lives as long as the loop.
    std::unique_ptr<Watcher> m_watcher;
    // Set by the watcher under m_mutex; the sleep ends on it like on a post.
    bool m_sourcesReady = false;
};

// The phone's main dispatch queue.
class MainQueue {
public:
    static void async(Task task) { RunLoop::main().post(std::move(task)); }
    // Runs the task on the main thread after the delay, from any thread.
    static void after(double delay, Task task);
};

// A serial queue with a thread of its own; tasks run one after another in order. Like the
// main queue it takes whatever comes, and whoever feeds it bounds what waits there (the
// recorder hands it one recording at a time, the upload one movie).
class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Task task);
    // Blocks until every task queued so far has run.
    void waitUntilIdle();

private:
    void loop();

    std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::condition_variable m_idle;
    std::deque<Task> m_tasks;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

// The shared background queue: a pool of worker threads, one for each core the process may
// use and at least two, for work of no particular order (exports, decoding, cache writes,
// reading files). Tasks wait in one line and each free worker takes the oldest, so a long
// task (an export of minutes) holds one worker and nothing queued behind it. The callers
// bound what they queue here: a picture or file for each load or item on screen, a write
// for each picture kept, an export for each one a person starts.
class BackgroundQueue {
public:
    static void async(Task task);
    // Whether every task queued so far has run (tests wait for it on the main loop).
    [[nodiscard]] static bool isIdle();
};

// A repeating or one-shot timer object held by its owner, in place of the phone's timer
// class. Invalidate it to stop it; dropping the last reference stops it too.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    [[nodiscard]] static std::shared_ptr<Timer> scheduled(
        double interval, bool repeats, std::function<void(Timer&)> fire);
    ~Timer();

    void invalidate();
    [[nodiscard]] bool isValid() const { return m_id != 0; }
    [[nodiscard]] double interval() const { return m_interval; }

private:
    friend class SharedFactory;
    Timer() = default;
    TimerId m_id = 0;
    double m_interval = 0;
    bool m_repeats = false;
    std::function<void(Timer&)> m_fire;
};

}

/*
 * Keeps one process-wide gate. expect closes it and records the calling thread as the one that
 * draws. shown opens it and wakes every waiter. waitUntilShown blocks any other thread until the
 * gate opens or the limit passes.
 */
#include "kit/foundation/FirstFrameGate.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kit::FirstFrameGate {

namespace {

struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool expected = false;
    // The thread that announced the frame draws it, so it never waits for it.
    std::thread::id drawing;
};

Gate& firstFrameGate()
{
    static Gate shared;
    return shared;
}

}

void expect()
{
    std::lock_guard lock(firstFrameGate().mutex);
    firstFrameGate().expected = true;
    firstFrameGate().drawing = std::this_thread::get_id();
}

void shown()
{
    {
        std::lock_guard lock(firstFrameGate().mutex);
        firstFrameGate().expected = false;
    }
    firstFrameGate().opened.notify_all();
}

void waitUntilShown(double limit)
{
    std::unique_lock lock(firstFrameGate().mutex);
    // The drawing thread is the one that calls shown, so waiting here would stall it for the whole
    // limit.
    if (firstFrameGate().drawing == std::this_thread::get_id())
        return;
    // The predicate is tested before any wait, so with no frame expected this returns at once.
    firstFrameGate().opened.wait_for(
        lock, std::chrono::duration<double>(limit), [] { return !firstFrameGate().expected; });
}

}

/*
 * Each check compares the running byte count with the one the previous check saw and keeps three
 * clocks: the last movement, the start of a wait for the answer, and a window for the rate. It
 * returns a reason once a bound has passed. A hold pauses all three and restarts them, so the
 * pause never counts as a stall.
 */
#include "kit/net/SocketIOStallWatch.h"

#include <algorithm>
#include <sstream>

namespace kit::socketio {

namespace {

double secondsBetween(StallWatch::Clock::time_point from, StallWatch::Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// "30" or "0.5", as a person writes seconds and rates.
std::string number(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

}

StallWatch::StallWatch(SocketIOTransferBounds bounds, double answerWaitSeconds, Clock::time_point start)
    : m_bounds(bounds)
    , m_answerWaitSeconds(answerWaitSeconds)
    , m_lastMove(start)
    , m_waitStart(start)
    , m_windowStart(start)
{
}

std::optional<std::string> StallWatch::check(Clock::time_point now, std::uint64_t moved, bool waiting, bool held)
{
    if (held) {
        m_held = true;
        return std::nullopt;
    }
    // When a hold ends, the baselines restart at `now`, so the pause neither counts as silence nor
    // lowers the rate.
    if (m_held) {
        m_held = false;
        m_moved = moved;
        m_lastMove = now;
        m_windowStart = now;
        m_windowMoved = moved;
    }
    if (moved != m_moved) {
        m_moved = moved;
        m_lastMove = now;
    }
    if (waiting) {
        if (!m_waiting) {
            m_waiting = true;
            m_waitStart = now;
        }
        if (m_answerWaitSeconds > 0 && secondsBetween(m_waitStart, now) >= m_answerWaitSeconds)
            return "no answer came within " + number(m_answerWaitSeconds) + " seconds";
        // Silence and rate are measured afresh once the answer starts.
        m_windowStart = now;
        m_windowMoved = moved;
        return std::nullopt;
    }
    // Once the answer begins, silence is measured from that moment, not from when the request went
    // out.
    if (m_waiting) {
        m_waiting = false;
        m_lastMove = now;
    }
    if (m_bounds.silenceSeconds > 0 && secondsBetween(m_lastMove, now) >= m_bounds.silenceSeconds)
        return "no byte moved for " + number(m_bounds.silenceSeconds) + " seconds";
    if (m_bounds.floorWindowSeconds > 0 && secondsBetween(m_windowStart, now) >= m_bounds.floorWindowSeconds) {
        // The window is at least floorWindowSeconds long, which is above 0 here, so the division
        // is safe. For example, 40 bytes over a 10 s window give 4 bytes a second, which is under
        // a floor of 5 and ends the transfer.
        double rate = static_cast<double>(moved - m_windowMoved) / secondsBetween(m_windowStart, now);
        if (rate < m_bounds.floorBytesPerSecond)
            return "fewer than " + number(m_bounds.floorBytesPerSecond) + " bytes a second moved over "
                + number(m_bounds.floorWindowSeconds) + " seconds";
        m_windowStart = now;
        m_windowMoved = moved;
    }
    return std::nullopt;
}

std::chrono::milliseconds StallWatch::checkInterval() const
{
    // For example, silence 30 and window 4 with no answer wait give 0.5 s, or 500 ms. The interval
    // never exceeds 1 s and never falls below 10 ms.
    double shortest = 1;
    for (double bound : { m_bounds.silenceSeconds, m_bounds.floorWindowSeconds, m_answerWaitSeconds })
        if (bound > 0)
            shortest = std::min(shortest, bound / 8);
    return std::chrono::milliseconds(std::max(10L, static_cast<long>(shortest * 1000)));
}

}

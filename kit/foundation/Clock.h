#pragma once
// Time for everything in the client: the wall clock (seconds since 1970) and a steady
// scale for timers. The app runs on the system clock; tests switch to a manual clock
// whose advance() fires due timers and animation completions in order, without sleeping.

namespace kit {

class ManualClock;

class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since 1970.
    [[nodiscard]] virtual double now() const = 0;
    // Seconds on a steady scale that never goes back; timers are due on this scale.
    [[nodiscard]] virtual double uptime() const = 0;
    [[nodiscard]] virtual bool isManual() const { return false; }

    [[nodiscard]] static Clock& current();
    static void useSystem();
    // Replaces the current clock by a manual one starting at the given wall time.
    static ManualClock& useManual(double startSince1970 = 1418000000.0);
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double startSince1970)
        : m_start(startSince1970)
    {
    }

    [[nodiscard]] double now() const override { return m_start + m_elapsed; }
    [[nodiscard]] double uptime() const override { return m_elapsed; }
    [[nodiscard]] bool isManual() const override { return true; }

    // Moves time forward, firing every timer of the main run loop that falls due on the
    // way, in order of due time, each with the clock showing its due time; posted tasks
    // run before and after each timer.
    void advance(double seconds);

    // Used by the run loop while it fires timers during advance().
    void setElapsed(double elapsed) { m_elapsed = elapsed; }

private:
    double m_start;
    double m_elapsed = 0;
};

}

#pragma once
// View animations, in place of the phone's block and begin/commit animations. Nothing is
// drawn in between: the changes made inside an animation take effect at once, and the
// completion runs after the delay and duration on the main run loop, so that a test on
// the manual clock sees the end state at once and the completion only when its time has
// come.

#include <cstddef>
#include <functional>
#include <string>

namespace kit {

// The phone's curve numbers, which travel in the keyboard's notifications.
enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

namespace AnimationOption {
constexpr unsigned AllowUserInteraction = 1u << 1;
constexpr unsigned BeginFromCurrentState = 1u << 2;
constexpr unsigned CurveEaseInOut = 0u << 16;
constexpr unsigned CurveEaseIn = 1u << 16;
constexpr unsigned CurveEaseOut = 2u << 16;
constexpr unsigned CurveLinear = 3u << 16;
}

// What an animation was asked to be, kept for whoever wants to look (tests, the window).
struct AnimationInfo {
    std::string name;
    double duration = 0;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
};

class Animation {
public:
    using Completion = std::function<void(bool finished)>;

    static void animateWithDuration(
        double duration, const std::function<void()>& animations, Completion completion = {});
    static void animateWithDuration(double duration, double delay, unsigned options,
        const std::function<void()>& animations, Completion completion = {});

    // The older form: changes made between begin and commit belong to the animation;
    // begin/commit pairs nest, and each commit schedules the stop handler of its own begin.
    static void beginAnimations(std::string name);
    static void setAnimationDuration(double duration);
    static void setAnimationDelay(double delay);
    static void setAnimationCurve(AnimationCurve curve);
    // Runs with the animation's name and whether it finished, when the animation stops.
    static void setAnimationDidStopHandler(std::function<void(const std::string& name, bool finished)> handler);
    static void commitAnimations();

    // Animations whose completion has not run yet.
    [[nodiscard]] static std::size_t runningCount();
    // The last animation committed.
    [[nodiscard]] static const AnimationInfo& lastAnimation();

    static constexpr double kDefaultDuration = 0.2;

private:
    static void schedule(const AnimationInfo& info, Completion completion);
};

}

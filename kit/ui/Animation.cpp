/*
 * Records animations in one static state and turns each into a timer on the main run loop; no
 * frames are computed. The block form and begin/commit both end in schedule. schedule stores the
 * info as the last animation, counts it as running, and fires the completion, always with true,
 * once delay plus duration has passed. Begin/commit keep a stack of open animations, and the
 * setters change only the innermost one.
 */
#include "kit/ui/Animation.h"

#include "kit/foundation/RunLoop.h"

#include <vector>

namespace kit {

namespace {
struct OpenAnimation {
    AnimationInfo info;
    std::function<void(const std::string&, bool)> stopHandler;
};

struct AnimationState {
    std::vector<OpenAnimation> open;
    AnimationInfo last;
    std::size_t running = 0;
};

AnimationState& animationState()
{
    static AnimationState s;
    return s;
}

AnimationCurve curveFromOptions(unsigned options)
{
    // The curve sits in bits 16 to 19 of the options: CurveLinear, which is 3 << 16, gives 3, that
    // is Linear.
    return static_cast<AnimationCurve>((options >> 16) & 0xF);
}
}

void Animation::schedule(const AnimationInfo& info, Completion completion)
{
    auto& s = animationState();
    s.last = info;
    ++s.running;
    // Negative parts count as zero: a delay of -1 with a duration of 0.3 fires after 0.3.
    double due = std::max(0.0, info.delay) + std::max(0.0, info.duration);
    RunLoop::main().schedule(due, [completion = std::move(completion)] {
        auto& st = animationState();
        if (st.running > 0)
            --st.running;
        if (completion)
            completion(true);
    });
}

void Animation::animateWithDuration(double duration, const std::function<void()>& animations, Completion completion)
{
    animateWithDuration(duration, 0, 0, animations, std::move(completion));
}

void Animation::animateWithDuration(
    double duration, double delay, unsigned options, const std::function<void()>& animations, Completion completion)
{
    // The changes are applied synchronously, before the timer is set, so the end state is visible
    // on return.
    if (animations)
        animations();
    schedule({ {}, duration, delay, curveFromOptions(options) }, std::move(completion));
}

void Animation::beginAnimations(std::string name)
{
    OpenAnimation open;
    open.info.name = std::move(name);
    open.info.duration = kDefaultDuration;
    animationState().open.push_back(std::move(open));
}

void Animation::setAnimationDuration(double duration)
{
    // Each setter acts on the innermost open animation and is ignored when none is open.
    if (!animationState().open.empty())
        animationState().open.back().info.duration = duration;
}

void Animation::setAnimationDelay(double delay)
{
    if (!animationState().open.empty())
        animationState().open.back().info.delay = delay;
}

void Animation::setAnimationCurve(AnimationCurve curve)
{
    if (!animationState().open.empty())
        animationState().open.back().info.curve = curve;
}

void Animation::setAnimationDidStopHandler(std::function<void(const std::string& name, bool finished)> handler)
{
    if (!animationState().open.empty())
        animationState().open.back().stopHandler = std::move(handler);
}

void Animation::commitAnimations()
{
    auto& s = animationState();
    if (s.open.empty())
        return;
    OpenAnimation open = std::move(s.open.back());
    s.open.pop_back();
    Completion completion;
    if (open.stopHandler) {
        // The name is copied, not moved, because open.info is still passed to schedule below.
        // Without a stop handler the completion stays empty.
        completion = [handler = std::move(open.stopHandler), name = open.info.name](
                         bool finished) { handler(name, finished); };
    }
    schedule(open.info, std::move(completion));
}

std::size_t Animation::runningCount()
{
    return animationState().running;
}

const AnimationInfo& Animation::lastAnimation()
{
    return animationState().last;
}

}

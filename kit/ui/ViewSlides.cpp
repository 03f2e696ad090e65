/*
 * Keeps the running slides, each keyed by its leaving view or else its weakly held subview: add
 * stamps an id and start time and replaces any slide of the same view, end drops finished ones,
 * and offsetOf eases each offset from its start to its end.
 */
#include "kit/ui/ViewSlides.h"

#include "kit/foundation/Clock.h"
#include "kit/ui/View.h"

#include <algorithm>

namespace kit {

std::uint64_t ViewSlides::add(Slide slide)
{
    // An expired subview yields null, so it matches only other expired slides, which the second
    // test drops anyway.
    const View* view = slide.leaving ? slide.leaving.get() : slide.subview.lock().get();
    // A new slide of a view takes the place of one still running (a dismiss right after the
    // present); slides of subviews that are gone are dropped on the way.
    std::erase_if(m_slides, [view](const Slide& s) {
        return (s.leaving ? s.leaving.get() : s.subview.lock().get()) == view || (!s.leaving && s.subview.expired());
    });
    slide.id = m_nextId++;
    slide.start = Clock::current().uptime();
    slide.duration = std::max(slide.duration, 0.0);
    m_slides.push_back(std::move(slide));
    return m_slides.back().id;
}

bool ViewSlides::end(std::uint64_t id)
{
    auto it = std::find_if(m_slides.begin(), m_slides.end(), [id](const Slide& s) { return s.id == id; });
    if (it == m_slides.end())
        return false;
    // A subview left at a nonzero offset keeps its slide, so offsetNow holds it at `to` until
    // forget removes it.
    if (it->leaving || it->to == Point {})
        m_slides.erase(it);
    return true;
}

void ViewSlides::forget(const View* view)
{
    std::erase_if(m_slides, [view](const Slide& s) { return !s.leaving && s.subview.lock().get() == view; });
}

Point ViewSlides::offsetNow(const Slide& slide)
{
    // A zero duration gives t = 1, the end offset at once.
    double t = slide.duration > 0 ? (Clock::current().uptime() - slide.start) / slide.duration : 1;
    t = std::clamp(t, 0.0, 1.0);
    // Ease in and out: t = 0.25 gives 0.125, t = 0.75 gives 0.875.
    double eased = t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    return { slide.from.x + (slide.to.x - slide.from.x) * eased, slide.from.y + (slide.to.y - slide.from.y) * eased };
}

Point ViewSlides::offsetOf(const View* view) const
{
    for (const Slide& slide : m_slides) {
        if ((slide.leaving ? slide.leaving.get() : slide.subview.lock().get()) == view)
            return offsetNow(slide);
    }
    return {};
}

std::vector<std::shared_ptr<View>> ViewSlides::leaving(bool above) const
{
    std::vector<std::shared_ptr<View>> views;
    for (const Slide& slide : m_slides) {
        if (slide.leaving && slide.above == above)
            views.push_back(slide.leaving);
    }
    return views;
}

}

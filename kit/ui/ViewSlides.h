#pragma once
// What a view keeps of the slides that move views in its picture alone while screens change
// (a screen pushed in from the right, one popped away, one presented from the bottom): for
// each, the view, where its offset starts and ends, and when. The view that holds them draws
// its subviews moved by their offsets, and draws the views that just left it (a screen
// pushed away or popped) for as long as they slide; nothing else sees the offsets.

#include "kit/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kit {

class View;

class ViewSlides {
public:
    struct Slide {
        // A subview is held weakly: it is in the tree. A view that left is held here alone.
        std::weak_ptr<View> subview;
        std::shared_ptr<View> leaving;
        bool above = false;
        Point from;
        Point to;
        double start = 0;
        double duration = 0;
        std::uint64_t id = 0;
    };

    // Adds a slide that starts now, in place of any other of the same view; returns its id.
    std::uint64_t add(Slide slide);
    // Ends the slide. A subview that slid out (to a nonzero offset) stays where it went until
    // it leaves, which its screen's change does at the same moment, in whichever order the
    // two come; a view that left is drawn no more. False when the slide is gone already.
    bool end(std::uint64_t id);
    // Forgets every slide; ids stay unique, so that the end of a slide forgotten finds none.
    void clear() { m_slides.clear(); }
    // Forgets every slide of the view (it leaves its superview).
    void forget(const View* view);
    [[nodiscard]] bool empty() const { return m_slides.empty(); }
    // How far the view is drawn from its place now: none when it does not slide.
    [[nodiscard]] Point offsetOf(const View* view) const;
    // The views that left and slide, to be drawn below the subviews or above them.
    [[nodiscard]] std::vector<std::shared_ptr<View>> leaving(bool above) const;

private:
    [[nodiscard]] static Point offsetNow(const Slide& slide);

    std::vector<Slide> m_slides;
    std::uint64_t m_nextId = 1;
};

}

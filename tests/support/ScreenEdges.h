#pragma once
// The controls a finger can reach that run past the window's edges: controls and views that
// take taps (not the parts of a control), shown, enabled for touches and at least partly
// inside the window, whose frame goes beyond a side of the window in a direction in which no
// scroll view around them can bring the rest into view. A control wholly outside the window
// (a panel waiting to slide in) is not reached at all and is left out.

#include "kit/graphics/Geometry.h"
#include "kit/ui/Button.h"
#include "kit/ui/Control.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/View.h"

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace zun::test {

// Whether a finger's tap goes to the view itself: a control, or a view with a tap
// recogniser, that touches reach; a scroll view takes drags, not taps.
inline bool takesTaps(const kit::View& view)
{
    bool taps = dynamic_cast<const kit::Control*>(&view)
        || std::ranges::any_of(view.gestureRecognizers(), [](const auto& recognizer) {
               return dynamic_cast<kit::TapGestureRecognizer*>(recognizer.get()) != nullptr;
           });
    return taps && view.isUserInteractionEnabled() && !dynamic_cast<const kit::ScrollView*>(&view);
}

inline std::vector<std::string> controlsPastTheEdges(
    const std::vector<std::shared_ptr<kit::View>>& shown, kit::Rect windowBounds)
{
    // Frames in points are fractions; a hair past the edge is nothing a person sees.
    constexpr double kSlack = 0.5;
    std::vector<std::string> found;
    for (const auto& view : shown) {
        if (!takesTaps(*view))
            continue;
        bool partOfControl = false, scrollsAcross = false, scrollsDown = false;
        for (auto v = view->superview(); v; v = v->superview()) {
            partOfControl = partOfControl || dynamic_cast<const kit::Control*>(v.get()) != nullptr;
            if (auto scroll = std::dynamic_pointer_cast<const kit::ScrollView>(v)) {
                scrollsAcross = scrollsAcross || scroll->contentSize().width > scroll->bounds().width();
                scrollsDown = scrollsDown || scroll->contentSize().height > scroll->bounds().height();
            }
        }
        if (partOfControl)
            continue;
        kit::Rect frame = view->convertRectTo(view->bounds(), nullptr);
        if (frame.intersection(windowBounds).isEmpty())
            continue;
        bool pastSides
            = !scrollsAcross && (frame.x() < windowBounds.x() - kSlack || frame.maxX() > windowBounds.maxX() + kSlack);
        bool pastTopOrBottom
            = !scrollsDown && (frame.y() < windowBounds.y() - kSlack || frame.maxY() > windowBounds.maxY() + kSlack);
        if (!pastSides && !pastTopOrBottom)
            continue;
        std::string name = typeid(*view).name();
        if (auto button = dynamic_cast<const kit::Button*>(view.get()); button && button->currentTitle())
            name += " \"" + *button->currentTitle() + "\"";
        found.push_back(name + " at (" + std::to_string(frame.x()) + ", " + std::to_string(frame.y()) + ", "
            + std::to_string(frame.width()) + " x " + std::to_string(frame.height()) + ")");
    }
    return found;
}

}

/*
 * Checks, as a gtest assertion, that the progress indicator's status text fits whole in a window.
 * It lays the window out and finds the indicator's label that holds the status. It then tests in
 * turn that the panel lies inside the window, that the label lies inside the panel, and that the
 * label's size and line limit cover the text wrapped at its width. The first check that fails
 * names the rectangles or sizes involved.
 */
#pragma once
// Whether the progress indicator shows the whole of its status in the window: its panel lies
// inside the window, the status inside the panel, and the status's label is wide and high
// enough for every line of its text wrapped at the label's width, so that nothing is cut.

#include "kit/graphics/TextLayout.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zun::test {

// Formats a rectangle as "(x, y, width x height)" for failure messages.
inline std::string describeRect(const kit::Rect& r)
{
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " + std::to_string(r.width()) + " x "
        + std::to_string(r.height()) + ")";
}

inline ::testing::AssertionResult progressStatusShownWhole(kit::Window& window)
{
    // Layout runs first so that the frames read below are current.
    window.layoutIfNeeded();
    auto hud = kit::ProgressHUD::sharedView();
    if (!kit::ProgressHUD::isVisible() || hud->window().get() != &window)
        return ::testing::AssertionFailure() << "the indicator is not shown in the window";
    const std::string status = kit::ProgressHUD::status();
    std::shared_ptr<kit::Label> label;
    std::vector<std::shared_ptr<kit::View>> views { hud };
    // A depth-first walk with a stack; the first label found that is not hidden and holds exactly
    // the status text is taken.
    while (!views.empty() && !label) {
        auto view = views.back();
        views.pop_back();
        for (const auto& sub : view->subviews())
            views.push_back(sub);
        if (auto found = std::dynamic_pointer_cast<kit::Label>(view);
            found && !found->isHidden() && found->text() == status)
            label = found;
    }
    if (!label)
        return ::testing::AssertionFailure() << "no label shows \"" << status << "\"";
    auto panel = label->superview();
    // The panel is converted into window coordinates to compare it with the window's bounds, while
    // the label's frame below is already in the panel's coordinates and is compared from 0.
    kit::Rect panelInWindow = panel->convertRectTo(panel->bounds(), nullptr);
    kit::Rect screen = window.bounds();
    if (panelInWindow.x() < screen.x() || panelInWindow.y() < screen.y() || panelInWindow.maxX() > screen.maxX()
        || panelInWindow.maxY() > screen.maxY())
        return ::testing::AssertionFailure() << "the panel " << describeRect(panelInWindow) << " of \"" << status
                                             << "\" runs past the window " << describeRect(screen);
    kit::Rect frame = label->frame();
    if (frame.x() < 0 || frame.y() < 0 || frame.maxX() > panel->bounds().width()
        || frame.maxY() > panel->bounds().height())
        return ::testing::AssertionFailure()
            << "the status " << describeRect(frame) << " runs past its panel " << describeRect(panel->bounds());
    kit::TextLayout whole(status, label->font(), frame.width());
    kit::Size needed = whole.size();
    constexpr double kSlack = 0.01;
    // A numberOfLines of 0 sets no limit. Otherwise, a limit of 2 fails for text that wraps to 3
    // lines, even when the frame is tall enough. kSlack absorbs rounding of up to a hundredth of a
    // point.
    if (needed.width > frame.width() + kSlack || needed.height > frame.height() + kSlack
        || (label->numberOfLines() != 0 && label->numberOfLines() < whole.lineCount()))
        return ::testing::AssertionFailure()
            << "\"" << status << "\" needs " << needed.width << " x " << needed.height << " on " << whole.lineCount()
            << " lines, its label is " << frame.width() << " x " << frame.height() << " with " << label->numberOfLines()
            << " lines at most";
    return ::testing::AssertionSuccess() << "\"" << status << "\" shows whole";
}

}

/*
 * Builds the star row: each update clears the row's children and lays out five fresh image views
 * side by side, so calling it again never stacks stars.
 */
#include "View/CustomView/StarView.h"

#include "Common/CustomTools.h"
#include "kit/ui/ImageView.h"

namespace zun {

namespace {

constexpr int kStarCount = 5;
constexpr double kStarSpacing = 25;

}

std::shared_ptr<StarView> StarView::create(kit::Rect frame)
{
    return kit::View::make<StarView>(frame);
}

std::shared_ptr<StarView> StarView::create(kit::Rect frame, long starNum)
{
    auto view = create(frame);
    view->updateStarWithNum(starNum);
    return view;
}

StarView::StarView(kit::Rect frame)
    : kit::View(frame)
{
}

void StarView::updateStarWithNum(long starNum)
{
    // Copy the list: removing a child changes the list being walked.
    auto children = subviews();
    for (const auto& child : children)
        child->removeFromSuperview();
    // Both images are looked up once per update and shared by every star.
    auto filled = CustomTools::getLocalImageWithName("add_game_star");
    auto empty = CustomTools::getLocalImageWithName("add_game_star0");
    for (int i = 0; i < kStarCount; ++i) {
        // Star i sits at x = 25 × i. With starNum 3, the stars at 0, 25 and 50 are filled and
        // those at 75 and 100 are empty.
        auto star = CustomTools::allocImageViewWithImage(i < starNum ? filled : empty, { kStarSpacing * i, 0 });
        addSubview(star);
    }
}

}

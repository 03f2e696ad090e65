#pragma once
// A row of five stars, 25 points apart, the first n filled. Every owner builds it
// 125 x 25 with the count 3, whatever the game's own rating says.

#include "kit/ui/View.h"

#include <memory>

namespace zun {

class StarView : public kit::View {
public:
    // An empty row.
    [[nodiscard]] static std::shared_ptr<StarView> create(kit::Rect frame = {});
    // A row with the first starNum stars filled.
    [[nodiscard]] static std::shared_ptr<StarView> create(kit::Rect frame, long starNum);

    // Replaces whatever the row shows by five stars, the first starNum filled; a count of
    // zero or less fills none, five or more fills all.
    void updateStarWithNum(long starNum);

protected:
    friend class kit::View;
    explicit StarView(kit::Rect frame);
};

}

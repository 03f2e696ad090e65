#pragma once
// The bar at the bottom of a tab controller, in place of the phone's tab bar. The app
// lays its own buttons over it, so the bar is a plain view of kHeight points that the tab
// controller hides while a pushed screen asks for the bottom bar to go.

#include "kit/ui/View.h"

namespace kit {

class TabBar : public View {
public:
    [[nodiscard]] static std::shared_ptr<TabBar> create(Rect frame = {});

    static constexpr double kHeight = 49;

protected:
    friend class View;
    explicit TabBar(Rect frame);
};

}

/*
 * Gives the bar a near-white background; otherwise it is a plain view.
 */
#include "kit/ui/TabBar.h"

namespace kit {

std::shared_ptr<TabBar> TabBar::create(Rect frame)
{
    return View::make<TabBar>(frame);
}

TabBar::TabBar(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::white(0.97));
}

}

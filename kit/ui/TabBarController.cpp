/*
 * Owns its child controllers and shows only the selected one's view, filling a container beneath
 * the bar pinned at the bottom. setSelectedIndex and setViewControllers swap the shown view. When
 * this controller is visible, they wrap the swap in appearance calls to both sides in a set order.
 * installSelectedView places views once the view is loaded and refreshes the bar's visibility.
 */
#include "kit/ui/TabBarController.h"

#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/View.h"

namespace kit {

std::shared_ptr<TabBarController> TabBarController::create()
{
    return ViewController::make<TabBarController>();
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const
{
    auto& list = childViewControllers();
    // An index out of range, for example with no children, gives null.
    return m_selectedIndex < list.size() ? list[m_selectedIndex] : nullptr;
}

std::vector<std::shared_ptr<ViewController>> TabBarController::appearanceChildren() const
{
    if (auto selected = selectedViewController())
        return { selected };
    return {};
}

void TabBarController::loadView()
{
    Rect bounds = Screen::mainScreen().bounds();
    auto container = View::create(bounds);
    container->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    setView(container);
    // The bar sits at the bottom, and its flexible top margin keeps it there as the container
    // resizes.
    m_tabBar = TabBar::create({ 0, bounds.height() - TabBar::kHeight, bounds.width(), TabBar::kHeight });
    m_tabBar->setAutoresizingMask(View::FlexibleWidth | View::FlexibleTopMargin);
    container->addSubview(m_tabBar);
    installSelectedView();
}

// Reading view() loads the view first, so the bar exists before it is returned.
std::shared_ptr<TabBar> TabBarController::tabBar()
{
    (void)view();
    return m_tabBar;
}

void TabBarController::installSelectedView()
{
    // There is nothing to place before the view loads; loadView calls this afterwards.
    if (!isViewLoaded())
        return;
    auto container = view();
    auto selected = selectedViewController();
    // Only the views of the other tabs go; whatever else the app put here stays.
    for (auto& child : childViewControllers()) {
        if (child != selected && child->isViewLoaded() && child->view()->superview() == container)
            child->view()->removeFromSuperview();
    }
    if (selected) {
        auto v = selected->view();
        v->setFrame(container->bounds());
        v->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
        if (v->superview() != container)
            container->insertSubviewBelow(v, m_tabBar.get());
    }
    updateTabBarVisibility();
}

void TabBarController::updateTabBarVisibility()
{
    if (!m_tabBar)
        return;
    auto nav = std::dynamic_pointer_cast<NavigationController>(selectedViewController());
    // The bar hides only while the selected tab is a navigation controller asking for the bottom
    // bar to go.
    m_tabBar->setHidden(nav && nav->hidesBottomBar());
}

void TabBarController::setSelectedIndex(std::size_t index)
{
    if (index >= childViewControllers().size() || index == m_selectedIndex)
        return;
    auto keep = self<TabBarController>();
    finishPendingTransitions();
    auto from = selectedViewController();
    auto to = childViewControllers()[index];
    // Appearance calls go out only while this controller is visible. The new view is loaded first,
    // so it exists when it is told it will appear.
    bool live = isVisible();
    if (live)
        (void)to->view();
    // The old side begins disappearing, then the index changes, the new side begins appearing, the
    // views swap, and both finish.
    if (live && from)
        from->beginAppearanceTransition(false, false);
    m_selectedIndex = index;
    if (live)
        to->beginAppearanceTransition(true, false);
    installSelectedView();
    if (live) {
        if (from)
            from->endAppearanceTransition();
        to->endAppearanceTransition();
    }
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller)
{
    auto& list = childViewControllers();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A controller not in the list changes nothing; one listed twice ends at its last index.
        if (list[i] == controller)
            setSelectedIndex(i);
    }
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers)
{
    auto keep = self<TabBarController>();
    finishPendingTransitions();
    auto from = selectedViewController();
    std::size_t index = m_selectedIndex < controllers.size() ? m_selectedIndex : 0;
    std::shared_ptr<ViewController> to = index < controllers.size() ? controllers[index] : nullptr;
    // No appearance calls are made when the same controller stays selected.
    bool live = isVisible() && from != to;
    if (live && from)
        from->beginAppearanceTransition(false, false);
    if (isViewLoaded()) {
        // The old children's views come off here, because installSelectedView only looks at the
        // new list.
        for (auto& child : childViewControllers()) {
            if (child->isViewLoaded() && child->view()->superview() == view())
                child->view()->removeFromSuperview();
        }
    }
    setChildViewControllers(std::move(controllers));
    m_selectedIndex = index;
    if (live && to)
        to->beginAppearanceTransition(true, false);
    installSelectedView();
    if (live) {
        if (from)
            from->endAppearanceTransition();
        if (to)
            to->endAppearanceTransition();
    }
}

}

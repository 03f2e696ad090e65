/*
 * Keeps a stack of screens as this controller's child view controllers, with the last child on
 * top, and turns each change of that stack into one call of transition. Push, pop, pop-to and
 * setViewControllers each finish pending transitions, change the children, then pass the old top,
 * the new top and the removed screens to transition. transition tells the delegate, sends
 * appearance calls when the controller is visible, swaps the top's view in through installTopView,
 * and slides the views when animated. loadView builds a screen-sized container with the bar over
 * it, and every top view is inserted below that bar.
 */
#include "kit/ui/NavigationController.h"

#include "kit/ui/Screen.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/View.h"

#include <algorithm>
#include <utility>

namespace kit {

std::shared_ptr<NavigationController> NavigationController::create(
    const std::shared_ptr<ViewController>& rootViewController)
{
    return ViewController::make<NavigationController>(rootViewController);
}

NavigationController::NavigationController(std::shared_ptr<ViewController> rootViewController)
    : m_rootViewController(std::move(rootViewController))
{
}

void NavigationController::didCreate()
{
    ViewController::didCreate();
    // The push needs the controller in its shared pointer, and goes through the virtual
    // push so that a subclass treats its root as it treats every other screen.
    if (auto root = std::exchange(m_rootViewController, nullptr))
        pushViewController(root, false);
}

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    auto& stack = childViewControllers();
    // An empty stack gives nullptr, which transition takes as no screen to show and so skips the
    // delegate and appearance calls for it.
    return stack.empty() ? nullptr : stack.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const
{
    // A presented controller wins over the stack even when the stack is empty.
    if (auto presented = presentedViewController())
        return presented;
    return topViewController();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() const
{
    // Only the top is returned, and nothing when the stack is empty; the screens it covers are
    // left out.
    if (auto top = topViewController())
        return { top };
    return {};
}

bool NavigationController::hidesBottomBar() const
{
    auto& stack = childViewControllers();
    // Any screen on the stack counts, not just the top: with [home, detail] where detail asks, the
    // bottom bar stays hidden after a further push of a screen that does not ask.
    return std::any_of(stack.begin(), stack.end(), [](auto& c) { return c->hidesBottomBarWhenPushed(); });
}

void NavigationController::loadView()
{
    // The container takes the main screen's bounds and follows its superview's size in both
    // directions.
    auto container = View::create(Screen::mainScreen().bounds());
    container->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    setView(container);
    // The bar sits just under the status bar and spans the container's width, e.g. 320 wide and 44
    // high.
    m_navigationBar = View::create({ 0, Screen::kStatusBarHeight, container->bounds().width(), kNavigationBarHeight });
    m_navigationBar->setAutoresizingMask(View::FlexibleWidth);
    // A hidden flag set before the view loaded is applied here.
    m_navigationBar->setHidden(m_navigationBarHidden);
    container->addSubview(m_navigationBar);
    // Runs last, because the top view is inserted below m_navigationBar, which must already be in
    // the container.
    installTopView();
}

std::shared_ptr<View> NavigationController::navigationBar()
{
    (void)view();
    return m_navigationBar;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    (void)animated;
    // The flag is kept even without a bar so that loadView can apply it; `animated` has no effect.
    m_navigationBarHidden = hidden;
    if (m_navigationBar)
        m_navigationBar->setHidden(hidden);
}

void NavigationController::installTopView()
{
    // Nothing is installed before the view loads; loadView calls this again once it has.
    if (!isViewLoaded())
        return;
    auto container = view();
    // Takes out every other child's view that sits in the container, which leaves at most the
    // top's view.
    for (auto& c : childViewControllers()) {
        if (c->isViewLoaded() && c->view()->superview() == container && c != topViewController())
            c->view()->removeFromSuperview();
    }
    if (auto top = topViewController()) {
        // Asking for the view may load it, and loading may run a push that changes the top.
        auto v = top->view();
        // A screen may push another while its view loads (the games home does for a launch
        // push); that push has installed the new top already, which must stay in front.
        if (top != topViewController())
            return;
        v->setFrame(container->bounds());
        v->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
        // A view already in the container keeps its place in the order; a new one goes under the
        // bar.
        if (v->superview() != container)
            container->insertSubviewBelow(v, m_navigationBar.get());
    }
}

void NavigationController::barVisibilityChanged()
{
    // Lets the tab bar read hidesBottomBar again after the stack changed.
    if (auto tab = tabBarController())
        tab->updateTabBarVisibility();
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
    const std::shared_ptr<ViewController>& to, std::vector<std::shared_ptr<ViewController>> removed, bool animated,
    bool forward)
{
    // The completion captures this strong reference, so the controller outlives a delegate
    // callback that drops its other owners.
    auto keep = self<NavigationController>();
    // Appearance calls run only when the controller is visible and the top really changes;
    // setViewControllers that keeps the same top sends none.
    bool live = isVisible() && from != to;
    auto container = isViewLoaded() ? view() : nullptr;
    if (container)
        container->stopSlides();
    if (auto d = delegate(); d && to)
        d->willShowViewController(*this, *to, animated);
    if (live) {
        // The new screen's view loads before anything disappears, as on the phone.
        if (to)
            (void)to->view();
        if (from)
            from->beginAppearanceTransition(false, animated);
        if (to)
            to->beginAppearanceTransition(true, animated);
    }
    // The old view is taken before installTopView runs. installTopView only removes views of
    // screens still on the stack, and after a pop the old top is no longer a child.
    auto fromView = from && from != to && from->isViewLoaded() && container && from->view()->superview() == container
        ? from->view()
        : nullptr;
    installTopView();
    if (fromView && fromView->superview() == container)
        fromView->removeFromSuperview();
    barVisibilityChanged();
    bool animate = animated && live;
    // No slide when the new top's view is not in the container, e.g. when a push made during its
    // load replaced it.
    if (animate && to && to->isViewLoaded() && to->view()->superview() == container)
        slideScreens(fromView, to->view(), forward);
    // The closure holds `removed` by value, so popped screens stay alive until their end calls and
    // the delegate's didShow have run.
    runTransition(animate, kPushDuration, [keep, from, to, removed = std::move(removed), live, animated] {
        if (live) {
            if (from)
                from->endAppearanceTransition();
            if (to)
                to->endAppearanceTransition();
        }
        (void)removed;
        if (auto d = keep->delegate(); d && to)
            d->didShowViewController(*keep, *to, animated);
    });
}

void NavigationController::slideScreens(
    const std::shared_ptr<View>& from, const std::shared_ptr<View>& to, bool forward)
{
    auto container = view();
    double width = container->bounds().width();
    // With width 320, the covered screen rests at x = -96 (0.3 of the width) and the entering or
    // leaving screen at x = 320.
    Point aside { -width * kCoveredShift, 0 };
    Point beyond { width, 0 };
    if (forward) {
        // The pushed screen comes in over the one it covers, which moves a little left.
        container->slideSubview(to, beyond, {}, kPushDuration);
        if (from)
            container->slideLeavingView(from, {}, aside, kPushDuration, false);
    } else {
        // The popped screen leaves to the right over the one it uncovers, which comes back.
        container->slideSubview(to, aside, {}, kPushDuration);
        if (from)
            container->slideLeavingView(from, {}, beyond, kPushDuration, true);
    }
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated)
{
    // Null, this controller itself, or a screen already on the stack are ignored without a
    // transition.
    if (!controller || controller.get() == this)
        return;
    auto& stack = childViewControllers();
    if (std::find(stack.begin(), stack.end(), controller) != stack.end())
        return;
    auto keep = self<NavigationController>();
    // Pending transitions are finished before the old top is read and the stack changes.
    finishPendingTransitions();
    auto from = topViewController();
    addChildViewController(controller);
    transition(from, controller, {}, animated, true);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated)
{
    // The root is never popped: with one screen or none, nothing changes and nullptr is returned.
    if (childViewControllers().size() < 2)
        return nullptr;
    auto keep = self<NavigationController>();
    finishPendingTransitions();
    auto from = topViewController();
    // The screen is removed first, so topViewController below already gives the new top.
    removeChildViewController(from.get());
    transition(from, topViewController(), { from }, animated, false);
    return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated)
{
    // A copy, since removing children below would otherwise change the vector that `it` points
    // into.
    auto stack = childViewControllers();
    auto it = std::find(stack.begin(), stack.end(), controller);
    // An unknown screen or the current top pops nothing; e.g. in [A, B, C, D], popping to B
    // removes [C, D] and goes from D to B.
    if (it == stack.end() || it + 1 == stack.end())
        return {};
    auto keep = self<NavigationController>();
    finishPendingTransitions();
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack.end());
    auto from = topViewController();
    for (auto& r : removed)
        removeChildViewController(r.get());
    transition(from, controller, removed, animated, false);
    return removed;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    if (childViewControllers().empty())
        return {};
    return popToViewController(childViewControllers().front(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated)
{
    auto keep = self<NavigationController>();
    finishPendingTransitions();
    auto from = topViewController();
    auto old = childViewControllers();
    std::vector<std::shared_ptr<ViewController>> removed;
    for (auto& c : old) {
        // Screens of the old stack that are missing from the new list count as removed; screens in
        // both lists are kept.
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end())
            removed.push_back(c);
    }
    // A new top that was not on the stack comes in as a push does, else as a pop.
    bool forward = std::find(old.begin(), old.end(), controllers.empty() ? nullptr : controllers.back()) == old.end();
    setChildViewControllers(std::move(controllers));
    transition(from, topViewController(), std::move(removed), animated, forward);
}

}

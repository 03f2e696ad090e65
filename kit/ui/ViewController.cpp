/*
 * Runs a screen's controller: it loads its view on first use, keeps a tree of parent and child
 * controllers, sends appearance callbacks, and presents and dismisses screens over each other.
 * view() makes the controller the view's next responder, and presentation links are kept on the
 * outermost controller of a child chain. Present and dismiss change the links and start the
 * appearance callbacks at once, then end through runTransition. That function runs the ending step
 * at once, or keeps it in a process-wide map with a timer. finishPendingTransitions runs every
 * kept step early, so a new present or dismiss starts from a settled state.
 */
#include "kit/ui/ViewController.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <map>

namespace kit {

namespace {
// A kept ending step and the timer that would run it; the timer id lets finishPendingTransitions
// cancel the timer when it runs the step early.
struct PendingTransition {
    TimerId timer = 0;
    std::function<void()> finish;
};

// Shared by every controller; a timer that fires after its entry was run early finds no key and
// does nothing.
std::map<std::uint64_t, PendingTransition>& pendingTransitions()
{
    static std::map<std::uint64_t, PendingTransition> pending;
    return pending;
}

// Starts at 1 and only grows, so no two kept steps share a key.
std::uint64_t& nextTransitionKey()
{
    static std::uint64_t key = 1;
    return key;
}
}

std::shared_ptr<ViewController> ViewController::create()
{
    return ViewController::make<ViewController>();
}

ViewController::~ViewController()
{
    // Clears the view's responder override so it no longer names this controller.
    if (m_view)
        m_view->setNextResponderOverride({});
}

std::shared_ptr<View> ViewController::view()
{
    // m_loadingView blocks reentry: a call to view() from inside loadView returns the current
    // m_view, which may still be null, instead of loading again.
    if (!m_view && !m_loadingView) {
        // Keeps the controller alive while loadView and viewDidLoad run.
        auto keep = self();
        m_loadingView = true;
        loadView();
        // A loadView override that sets no view gets a plain view the size of the main screen.
        if (!m_view)
            m_view = View::create(Screen::mainScreen().bounds());
        m_view->setNextResponderOverride(weak_from_this());
        // The flag is cleared before viewDidLoad, so a call to view() from there returns the
        // loaded view.
        m_loadingView = false;
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    // The old view stops pointing at this controller before it is replaced.
    if (m_view)
        m_view->setNextResponderOverride({});
    m_view = std::move(view);
    if (m_view)
        m_view->setNextResponderOverride(weak_from_this());
}

void ViewController::loadView()
{
    setView(View::create(Screen::mainScreen().bounds()));
}

// The view's override points at this controller, so the responder chain runs view, controller,
// then the view's superview.
std::shared_ptr<Responder> ViewController::nextResponder() const
{
    if (m_view)
        return m_view->superview();
    return nullptr;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const
{
    for (auto p = parentViewController(); p; p = p->parentViewController()) {
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p))
            return nav;
    }
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const
{
    for (auto p = parentViewController(); p; p = p->parentViewController()) {
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(p))
            return tab;
    }
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::outermost() const
{
    auto top
        = std::const_pointer_cast<ViewController>(std::static_pointer_cast<const ViewController>(shared_from_this()));
    // Climbs parent links to the top; presentation links live there, so a child reports what its
    // outermost ancestor presents or was presented by.
    while (auto parent = top->parentViewController())
        top = parent;
    return top;
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const
{
    return outermost()->m_presented;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const
{
    return outermost()->m_presenting.lock();
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    // Refuses null and self. A child that has a parent, this one included, is removed first, so it
    // sits in one list only; adding it here again moves it to the end.
    if (!child || child.get() == this)
        return;
    if (auto old = child->parentViewController())
        old->removeChildViewController(child.get());
    child->m_parent = self();
    m_children.push_back(child);
}

void ViewController::removeChildViewController(const ViewController* child)
{
    auto it = std::find_if(m_children.begin(), m_children.end(), [child](auto& c) { return c.get() == child; });
    if (it == m_children.end())
        return;
    // Clears the parent link only while it still points here.
    if ((*it)->m_parent.lock().get() == this)
        (*it)->m_parent.reset();
    m_children.erase(it);
}

void ViewController::setChildViewControllers(std::vector<std::shared_ptr<ViewController>> children)
{
    for (auto& old : m_children) {
        if (old->m_parent.lock().get() == this)
            old->m_parent.reset();
    }
    m_children.clear();
    // Each goes through addChildViewController, so it leaves a former parent, and a duplicate in
    // the list ends up once, in its last place.
    for (auto& child : children)
        addChildViewController(child);
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    auto keep = self();
    if (appearing) {
        // Returns early when the controller is already on the requested side, so a repeated call
        // sends no second callback to it or its children.
        if (isVisible())
            return;
        m_appearance = AppearanceState::Appearing;
        m_appearanceAnimated = animated;
        (void)view();
        viewWillAppear(animated);
    } else {
        if (!isVisible())
            return;
        m_appearance = AppearanceState::Disappearing;
        m_appearanceAnimated = animated;
        viewWillDisappear(animated);
    }
    for (auto& child : appearanceChildren())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    auto keep = self();
    bool animated = m_appearanceAnimated;
    // Only an Appearing or Disappearing state is completed; otherwise the children are left
    // untouched too.
    if (m_appearance == AppearanceState::Appearing) {
        m_appearance = AppearanceState::Appeared;
        viewDidAppear(animated);
    } else if (m_appearance == AppearanceState::Disappearing) {
        m_appearance = AppearanceState::Disappeared;
        viewDidDisappear(animated);
    } else {
        return;
    }
    for (auto& child : appearanceChildren())
        child->endAppearanceTransition();
}

void ViewController::runTransition(bool animated, double delay, std::function<void()> finish)
{
    // Unanimated transitions end at once; animated ones end after the delay, which the callers
    // pass as kPresentDuration.
    if (!animated) {
        finish();
        return;
    }
    auto key = nextTransitionKey()++;
    auto& entry = pendingTransitions()[key];
    entry.finish = std::move(finish);
    entry.timer = RunLoop::main().schedule(delay, [key] {
        auto& pending = pendingTransitions();
        auto it = pending.find(key);
        if (it == pending.end())
            return;
        // The step is moved out and its entry erased before it runs, so a step that starts or
        // settles transitions never sees or runs itself again.
        auto run = std::move(it->second.finish);
        pending.erase(it);
        run();
    });
}

void ViewController::finishPendingTransitions()
{
    auto& pending = pendingTransitions();
    while (!pending.empty()) {
        // Takes the first entry on each pass because a step may add or remove entries.
        auto it = pending.begin();
        RunLoop::main().cancelTimer(it->second.timer);
        auto run = std::move(it->second.finish);
        pending.erase(it);
        run();
    }
}

bool ViewController::isTransitionUnderway()
{
    return !pendingTransitions().empty();
}

void ViewController::presentViewController(
    const std::shared_ptr<ViewController>& controller, bool animated, std::function<void()> completion)
{
    if (!controller)
        return;
    auto keep = self();
    // Settles any present or dismiss under way first, so the checks below see final links.
    finishPendingTransitions();
    auto host = outermost();
    if (host->m_presented) {
        log("Warning: attempt to present a screen while another is presented");
        return;
    }
    // Refuses a controller that is a child, already presented, or the host itself.
    if (controller->parentViewController() || controller->m_presenting.lock() || controller == host) {
        log("Warning: attempt to present a screen that is already shown elsewhere");
        return;
    }
    host->m_presented = controller;
    controller->m_presenting = host;
    controller->m_beingPresented = true;

    std::shared_ptr<Window> window = host->isViewLoaded() ? host->m_view->window() : nullptr;
    // With no window at all, the view is framed to the main screen but added nowhere.
    if (!window)
        window = Window::keyWindow();
    // The presented screen covers the presenting one, whose fields give up the keyboard.
    if (host->isViewLoaded())
        host->m_view->endEditing(true);
    auto presentedView = controller->view();
    presentedView->setFrame(window ? window->bounds() : Screen::mainScreen().bounds());
    // Callbacks are sent only when the host is visible; live is captured so the ending step
    // completes the same transitions.
    bool live = host->isVisible();
    if (live) {
        host->beginAppearanceTransition(false, animated);
        controller->beginAppearanceTransition(true, animated);
    }
    if (window) {
        window->addSubview(presentedView);
        // An animated present comes up from the bottom edge, as the phone's does.
        if (animated)
            window->slideSubview(presentedView, { 0, window->bounds().height() }, {}, kPresentDuration);
    }
    runTransition(animated, kPresentDuration, [host, controller, live, completion = std::move(completion)] {
        controller->m_beingPresented = false;
        if (live) {
            host->endAppearanceTransition();
            controller->endAppearanceTransition();
        }
        if (completion)
            completion();
    });
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    auto keep = self();
    finishPendingTransitions();
    std::shared_ptr<ViewController> presenter;
    std::shared_ptr<ViewController> presented;
    // The outermost controller either presents something, which is dismissed, or is itself
    // presented, and then it is dismissed from its presenter; otherwise nothing happens.
    auto root = outermost();
    if (root->m_presented) {
        presenter = root;
        presented = root->m_presented;
    } else if (auto p = root->m_presenting.lock()) {
        presenter = p;
        presented = root;
    } else {
        return;
    }

    // Everything presented above the dismissed screen goes with it; only the topmost one
    // was shown, so only it is told that it disappears.
    std::vector<std::shared_ptr<ViewController>> chain;
    // Example: A presents B, B presents C; dismissing from A gives chain B, C. C is told it
    // disappears and A that it appears; B gets no callbacks.
    for (auto c = presented; c; c = c->m_presented)
        chain.push_back(c);
    auto top = chain.back();
    bool live = top->isVisible();
    for (auto& c : chain)
        c->m_beingDismissed = true;
    if (live) {
        top->beginAppearanceTransition(false, animated);
        presenter->beginAppearanceTransition(true, animated);
    }
    // An animated dismiss takes the screens down past the bottom edge; they leave the
    // window as it ends.
    if (animated) {
        for (auto& c : chain) {
            auto shown = c->isViewLoaded() ? c->m_view : nullptr;
            auto window = shown ? shown->window() : nullptr;
            // Only a view placed straight in its window slides down.
            if (window && shown->superview() == window)
                window->slideSubview(shown, {}, { 0, window->bounds().height() }, kPresentDuration);
        }
    }
    runTransition(animated, kPresentDuration, [presenter, chain, live, completion = std::move(completion)] {
        // Views leave their window from the topmost screen down.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if ((*it)->isViewLoaded())
                (*it)->m_view->removeFromSuperview();
        }
        // Cleared only while the presenter still points at the chain's first screen.
        if (presenter->m_presented == chain.front())
            presenter->m_presented.reset();
        for (auto& c : chain) {
            c->m_presenting.reset();
            c->m_beingDismissed = false;
        }
        // Clears the links inside the chain; the last screen presents nothing.
        for (std::size_t i = 0; i + 1 < chain.size(); ++i)
            chain[i]->m_presented.reset();
        if (live) {
            chain.back()->endAppearanceTransition();
            presenter->endAppearanceTransition();
        }
        if (completion)
            completion();
    });
}

void ViewController::setNeedsStatusBarAppearanceUpdate()
{
    // Only counts requests; displayRequests-style callers can read the count.
    ++m_statusBarUpdates;
}

}

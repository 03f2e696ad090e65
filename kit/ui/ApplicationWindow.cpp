/*
 * A window that owns the root view controller, puts the root's view at the back of its subviews
 * sized to its bounds, and sends the root appearance callbacks only once it has been shown. Each
 * window adds itself to the shared application's window list when it is created.
 */
#include "kit/ui/ApplicationWindow.h"

#include "kit/ui/Application.h"
#include "kit/ui/ViewController.h"

namespace kit {

std::shared_ptr<ApplicationWindow> ApplicationWindow::create(Rect frame)
{
    return View::make<ApplicationWindow>(frame);
}

ApplicationWindow::ApplicationWindow(Rect frame)
    : Window(frame)
{
}

void ApplicationWindow::didCreate()
{
    Window::didCreate();
    // The app finds its tabs and places its toasts through the application's list of
    // windows, so a window is on that list from the moment it exists.
    Application::sharedApplication().registerWindow(self<ApplicationWindow>());
}

void ApplicationWindow::setRootViewController(const std::shared_ptr<ViewController>& controller)
{
    // Setting the same controller again returns here, so it gets no second pair of appearance
    // callbacks.
    if (controller == m_rootViewController)
        return;
    // Holds a reference to the window until the swap ends, in case a callback drops the last
    // outside reference.
    auto keep = self<ApplicationWindow>();
    // Any earlier transition is finished first, so its callbacks cannot interleave with this
    // swap's.
    ViewController::finishPendingTransitions();
    auto old = m_rootViewController;
    // Both begin calls come before the views are swapped and both end calls after, so the swap
    // sits between them; a window not yet shown sends none.
    if (m_visible) {
        if (old)
            old->beginAppearanceTransition(false, false);
        if (controller)
            controller->beginAppearanceTransition(true, false);
    }
    if (old && old->isViewLoaded())
        old->view()->removeFromSuperview();
    m_rootViewController = controller;
    if (controller) {
        auto v = controller->view();
        v->setFrame(bounds());
        v->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
        // Index 0 keeps the root's view beneath any other subviews of the window.
        insertSubview(v, 0);
    }
    if (m_visible) {
        if (old)
            old->endAppearanceTransition();
        if (controller)
            controller->endAppearanceTransition();
    }
}

void ApplicationWindow::makeKeyAndVisible()
{
    auto keep = self<ApplicationWindow>();
    Window::makeKeyAndVisible();
    // The base call runs every time, but the root's appearance callbacks are sent only on the
    // first call.
    if (m_visible)
        return;
    m_visible = true;
    if (m_rootViewController) {
        m_rootViewController->beginAppearanceTransition(true, false);
        m_rootViewController->endAppearanceTransition();
    }
}

}

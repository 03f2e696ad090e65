#include "kit/ui/MenuController.h"

#include "kit/foundation/RunLoop.h"
#include "kit/ui/Button.h"
#include "kit/ui/Responder.h"
#include "kit/ui/Window.h"

#include <algorithm>

namespace kit {

namespace {
constexpr double kItemWidth = 60;
}

MenuController& MenuController::sharedMenuController()
{
    static MenuController menu;
    return menu;
}

void MenuController::setTargetRect(Rect rect, const std::shared_ptr<View>& view)
{
    m_targetRect = rect;
    m_targetView = view;
    m_hasTargetView = view != nullptr;
}

void MenuController::setMenuVisible(bool visible, bool animated)
{
    (void)animated;
    // Removing the old view tells the menu that views moved; it is no longer the menu's
    // by then.
    m_visible = false;
    if (auto old = std::move(m_menuView))
        old->removeFromSuperview();
    if (!visible || m_items.empty())
        return;
    auto window = Window::keyWindow();
    auto target = m_targetView.lock();
    if (!window)
        return;
    m_visible = true;
    m_responder = Responder::firstResponder();
    double width = kItemWidth * static_cast<double>(m_items.size());
    m_menuView = View::create({ 0, 0, width, kHeight });
    m_menuView->setBackgroundColor(Color::white(0.1, 0.9));
    m_menuView->setCornerRadius(6);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        auto button
            = Button::create(ButtonType::Custom, { kItemWidth * static_cast<double>(i), 0, kItemWidth, kHeight });
        button->setTitle(m_items[i].title);
        button->setTitleColor(Color::whiteColor());
        button->addAction([i](Control&) { MenuController::sharedMenuController().performItemAtIndex(i); },
            ControlEvent::TouchUpInside);
        m_menuView->addSubview(button);
    }
    placeMenu();
    window->addSubview(m_menuView);
    // What the touch that opened the menu set going (the keyboard that goes down as the
    // target takes first responder, and the list that grows under it) moves the target
    // in tasks already posted; the menu is placed again after them, as the phone places
    // it after the frames of that touch have changed.
    auto shown = ++m_shown;
    RunLoop::main().post([shown] {
        auto& menu = MenuController::sharedMenuController();
        if (menu.m_visible && menu.m_shown == shown)
            menu.placeMenu();
    });
}

void MenuController::placeMenu()
{
    if (!m_menuView)
        return;
    auto window = m_menuView->window();
    if (!window)
        window = Window::keyWindow();
    if (!window)
        return;
    auto target = m_targetView.lock();
    Rect inWindow = target ? target->convertRectTo(m_targetRect, nullptr) : m_targetRect;
    double width = m_menuView->frame().width();
    double x = std::clamp(inWindow.midX() - width / 2, 0.0, std::max(0.0, window->bounds().width() - width));
    double y = inWindow.minY() - kHeight;
    if (y < 0)
        y = inWindow.maxY();
    m_menuView->setFrame({ x, y, width, kHeight });
}

void MenuController::firstResponderDidChange()
{
    if (!m_visible)
        return;
    auto shownFor = m_responder.lock();
    if (Responder::firstResponder() != shownFor)
        setMenuVisible(false);
}

void MenuController::viewsDidMoveBetweenWindows()
{
    if (!m_visible || !m_hasTargetView)
        return;
    // A menu over a view that is no longer shown (its screen was left) would point at
    // whatever took its place.
    auto target = m_targetView.lock();
    auto window = m_menuView ? m_menuView->window() : nullptr;
    if (!target || !window || target->window() != window)
        setMenuVisible(false);
}

void MenuController::performItemAtIndex(std::size_t index)
{
    if (!m_visible || index >= m_items.size())
        return;
    auto action = m_items[index].action;
    setMenuVisible(false);
    if (action)
        action();
}

}

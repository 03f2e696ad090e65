#include "kit/ui/MenuController.h"

#include "kit/ui/Button.h"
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
}

void MenuController::setMenuVisible(bool visible, bool animated)
{
    (void)animated;
    if (m_menuView) {
        m_menuView->removeFromSuperview();
        m_menuView.reset();
    }
    m_visible = visible && !m_items.empty();
    if (!m_visible)
        return;
    auto window = Window::keyWindow();
    auto target = m_targetView.lock();
    if (!window)
        return;
    Rect inWindow = target ? target->convertRectTo(m_targetRect, nullptr) : m_targetRect;
    double width = kItemWidth * static_cast<double>(m_items.size());
    double x = std::clamp(inWindow.midX() - width / 2, 0.0, std::max(0.0, window->bounds().width() - width));
    double y = inWindow.minY() - kHeight;
    if (y < 0)
        y = inWindow.maxY();
    m_menuView = View::create({ x, y, width, kHeight });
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
    window->addSubview(m_menuView);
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

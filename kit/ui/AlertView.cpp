/*
 * Builds a centered panel over a dimmed full-screen view and keeps each shown alert alive in a
 * static list until it closes. create only stores the texts, the weak delegate and the button
 * titles, with cancel first at index 0. show calls build, which lays out labels and buttons from
 * the top down, then puts the view on the key window and lays it out so the panel is centered. A
 * button tap reaches clickButtonAtIndex, which, like dismissWithClickedButtonIndex, goes through
 * close. The delegate hears the click only in the first case, and the dismissal in both.
 */
#include "kit/ui/AlertView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

#include <algorithm>

namespace kit {

namespace {
std::vector<std::shared_ptr<AlertView>>& shownAlerts()
{
    static std::vector<std::shared_ptr<AlertView>> alerts;
    return alerts;
}

constexpr double kMargin = 16;
}

std::shared_ptr<AlertView> AlertView::create(std::optional<std::string> title, std::optional<std::string> message,
    std::weak_ptr<AlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
    std::vector<std::string> otherButtonTitles)
{
    auto alert = View::make<AlertView>(Screen::mainScreen().bounds());
    alert->m_title = std::move(title);
    alert->m_message = std::move(message);
    alert->m_delegate = std::move(delegate);
    if (cancelButtonTitle) {
        alert->m_cancelIndex = 0;
        alert->m_titles.push_back(std::move(*cancelButtonTitle));
    }
    for (auto& other : otherButtonTitles)
        alert->m_titles.push_back(std::move(other));
    return alert;
}

AlertView::AlertView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::white(0, 0.4));
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
}

long AlertView::addButtonWithTitle(std::string title)
{
    m_titles.push_back(std::move(title));
    // A visible alert is rebuilt so the new button appears at once; a hidden one picks it up in
    // build when it is shown.
    if (m_visible)
        build();
    return numberOfButtons() - 1;
}

long AlertView::firstOtherButtonIndex() const
{
    // With a cancel button the others start at 1, otherwise at 0. For example, an alert with only
    // a cancel button has a count of 1, so first is 1 and the answer is -1.
    long first = m_cancelIndex == 0 ? 1 : 0;
    return first < numberOfButtons() ? first : -1;
}

std::optional<std::string> AlertView::buttonTitleAtIndex(long index) const
{
    if (index < 0 || index >= numberOfButtons())
        return std::nullopt;
    return m_titles[static_cast<std::size_t>(index)];
}

void AlertView::build()
{
    // A rebuild replaces the whole panel, so the old one is taken off the view first.
    if (m_panel)
        m_panel->removeFromSuperview();
    m_panel = View::create({ 0, 0, kWidth, 0 });
    m_panel->setBackgroundColor(Color::white(0.97));
    m_panel->setCornerRadius(7);
    m_panel->setClipsToBounds(true);
    addSubview(m_panel);

    double y = kMargin;
    // Missing or empty texts get no label. Each label is sized to its text and moves y down by its
    // height plus a 6-point gap.
    auto addLabel = [&](const std::optional<std::string>& text, Font font) -> std::shared_ptr<Label> {
        if (!text || text->empty())
            return nullptr;
        auto label = Label::create({ kMargin, y, kWidth - 2 * kMargin, 0 });
        label->setText(*text);
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setTextAlignment(TextAlignment::Center);
        label->setBackgroundColor(Color::clear());
        Size fit = label->sizeThatFits({ kWidth - 2 * kMargin, 10000 });
        label->setFrame({ kMargin, y, kWidth - 2 * kMargin, fit.height });
        y += fit.height + 6;
        m_panel->addSubview(label);
        return label;
    };
    m_titleLabel = addLabel(m_title, Font::boldSystemFont(17));
    m_messageLabel = addLabel(m_message, Font::systemFont(13));
    // Turns the last gap into a full margin. A title 20 high gives y = 16, then 42, then 52; with
    // no labels y ends at 26.
    y += kMargin - 6;

    m_buttons.clear();
    std::weak_ptr<AlertView> weak = self<AlertView>();
    for (std::size_t i = 0; i < m_titles.size(); ++i) {
        auto button = Button::create(ButtonType::System);
        button->setTitle(m_titles[i]);
        button->setTitleColor(Color::rgb255(0, 122, 255));
        button->titleLabel()->setFont(
            static_cast<long>(i) == m_cancelIndex ? Font::boldSystemFont(17) : Font::systemFont(17));
        long index = static_cast<long>(i);
        // The action holds the alert weakly, since the alert owns the panel that owns the button.
        // A tap after the alert is gone does nothing.
        button->addAction(
            [weak, index](Control&) {
                if (auto alert = weak.lock())
                    alert->clickButtonAtIndex(index);
            },
            ControlEvent::TouchUpInside);
        m_buttons.push_back(button);
        m_panel->addSubview(button);
    }
    // Two buttons stand side by side, cancel on the left; otherwise they are stacked
    // with cancel at the bottom, as on the phone.
    if (m_buttons.size() == 2) {
        m_buttons[0]->setFrame({ 0, y, kWidth / 2, kButtonHeight });
        m_buttons[1]->setFrame({ kWidth / 2, y, kWidth / 2, kButtonHeight });
        y += kButtonHeight;
    } else {
        // In the stacked layout, take three titles with cancel at 0 and a start of y = 52: the
        // others land at 52 and 96, cancel at 140, and the panel ends up 184 high.
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            if (static_cast<long>(i) == m_cancelIndex)
                continue;
            m_buttons[i]->setFrame({ 0, y, kWidth, kButtonHeight });
            y += kButtonHeight;
        }
        if (m_cancelIndex >= 0) {
            m_buttons[static_cast<std::size_t>(m_cancelIndex)]->setFrame({ 0, y, kWidth, kButtonHeight });
            y += kButtonHeight;
        }
    }
    // The panel's height is the final y; layoutSubviews then centers it in the full-screen view.
    m_panel->setFrame({ 0, 0, kWidth, y });
    setNeedsLayout();
}

void AlertView::layoutSubviews()
{
    if (!m_panel)
        return;
    Rect b = bounds();
    Rect p = m_panel->frame();
    m_panel->setFrame({ (b.width() - p.width()) / 2, (b.height() - p.height()) / 2, p.width(), p.height() });
}

void AlertView::show()
{
    if (m_visible)
        return;
    // The list takes a strong reference, so the alert stays alive while shown even if the caller
    // drops it. With no key window it still counts as shown but sits on no window.
    auto keep = self<AlertView>();
    build();
    m_visible = true;
    shownAlerts().push_back(keep);
    if (auto window = Window::keyWindow()) {
        setFrame(window->bounds());
        window->addSubview(keep);
    }
    // build only marked the layout as needed; laying out now centers the panel before show
    // returns.
    layoutIfNeeded();
}

void AlertView::clickButtonAtIndex(long index)
{
    if (!m_visible)
        return;
    close(index, true);
}

void AlertView::dismissWithClickedButtonIndex(long index, bool animated)
{
    (void)animated;
    if (!m_visible)
        return;
    close(index, false);
}

void AlertView::close(long index, bool clicked)
{
    // Holds a reference for the rest of the call, since leaving the list and the superview may
    // drop the last owners. m_visible is cleared first, so a click or dismiss made from inside a
    // delegate callback is ignored.
    auto keep = self<AlertView>();
    m_visible = false;
    // The click is reported while the alert is still on screen, then it goes away.
    if (auto d = delegate(); clicked && d)
        d->clickedButtonAtIndex(*this, index);
    std::erase(shownAlerts(), keep);
    removeFromSuperview();
    if (auto d = delegate())
        d->didDismissWithButtonIndex(*this, index);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts()
{
    // Returns a copy, so a caller may close alerts while walking the result.
    return shownAlerts();
}

}

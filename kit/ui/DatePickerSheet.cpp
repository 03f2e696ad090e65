#include "kit/ui/DatePickerSheet.h"

#include "kit/foundation/Clock.h"
#include "kit/ui/Button.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace kit {

std::shared_ptr<DatePickerSheet> DatePickerSheet::create()
{
    return std::shared_ptr<DatePickerSheet>(new DatePickerSheet());
}

DatePickerSheet::DatePickerSheet()
    : View(Screen::mainScreen().bounds())
    , m_date(Clock::current().now())
{
    setBackgroundColor(Color::white(0, 0.4));
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
}

void DatePickerSheet::show()
{
    if (m_visible)
        return;
    auto window = Window::keyWindow();
    auto keep = self<DatePickerSheet>();
    Rect b = window ? window->bounds() : Screen::mainScreen().bounds();
    setFrame(b);
    if (m_panel)
        m_panel->removeFromSuperview();
    m_panel = View::create({ 0, b.height() - kHeight, b.width(), kHeight });
    m_panel->setBackgroundColor(Color::white(0.97));
    addSubview(m_panel);
    std::weak_ptr<DatePickerSheet> weak = keep;
    auto addButton = [&](const char* title, Rect frame, void (DatePickerSheet::*action)()) {
        auto button = Button::create(ButtonType::System, frame);
        button->setTitle(title);
        button->setTitleColor(Color::rgb255(0, 122, 255));
        button->addAction(
            [weak, action](Control&) {
                if (auto sheet = weak.lock())
                    (sheet.get()->*action)();
            },
            ControlEvent::TouchUpInside);
        m_panel->addSubview(button);
    };
    addButton("取消", { 0, 0, 80, 44 }, &DatePickerSheet::cancel);
    addButton("确定", { b.width() - 80, 0, 80, 44 }, &DatePickerSheet::select);
    if (!m_hideNowButton)
        addButton("现在", { (b.width() - 80) / 2, 0, 80, 44 }, &DatePickerSheet::now);
    m_visible = true;
    if (window)
        window->addSubview(keep);
}

void DatePickerSheet::close()
{
    m_visible = false;
    removeFromSuperview();
}

void DatePickerSheet::select()
{
    if (!m_visible)
        return;
    auto keep = self<DatePickerSheet>();
    close();
    if (auto d = delegate())
        d->didSelectDate(*this, m_date);
}

void DatePickerSheet::cancel()
{
    if (!m_visible)
        return;
    auto keep = self<DatePickerSheet>();
    close();
    if (auto d = delegate())
        d->dateSelectionViewControllerDidCancel(*this);
}

void DatePickerSheet::now()
{
    m_date = Clock::current().now();
}

}

/*
 * Shows a dimmed full-screen sheet with a panel along its bottom edge holding cancel, select and
 * optional now buttons, a date label, and up and down arrows for year, month and day. show builds
 * the panel afresh each time and attaches the sheet to the key window. The buttons hold the sheet
 * weakly and call back into select, cancel, now or turnWheel. m_date is the one value that the
 * arrows, the label and the delegate share, and select or cancel close the sheet before the
 * delegate is told.
 */
#include "kit/ui/DatePickerSheet.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace kit {

std::shared_ptr<DatePickerSheet> DatePickerSheet::create()
{
    return View::make<DatePickerSheet>();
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
    // keep holds the sheet alive while it is built, and it is the pointer that gets added to the
    // window.
    auto keep = self<DatePickerSheet>();
    Rect b = window ? window->bounds() : Screen::mainScreen().bounds();
    setFrame(b);
    // After a close, the old panel is removed before a new one is made, so a second show never
    // leaves two panels in the sheet.
    if (m_panel)
        m_panel->removeFromSuperview();
    m_panel = View::create({ 0, b.height() - kHeight, b.width(), kHeight });
    m_panel->setBackgroundColor(Color::white(0.97));
    addSubview(m_panel);
    std::weak_ptr<DatePickerSheet> weak = keep;
    // Each button's action holds the sheet weakly, so a button kept alive elsewhere never keeps
    // the sheet alive. Once the sheet is gone, a tap does nothing.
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
    // The buttons are 80 by 44 points: cancel sits at the left edge, select at the right and now
    // in the middle, at x 120 on a 320-point width.
    if (!m_hideNowButton)
        addButton("现在", { (b.width() - 80) / 2, 0, 80, 44 }, &DatePickerSheet::now);

    // The wheels: one column each for year, month and day, turned by the arrows.
    m_dateLabel = Label::create({ 0, 110, b.width(), 40 });
    m_dateLabel->setFont(Font::systemFont(22));
    m_dateLabel->setTextAlignment(TextAlignment::Center);
    m_dateLabel->setBackgroundColor(Color::clear());
    m_panel->addSubview(m_dateLabel);
    // There are three equal columns; on a 320-point width each is about 106.7 points wide. The up
    // arrows sit at y 66 and the down arrows at y 160, around the label at y 110.
    double column = b.width() / 3;
    for (int wheel = 0; wheel < 3; ++wheel) {
        for (int step : { -1, 1 }) {
            auto arrow = Button::create(ButtonType::System, { column * wheel, step < 0 ? 66.0 : 160.0, column, 40 });
            arrow->setTitle(step < 0 ? "▲" : "▼");
            arrow->setTitleColor(Color::white(0.5));
            arrow->addAction(
                [weak, wheel, step](Control&) {
                    if (auto sheet = weak.lock())
                        sheet->turnWheel(wheel, step);
                },
                ControlEvent::TouchUpInside);
            m_panel->addSubview(arrow);
        }
    }
    updateDateLabel();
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
    // keep holds a strong reference because close removes the sheet from its superview, which may
    // drop the last one before the delegate is called. Closing first lets the delegate see the
    // sheet as not visible and show it again.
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
    // Only the wheels and the label move; the delegate hears nothing until select.
    m_date = Clock::current().now();
    updateDateLabel();
}

void DatePickerSheet::updateDateLabel()
{
    // The label exists only once show has run. Date mode shows the day alone, and every other mode
    // adds hours and minutes.
    if (m_dateLabel)
        m_dateLabel->setText(formatDate(m_date, m_mode == DatePickerMode::Date ? "yyyy-MM-dd" : "yyyy-MM-dd HH:mm"));
}

void DatePickerSheet::turnWheel(int wheel, int steps)
{
    constexpr const char* kPattern = "yyyy-MM-dd HH:mm:ss";
    // The date is taken apart through its formatted text: the year from characters 0 to 3, the
    // month from 5 and 6 and the day from 8 and 9.
    std::string text = formatDate(m_date, kPattern);
    int year = std::stoi(text.substr(0, 4)), month = std::stoi(text.substr(5, 2)), day = std::stoi(text.substr(8, 2));
    if (wheel == 0) {
        year += steps;
    } else if (wheel == 1) {
        // Counting in months lets a step wrap the year: December 2023 plus one gives 2023*12+11+1
        // = 24288, which is year 2024, month 1. January 2024 minus one gives 24287, which is year
        // 2023, month 12.
        int months = year * 12 + (month - 1) + steps;
        year = months / 12;
        month = months % 12 + 1;
    } else {
        // Days move as whole days of 24 hours, across months as a wheel of dates does.
        m_date += steps * 86400.0;
        updateDateLabel();
        return;
    }
    static constexpr int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int length = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    // A day past the new month's end is pulled back: 31 January 2024 plus one month gives 29
    // February, since 2024 is a leap year, and 29 February 2024 plus one year gives 28 February
    // 2025.
    day = std::min(day, length);
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    // The text from its eleventh character on carries the hour, minute and second over unchanged;
    // if parsing fails, m_date stays as it was.
    if (auto moved = parseDate(std::string(date) + text.substr(10), kPattern))
        m_date = *moved;
    updateDateLabel();
}

}

#pragma once
// A sheet with a date picker that slides up over the key window, in place of the
// ready-made date-selection sheet: the picker's mode, start date and minute interval,
// the sheet's options (a "now" button, bounce, motion and blur effects), and a delegate
// told the chosen date or the cancel. Dates are seconds since 1970.

#include "kit/ui/View.h"

namespace kit {

class DatePickerSheet;
class Button;
class Label;

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

class DatePickerSheetDelegate {
public:
    virtual ~DatePickerSheetDelegate() = default;
    virtual void didSelectDate(DatePickerSheet& sheet, double date)
    {
        (void)sheet;
        (void)date;
    }
    virtual void dateSelectionViewControllerDidCancel(DatePickerSheet& sheet) { (void)sheet; }
};

class DatePickerSheet : public View {
public:
    [[nodiscard]] static std::shared_ptr<DatePickerSheet> create();

    [[nodiscard]] std::shared_ptr<DatePickerSheetDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<DatePickerSheetDelegate> delegate) { m_delegate = std::move(delegate); }

    [[nodiscard]] DatePickerMode datePickerMode() const { return m_mode; }
    void setDatePickerMode(DatePickerMode mode) { m_mode = mode; }
    [[nodiscard]] double date() const { return m_date; }
    // The date the wheels stand on (the start date, or what the user turned them to).
    void setDate(double date) { m_date = date; }
    [[nodiscard]] int minuteInterval() const { return m_minuteInterval; }
    void setMinuteInterval(int minutes) { m_minuteInterval = minutes > 0 ? minutes : 1; }

    [[nodiscard]] bool hideNowButton() const { return m_hideNowButton; }
    void setHideNowButton(bool hide) { m_hideNowButton = hide; }
    [[nodiscard]] bool disableBouncingWhenShowing() const { return m_disableBouncing; }
    void setDisableBouncingWhenShowing(bool disable) { m_disableBouncing = disable; }
    [[nodiscard]] bool disableMotionEffects() const { return m_disableMotionEffects; }
    void setDisableMotionEffects(bool disable) { m_disableMotionEffects = disable; }
    [[nodiscard]] bool disableBlurEffects() const { return m_disableBlurEffects; }
    void setDisableBlurEffects(bool disable) { m_disableBlurEffects = disable; }

    void show();
    [[nodiscard]] bool isVisible() const { return m_visible; }
    // The sheet's buttons: select reports the date, cancel reports the cancel, now turns
    // the wheels to the present moment.
    void select();
    void cancel();
    void now();
    // Turns one wheel (0 year, 1 month, 2 day) by steps; the day stays within the month.
    void turnWheel(int wheel, int steps);

    static constexpr double kHeight = 260;

protected:
    friend class View;
    DatePickerSheet();

private:
    void close();
    void updateDateLabel();

    std::weak_ptr<DatePickerSheetDelegate> m_delegate;
    DatePickerMode m_mode = DatePickerMode::DateAndTime;
    double m_date = 0;
    int m_minuteInterval = 1;
    bool m_hideNowButton = false;
    bool m_disableBouncing = false;
    bool m_disableMotionEffects = false;
    bool m_disableBlurEffects = false;
    bool m_visible = false;
    std::shared_ptr<View> m_panel;
    std::shared_ptr<Label> m_dateLabel;
};

}

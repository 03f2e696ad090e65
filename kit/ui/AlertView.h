#pragma once
// A modal alert, in place of the phone's alert view: a title, a message, a cancel button
// (index 0 when there is one) and other buttons after it, a tag, and a delegate told
// which button index was clicked. Shown over the key window; while shown it keeps itself
// alive, so the caller need not hold it.

#include "kit/ui/View.h"

#include <optional>
#include <string>
#include <vector>

namespace kit {

class AlertView;
class Button;
class Label;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView& alertView, long buttonIndex)
    {
        (void)alertView;
        (void)buttonIndex;
    }
    virtual void didDismissWithButtonIndex(AlertView& alertView, long buttonIndex)
    {
        (void)alertView;
        (void)buttonIndex;
    }
};

class AlertView : public View {
public:
    [[nodiscard]] static std::shared_ptr<AlertView> create(std::optional<std::string> title,
        std::optional<std::string> message, std::weak_ptr<AlertViewDelegate> delegate,
        std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});

    [[nodiscard]] const std::optional<std::string>& title() const { return m_title; }
    [[nodiscard]] const std::optional<std::string>& message() const { return m_message; }
    [[nodiscard]] std::shared_ptr<AlertViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { m_delegate = std::move(delegate); }

    long addButtonWithTitle(std::string title);
    [[nodiscard]] long numberOfButtons() const { return static_cast<long>(m_titles.size()); }
    // -1 when there is none.
    [[nodiscard]] long cancelButtonIndex() const { return m_cancelIndex; }
    [[nodiscard]] long firstOtherButtonIndex() const;
    [[nodiscard]] std::optional<std::string> buttonTitleAtIndex(long index) const;

    void show();
    [[nodiscard]] bool isVisible() const { return m_visible; }
    // What the user does: the delegate hears the click, then the alert goes away.
    void clickButtonAtIndex(long index);
    // Closing in code: no click is reported, only the dismissal.
    void dismissWithClickedButtonIndex(long index, bool animated);
    // The button views, in index order (for taps through the window).
    [[nodiscard]] const std::vector<std::shared_ptr<Button>>& buttons() const { return m_buttons; }

    // Alerts being shown, oldest first.
    [[nodiscard]] static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

    void layoutSubviews() override;

    static constexpr double kWidth = 270;
    static constexpr double kButtonHeight = 44;

protected:
    friend class View;
    explicit AlertView(Rect frame);

private:
    void build();
    void close(long index, bool clicked);

    std::optional<std::string> m_title;
    std::optional<std::string> m_message;
    std::weak_ptr<AlertViewDelegate> m_delegate;
    std::vector<std::string> m_titles;
    long m_cancelIndex = -1;
    bool m_visible = false;
    std::shared_ptr<View> m_panel;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<Label> m_messageLabel;
    std::vector<std::shared_ptr<Button>> m_buttons;
};

}

#pragma once
// A sheet of choices sliding up from the bottom, in place of the phone's action sheet:
// an optional title, a destructive button (index 0 when there is one), the other buttons,
// and a cancel button last; a tag; shown in a view; the delegate hears the clicked index
// and reads the button's title. While shown it keeps itself alive.

#include "kit/ui/View.h"

#include <optional>
#include <string>
#include <vector>

namespace kit {

class ActionSheet;
class Button;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet& actionSheet, long buttonIndex)
    {
        (void)actionSheet;
        (void)buttonIndex;
    }
    virtual void didDismissWithButtonIndex(ActionSheet& actionSheet, long buttonIndex)
    {
        (void)actionSheet;
        (void)buttonIndex;
    }
};

class ActionSheet : public View {
public:
    [[nodiscard]] static std::shared_ptr<ActionSheet> create(std::optional<std::string> title,
        std::weak_ptr<ActionSheetDelegate> delegate, std::optional<std::string> cancelButtonTitle,
        std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles = {});

    [[nodiscard]] const std::optional<std::string>& title() const { return m_title; }
    [[nodiscard]] std::shared_ptr<ActionSheetDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { m_delegate = std::move(delegate); }

    // Appends a button; the cancel and destructive indices stay where they are.
    long addButtonWithTitle(std::string title);
    [[nodiscard]] long numberOfButtons() const { return static_cast<long>(m_titles.size()); }
    [[nodiscard]] long cancelButtonIndex() const { return m_cancelIndex; }
    void setCancelButtonIndex(long index) { m_cancelIndex = index; }
    [[nodiscard]] long destructiveButtonIndex() const { return m_destructiveIndex; }
    [[nodiscard]] long firstOtherButtonIndex() const;
    [[nodiscard]] std::optional<std::string> buttonTitleAtIndex(long index) const;

    // Shows the sheet over the bottom of the view's window (or of the view without one).
    void showInView(const std::shared_ptr<View>& view);
    [[nodiscard]] bool isVisible() const { return m_visible; }
    void clickButtonAtIndex(long index);
    void dismissWithClickedButtonIndex(long index, bool animated);
    [[nodiscard]] const std::vector<std::shared_ptr<Button>>& buttons() const { return m_buttons; }

    [[nodiscard]] static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();

    static constexpr double kButtonHeight = 44;

protected:
    friend class View;
    explicit ActionSheet(Rect frame);

private:
    void build();
    void close(long index, bool clicked);

    std::optional<std::string> m_title;
    std::weak_ptr<ActionSheetDelegate> m_delegate;
    std::vector<std::string> m_titles;
    long m_cancelIndex = -1;
    long m_destructiveIndex = -1;
    bool m_visible = false;
    std::shared_ptr<View> m_panel;
    std::vector<std::shared_ptr<Button>> m_buttons;
};

}

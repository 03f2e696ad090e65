#pragma once
// The bar a screen draws itself at its top (the system bar stays hidden): the background
// under the status bar, the title, the back button that can show an unread count, the
// logo, the message button with its red dot and the add button. A screen holds one; the
// buttons run actions that the screen hands over, each holding the screen weakly.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kit {
class Button;
class View;
}

namespace zun {

class ScreenNavigationBar {
public:
    using Action = std::function<void()>;

    // The tag of the red dot inside the message button.
    static constexpr int kNewMessageTag = 296;

    // Adds the bar's background to the host (the screen's view), 44 points tall under a
    // status bar of originY points.
    ScreenNavigationBar(kit::View& host, std::uint32_t originY);

    void setTitle(const std::string& title);
    void addReturnButton(Action action);
    // Shows an unread count on the back button: 0 changes nothing, below 100 "(n)", else
    // "(n+)"; the button's tag keeps n.
    void updateReturnButtonTitle(std::int32_t count);
    void addLogo();
    // The message button at the right edge; it shows the red dot at once when asked to.
    void addMessageButton(Action action, bool withNewMessageDot);
    void addNewMessageDot();
    void removeNewMessageDot();
    // Adding it again replaces the button before.
    void addAddButton(Action action);
    void removeAddButton();

    [[nodiscard]] std::uint32_t originY() const { return m_originY; }
    [[nodiscard]] const std::shared_ptr<kit::View>& background() const { return m_background; }
    void setBackground(std::shared_ptr<kit::View> view) { m_background = std::move(view); }
    [[nodiscard]] const std::shared_ptr<kit::Button>& returnButton() const { return m_returnButton; }
    void setReturnButton(std::shared_ptr<kit::Button> button) { m_returnButton = std::move(button); }
    [[nodiscard]] const std::shared_ptr<kit::Button>& messageButton() const { return m_messageButton; }
    void setMessageButton(std::shared_ptr<kit::Button> button) { m_messageButton = std::move(button); }
    [[nodiscard]] const std::shared_ptr<kit::Button>& addButton() const { return m_addButton; }

private:
    std::uint32_t m_originY;
    std::shared_ptr<kit::View> m_background;
    std::shared_ptr<kit::Button> m_returnButton;
    std::shared_ptr<kit::Button> m_messageButton;
    std::shared_ptr<kit::Button> m_addButton;
};

}

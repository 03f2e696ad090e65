#pragma once
// The edit menu, in place of the phone's menu controller: one shared menu with items
// (a title and the action it runs), a target rectangle in a view, and visibility. While
// visible it shows its items as buttons just above the target in the key window;
// choosing one hides the menu and runs the item's action. As on the phone it also goes
// away at a touch anywhere else, when the first responder it was shown for stops being
// first responder, and when its target view leaves the menu's window.

#include "kit/graphics/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class Responder;
class View;

struct MenuItem {
    std::string title;
    std::function<void()> action;
};

class MenuController {
public:
    [[nodiscard]] static MenuController& sharedMenuController();

    [[nodiscard]] const std::vector<MenuItem>& menuItems() const { return m_items; }
    void setMenuItems(std::vector<MenuItem> items) { m_items = std::move(items); }
    // The rectangle, in the view's coordinates, that the menu points at.
    void setTargetRect(Rect rect, const std::shared_ptr<View>& view);
    [[nodiscard]] Rect targetRect() const { return m_targetRect; }

    [[nodiscard]] bool isMenuVisible() const { return m_visible; }
    void setMenuVisible(bool visible, bool animated = false);
    // What a tap on an item does.
    void performItemAtIndex(std::size_t index);
    // The view shown while visible (its buttons are the items).
    [[nodiscard]] std::shared_ptr<View> menuView() const { return m_menuView; }

    // Told by the responders when the first responder changes.
    void firstResponderDidChange();
    // Told by the views when a view tree left a window or came into one.
    void viewsDidMoveBetweenWindows();

    static constexpr double kHeight = 36;

private:
    MenuController() = default;
    // Puts the menu just above the target rectangle (below it when there is no room).
    void placeMenu();

    std::vector<MenuItem> m_items;
    Rect m_targetRect;
    std::weak_ptr<View> m_targetView;
    bool m_hasTargetView = false;
    // What was first responder when the menu was shown: its items act for it.
    std::weak_ptr<Responder> m_responder;
    bool m_visible = false;
    std::uint64_t m_shown = 0;
    std::shared_ptr<View> m_menuView;
};

}

#pragma once
// Decorations at the right end of a table row: each operation replaces the row's accessory
// view with a bundle picture, a picture button with a small caption, a coloured text
// button or a text label. A button's tag is the index it was given, from which its action
// learns the row.

#include "kit/graphics/Color.h"
#include "kit/ui/Button.h"

#include <memory>
#include <string>
#include <string_view>

namespace kit {
class Label;
class TableViewCell;
}

namespace zun {

class CellAccessoryTools {
public:
    // An image view of the bundle picture.
    static void setAccessoryViewWithImageName(kit::TableViewCell& cell, std::string_view imageName);

    // A custom button of the picture's size with the picture behind it, the title in the
    // colour and the system font of 8.5 moved down by a bottom inset of -30.
    template<typename T, typename F>
    static std::shared_ptr<kit::Button> setAccessoryButtonWithImageName(kit::TableViewCell& cell,
        std::string_view imageName, const std::shared_ptr<T>& target, F selector, int index, const std::string& title,
        const kit::Color& titleColor)
    {
        auto button = setAccessoryButtonWithImageName(cell, imageName, index, title, titleColor);
        if (target)
            button->addTarget(target, selector, kit::ControlEvent::TouchUpInside);
        return button;
    }
    static std::shared_ptr<kit::Button> setAccessoryButtonWithImageName(kit::TableViewCell& cell,
        std::string_view imageName, int index, const std::string& title, const kit::Color& titleColor);

    // A standard button with the title in white on the colour, 10 points larger than the
    // title each way, with rounded corners.
    template<typename T, typename F>
    static std::shared_ptr<kit::Button> setAccessoryButtonWithTitle(kit::TableViewCell& cell, const std::string& title,
        const std::shared_ptr<T>& target, F selector, int index, float fontSize, const kit::Color& titleColor)
    {
        auto button = setAccessoryButtonWithTitle(cell, title, index, fontSize, titleColor);
        if (target)
            button->addTarget(target, selector, kit::ControlEvent::TouchUpInside);
        return button;
    }
    static std::shared_ptr<kit::Button> setAccessoryButtonWithTitle(
        kit::TableViewCell& cell, const std::string& title, int index, float fontSize, const kit::Color& titleColor);

    // A label exactly the size of the text, in dark red.
    static void setAccessoryViewWithText(kit::TableViewCell& cell, const std::string& text, float fontSize);

    // Gives a label of the row's content view its width, cut where needed so that it ends a
    // few points before the row's accessory (which stands right of the content view) when
    // the two share some height: a long text then ends in its ellipsis there instead of
    // running under the accessory. A row's layout calls it, as the accessory's width follows
    // its text or picture and its place the row's height.
    static void fitLabelBesideAccessory(kit::TableViewCell& cell, kit::Label& label, double width);
};

}

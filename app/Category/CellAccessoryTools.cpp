/*
 * Builds the accessory at the right end of a table row. Each setter makes one view, sizes it from
 * its picture or text, and installs it as the cell's accessory view in place of any earlier one.
 * The button setters return the button, so the header's templates can attach a target to it.
 * Pictures are found by name through bundlePicture. fitLabelBesideAccessory then narrows a content
 * label so that it ends before the accessory.
 */
#include "Category/CellAccessoryTools.h"

#include "kit/foundation/Bundle.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableViewCell.h"

#include <algorithm>

namespace zun {

namespace {

// Every PNG the app loads by name is kept in its "@2x" form only, the plain file is not
// used; the toolbox's getLocalImageWithName follows the same rule for the screens.
std::shared_ptr<kit::Image> bundlePicture(std::string_view name)
{
    auto path = kit::Bundle::main().pathForResource(std::string(name) + "@2x", "png");
    if (!path)
        return nullptr;
    auto image = kit::Image::fromFile(*path);
    return image ? *image : nullptr;
}

}

void CellAccessoryTools::setAccessoryViewWithImageName(kit::TableViewCell& cell, std::string_view imageName)
{
    auto view = kit::ImageView::create(bundlePicture(imageName));
    // Interaction is turned on so that the accessory receives touches.
    view->setUserInteractionEnabled(true);
    cell.setAccessoryView(view);
}

std::shared_ptr<kit::Button> CellAccessoryTools::setAccessoryButtonWithImageName(kit::TableViewCell& cell,
    std::string_view imageName, int index, const std::string& title, const kit::Color& titleColor)
{
    auto image = bundlePicture(imageName);
    // A missing picture gives a zero-size button, which shows nothing.
    kit::Size size = image ? image->size() : kit::Size {};
    auto button = kit::Button::create(kit::ButtonType::Custom, { { 0, 0 }, size });
    button->setBackgroundImage(image, kit::ControlState::Normal);
    button->setTitle(title, kit::ControlState::Normal);
    button->setTitleColor(titleColor, kit::ControlState::Normal);
    button->titleLabel()->setFont(kit::Font::systemFont(8.5));
    button->setTitleEdgeInsets({ 0, 0, -30, 0 });
    button->setTag(index);
    cell.setAccessoryView(button);
    return button;
}

std::shared_ptr<kit::Button> CellAccessoryTools::setAccessoryButtonWithTitle(
    kit::TableViewCell& cell, const std::string& title, int index, float fontSize, const kit::Color& titleColor)
{
    kit::Font font = kit::Font::systemFont(fontSize);
    kit::Size size = kit::TextLayout::sizeWithFont(title, font);
    // Example: a title measuring 40 by 14 gives a 50 by 24 button.
    auto button = kit::Button::create(kit::ButtonType::System, { 0, 0, size.width + 10, size.height + 10 });
    button->setTitle(title, kit::ControlState::Normal);
    button->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Normal);
    button->titleLabel()->setFont(font);
    // The colour given is the button's background; the title is always white.
    button->setBackgroundColor(titleColor);
    button->setCornerRadius(5);
    button->setTag(index);
    cell.setAccessoryView(button);
    return button;
}

void CellAccessoryTools::setAccessoryViewWithText(kit::TableViewCell& cell, const std::string& text, float fontSize)
{
    kit::Font font = kit::Font::systemFont(fontSize);
    kit::Size size = kit::TextLayout::sizeWithFont(text, font);
    auto label = kit::Label::create({ { 0, 0 }, size });
    label->setFont(font);
    label->setText(text);
    label->setBackgroundColor(kit::Color::clear());
    label->setTextColor(kit::Color::rgb255(154, 26, 17));
    cell.setAccessoryView(label);
}

void CellAccessoryTools::fitLabelBesideAccessory(kit::TableViewCell& cell, kit::Label& label, double width)
{
    constexpr double kGapBeforeAccessory = 5;
    kit::Rect frame = label.frame();
    // An accessory view stands beside the labels whose height it shares; a drawn accessory
    // (a chevron) is taken to share every label's.
    bool beside = cell.accessoryType() != kit::TableViewCellAccessoryType::None;
    if (const auto& accessory = cell.accessoryView()) {
        kit::Rect area = accessory->frame();
        // A vertical overlap test: a label at y 10 to 30 and an accessory at 25 to 45 overlap,
        // while one at 30 to 45 only touches the label and does not count.
        beside = frame.minY() < area.maxY() && area.minY() < frame.maxY();
    }
    if (beside)
        width = std::min(width, cell.contentView()->bounds().width() - kGapBeforeAccessory - frame.x());
    // Clamped at 0, so a label that starts past the limit never gets a negative width.
    label.setFrame({ frame.x(), frame.y(), std::max(0.0, width), frame.height() });
}

}

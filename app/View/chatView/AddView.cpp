/*
 * Builds the add panel's two picture buttons on a white background. Each button takes the size of
 * its normal picture, shows a second picture while highlighted or selected, and carries its title
 * pushed below the picture.
 */
#include "View/chatView/AddView.h"

#include "Common/CustomTools.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

namespace zun {

namespace {

// The button takes the normal picture's size, or 57 by 57 when that picture cannot be loaded. The
// down picture serves both the highlighted and the selected state.
std::shared_ptr<kit::Button> pictureButton(kit::Point origin, const char* normal, const char* down, const char* title)
{
    auto normalImage = CustomTools::getLocalImageWithName(normal);
    auto size = normalImage ? normalImage->size() : kit::Size { 57, 57 };
    auto button = kit::Button::create(kit::ButtonType::Custom, { origin, size });
    button->setImage(normalImage);
    auto downImage = CustomTools::getLocalImageWithName(down);
    button->setImage(downImage, kit::ControlState::Highlighted);
    button->setImage(downImage, kit::ControlState::Selected);
    button->setTitle(std::string(title));
    button->setTitleColor(kit::Color::black());
    button->titleLabel()->setFont(kit::Font::systemFont(14));
    // The title stands under the picture.
    button->setTitleEdgeInsets({ 0, 0, -80, 0 });
    return button;
}

}

std::shared_ptr<AddView> AddView::create(kit::Rect frame)
{
    return kit::View::make<AddView>(frame);
}

AddView::AddView(kit::Rect frame)
    : kit::View(frame)
{
}

void AddView::didCreate()
{
    kit::View::didCreate();
    setBackgroundColor(kit::Color::whiteColor());
    // The buttons start 77 points apart: a 57-point default width plus a 20-point gap. The camera
    // button gets the same picture for both states.
    m_picButton = pictureButton({ 20, 20 }, "sns_pic_up", "sns_pic_down", kAlbumTitle);
    m_cameraButton = pictureButton({ 97, 20 }, "sns_camera_up", "sns_camera_up", kCameraTitle);
    addSubview(m_picButton);
    addSubview(m_cameraButton);
}

}

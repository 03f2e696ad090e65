/*
 * Lays a frame picture, which stretches with the tile, under an aspect-fit photo inset by 2.5
 * points. A touch that ends inside the tile calls the action set by addTarget.
 */
#include "View/photoView/PhotoView.h"

#include "Common/CustomTools.h"
#include "Common/RemoteImage.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Touch.h"

namespace zun {

std::shared_ptr<PhotoView> PhotoView::create(kit::Rect frame)
{
    return kit::View::make<PhotoView>(frame);
}

PhotoView::PhotoView(kit::Rect frame)
    : kit::View(frame)
{
}

void PhotoView::didCreate()
{
    kit::View::didCreate();
    auto framePicture = CustomTools::getLocalImageWithName("user_photo");
    auto background = CustomTools::allocImageViewWithImage(framePicture);
    // The tile keeps the size the wall gave it; the frame picture fills it.
    background->setFrame(bounds());
    background->setAutoresizingMask(kit::View::FlexibleWidth | kit::View::FlexibleHeight);
    // Neither picture takes touches, so they reach the tile's own touch handlers.
    background->setUserInteractionEnabled(false);
    addSubview(background);
    // The photo is inset 2.5 points on each side, so a 100 by 100 tile shows a 95 by 95 photo.
    // Unlike the frame, it does not resize with the tile.
    m_photo = kit::ImageView::create({ 2.5, 2.5, bounds().width() - 5, bounds().height() - 5 });
    m_photo->setContentMode(kit::ViewContentMode::ScaleAspectFit);
    m_photo->setUserInteractionEnabled(false);
    addSubview(m_photo);
    setUserInteractionEnabled(true);
}

void PhotoView::setPhotWithImage(std::shared_ptr<kit::Image> image)
{
    m_photo->setImage(std::move(image));
}

void PhotoView::setPhotWithUrl(const std::string& url)
{
    RemoteImage::setImageWithURL(m_photo, kit::percentEscapeURL(url));
}

void PhotoView::touchesBegan(const kit::TouchSet& touches, const kit::Event* event)
{
    (void)touches;
    (void)event;
}

void PhotoView::touchesEnded(const kit::TouchSet& touches, const kit::Event* event)
{
    (void)event;
    if (touches.empty())
        return;
    // Only the first touch of the set is looked at.
    auto where = (*touches.begin())->locationInView(this);
    if (!bounds().contains(where) || !m_currentTapSelector)
        return;
    // The tile and a copy of the action are held during the call, so an action that removes the
    // tile or sets a new action does not free what is running.
    auto keep = self<PhotoView>();
    auto action = m_currentTapSelector;
    action(*this);
}

}

/*
 * Rounded, clipped image view for a game's icon that shows the named placeholder until a remote
 * picture replaces it.
 */
#include "View/CustomView/GameIconView.h"

#include "Common/RemoteImage.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/Image.h"

namespace zun {

namespace {

constexpr double kCornerRadius = 10;
constexpr const char* kPlaceholderName = "default_game";

}

std::shared_ptr<GameIconView> GameIconView::create(kit::Rect frame)
{
    return kit::View::make<GameIconView>(frame);
}

GameIconView::GameIconView(kit::Rect frame)
    : kit::ImageView(frame)
{
    setImage(kit::Image::named(kPlaceholderName));
    setBackgroundColor(kit::Color::clear());
    setCornerRadius(kCornerRadius);
    setClipsToBounds(true);
}

void GameIconView::setImageWithUrlString(const std::string& urlString)
{
    // The placeholder is set first, so a reused view does not keep showing the previous game's
    // picture while the new one loads.
    setImage(kit::Image::named(kPlaceholderName));
    RemoteImage::setImageWithURL(self<kit::ImageView>(), kit::percentEscapeURL(urlString));
}

}

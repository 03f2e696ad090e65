#pragma once
// The rounded icon of a game, used by the game tiles and rows, the game detail's header
// and the about screen. It shows the placeholder "default_game" until the game's picture
// arrives through RemoteImage, and keeps it when the picture never comes.

#include "kit/ui/ImageView.h"

#include <memory>
#include <string>

namespace zun {

class GameIconView : public kit::ImageView {
public:
    [[nodiscard]] static std::shared_ptr<GameIconView> create(kit::Rect frame = {});

    // Shows the placeholder at once, then loads the address (escaped as a whole address)
    // without a placeholder of the load's own, so that the placeholder stays up on failure.
    void setImageWithUrlString(const std::string& urlString);

protected:
    friend class kit::View;
    explicit GameIconView(kit::Rect frame);
};

}

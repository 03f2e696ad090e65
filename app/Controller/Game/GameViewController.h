#pragma once
// The games home, the root screen of the first tab. Its own feature fills it; for now it is a bare base screen.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>

namespace zun {

class GameViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<GameViewController> create();

protected:
    GameViewController() = default;
};

}

#pragma once
// A game's detail page, opened from game icons and user pages. Its own feature fills it; for now it only goes back.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class GameStoreViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<GameStoreViewController> create();

    void viewDidLoad() override;

protected:
    friend class kit::ViewController;
    GameStoreViewController() = default;
};

}

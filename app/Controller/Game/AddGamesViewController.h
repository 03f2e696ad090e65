#pragma once
// The game chooser: marks played games, or picks the game of an upload. Its own feature fills it; for now it only goes
// back.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class AddGamesViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<AddGamesViewController> create();

    void viewDidLoad() override;

protected:
    friend class kit::ViewController;
    AddGamesViewController() = default;
};

}

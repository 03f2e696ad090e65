#pragma once
// The signed-in user's played games, with a game search. Its own feature fills it; for now it only goes back.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class MyGamesViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<MyGamesViewController> create();

    void viewDidLoad() override;

protected:
    friend class kit::ViewController;
    MyGamesViewController() = default;
};

}

#pragma once
// Friend finding ("查找好友"). Its own step fills it; for now it shows its title and goes back.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class SeekFriendsViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<SeekFriendsViewController> create();
    void viewDidLoad() override;

protected:
    friend class kit::ViewController;
    SeekFriendsViewController() = default;
};

}

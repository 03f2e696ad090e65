#pragma once
// Finding friends: nearby, by search or through the address book. Its own feature fills
// it; for now the "我" tab opens it by name and it shows its title and goes back.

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

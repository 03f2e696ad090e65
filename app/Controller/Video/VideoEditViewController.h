#pragma once
// The editor of one recording: play, trim, cut and upload. Its own feature fills it; for now it only goes back.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class VideoEditViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<VideoEditViewController> create();

    void viewDidLoad() override;

protected:
    friend class kit::ViewController;
    VideoEditViewController() = default;
};

}

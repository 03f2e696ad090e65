#pragma once
// The record page, presented over a dark-blurred picture of the screen it was opened
// from. The recording feature fills it; for now it is a base screen that keeps that
// picture.

#include "Controller/BaseViewController/BaseViewController.h"

namespace kit {
class Image;
}

namespace zun {

class RecordMyScreenViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<RecordMyScreenViewController> create();

    [[nodiscard]] const std::shared_ptr<kit::Image>& blurredImage() const { return m_blurredImage; }
    void setBlurredImage(std::shared_ptr<kit::Image> image) { m_blurredImage = std::move(image); }

    // Ends the running recording; the shell calls it when the app returns to the
    // foreground while this page is shown. The recording feature fills it.
    virtual void stopRecord() { }

protected:
    friend class kit::ViewController;
    RecordMyScreenViewController() = default;

private:
    std::shared_ptr<kit::Image> m_blurredImage;
};

}

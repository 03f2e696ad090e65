#pragma once
// The add panel under the chat's input bar: the photo album and the camera, each a
// picture with its title under it. The chat screen sets the buttons' actions.

#include "kit/ui/View.h"

#include <memory>

namespace kit {
class Button;
}

namespace zun {

class AddView : public kit::View {
public:
    [[nodiscard]] static std::shared_ptr<AddView> create(kit::Rect frame);

    [[nodiscard]] const std::shared_ptr<kit::Button>& picButton() const { return m_picButton; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& cameraButton() const { return m_cameraButton; }

    static constexpr const char* kAlbumTitle = "相册";
    static constexpr const char* kCameraTitle = "拍照";

protected:
    friend class kit::View;
    explicit AddView(kit::Rect frame);
    void didCreate() override;

private:
    std::shared_ptr<kit::Button> m_picButton;
    std::shared_ptr<kit::Button> m_cameraButton;
};

}

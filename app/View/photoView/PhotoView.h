#pragma once
// One tile of the own profile's photo wall: the frame picture "user_photo" with the
// photo fitted inside it, from an address or a picture still on the phone. A touch that
// ends on the tile runs its action with the tile, for as long as the target lives.

#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {
class Image;
class ImageView;
}

namespace zun {

class PhotoView : public kit::View {
public:
    // The tile is the frame picture's size at the frame's origin.
    [[nodiscard]] static std::shared_ptr<PhotoView> create(kit::Rect frame);

    // A picture on the phone, not yet stored.
    void setPhotWithImage(std::shared_ptr<kit::Image> image);
    // A stored picture, loaded from its address (escaped for the request).
    void setPhotWithUrl(const std::string& url);
    [[nodiscard]] const std::shared_ptr<kit::ImageView>& photo() const { return m_photo; }

    // The tap's action on the target, held weakly.
    template<typename T> void addTarget(const std::shared_ptr<T>& target, void (T::*action)(PhotoView& tile))
    {
        std::weak_ptr<T> weak = target;
        m_currentTarget = target;
        m_currentTapSelector = [weak, action](PhotoView& tile) {
            if (auto strong = weak.lock())
                ((*strong).*action)(tile);
        };
    }
    [[nodiscard]] std::shared_ptr<void> currentTarget() const { return m_currentTarget.lock(); }

    void touchesBegan(const kit::TouchSet& touches, const kit::Event* event) override;
    void touchesEnded(const kit::TouchSet& touches, const kit::Event* event) override;

protected:
    friend class kit::View;
    explicit PhotoView(kit::Rect frame);
    void didCreate() override;

private:
    std::shared_ptr<kit::ImageView> m_photo;
    std::function<void(PhotoView&)> m_currentTapSelector;
    std::weak_ptr<void> m_currentTarget;
};

}

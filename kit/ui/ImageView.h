#pragma once
// An image view, in place of the phone's: shows an image as its content mode says, or
// plays a list of animation images over a duration, a number of times (0: until stopped).
// A picture of at least kImageViewCopyFactor times the pixels it covers is drawn from a copy
// at the size shown (ScaledImageCache), made once and kept with the picture.

#include "kit/foundation/RunLoop.h"
#include "kit/ui/View.h"

#include <vector>

namespace kit {

inline constexpr double kImageViewCopyFactor = 2;

class ImageView : public View {
public:
    [[nodiscard]] static std::shared_ptr<ImageView> create(Rect frame = {});
    // A view of the image's size at the origin.
    [[nodiscard]] static std::shared_ptr<ImageView> create(std::shared_ptr<Image> image);
    ~ImageView() override;

    [[nodiscard]] const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image);
    [[nodiscard]] const std::shared_ptr<Image>& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(std::shared_ptr<Image> image);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    [[nodiscard]] const std::vector<std::shared_ptr<Image>>& animationImages() const { return m_animationImages; }
    void setAnimationImages(std::vector<std::shared_ptr<Image>> images);
    // Seconds for one pass through the images; 0 means a thirtieth of a second per image.
    [[nodiscard]] double animationDuration() const { return m_animationDuration; }
    void setAnimationDuration(double seconds) { m_animationDuration = seconds; }
    [[nodiscard]] int animationRepeatCount() const { return m_animationRepeatCount; }
    void setAnimationRepeatCount(int count) { m_animationRepeatCount = count; }
    void startAnimating();
    void stopAnimating();
    [[nodiscard]] bool isAnimating() const { return m_timer != 0; }
    // The image shown now: the current animation frame while animating.
    [[nodiscard]] std::shared_ptr<Image> displayedImage() const;

    [[nodiscard]] Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, Rect rect) override;
    // An image placed at its own size (the modes that neither scale nor fill) may stand out
    // of the bounds.
    [[nodiscard]] Rect drawingBounds() const override;

protected:
    friend class View;
    explicit ImageView(Rect frame);

private:
    void advanceFrame();
    // Where an image of the size stands in the bounds, placed by the content mode.
    [[nodiscard]] Rect placedAtItsSize(Size size) const;

    std::shared_ptr<Image> m_image;
    std::shared_ptr<Image> m_highlightedImage;
    bool m_highlighted = false;
    std::vector<std::shared_ptr<Image>> m_animationImages;
    double m_animationDuration = 0;
    int m_animationRepeatCount = 0;
    TimerId m_timer = 0;
    std::size_t m_frame = 0;
    int m_passes = 0;
};

}

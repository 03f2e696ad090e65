#pragma once
// A push button, in place of the phone's button: per-state title, title colour, attributed
// title, image and background image (a state without its own value shows the normal
// one), title and image insets, and the control's target-actions.

#include "kit/graphics/AttributedString.h"
#include "kit/ui/Control.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <map>
#include <optional>
#include <string>

namespace kit {

enum class ButtonType { Custom, System, DetailDisclosure, ContactAdd };
enum class ContentHorizontalAlignment { Center, Left, Right, Fill };

class Button : public Control {
public:
    [[nodiscard]] static std::shared_ptr<Button> create(ButtonType type = ButtonType::Custom, Rect frame = {});

    [[nodiscard]] ButtonType buttonType() const { return m_type; }

    void setTitle(std::optional<std::string> title, unsigned state = ControlState::Normal);
    void setTitleColor(std::optional<Color> color, unsigned state = ControlState::Normal);
    void setAttributedTitle(std::optional<AttributedString> title, unsigned state = ControlState::Normal);
    void setImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    void setBackgroundImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    // The value set for exactly that state, if any.
    [[nodiscard]] std::optional<std::string> titleForState(unsigned state) const;
    [[nodiscard]] std::optional<Color> titleColorForState(unsigned state) const;
    [[nodiscard]] std::shared_ptr<Image> imageForState(unsigned state) const;
    [[nodiscard]] std::shared_ptr<Image> backgroundImageForState(unsigned state) const;

    // What the button shows in its current state.
    [[nodiscard]] std::optional<std::string> currentTitle() const;
    [[nodiscard]] Color currentTitleColor() const;
    [[nodiscard]] std::optional<AttributedString> currentAttributedTitle() const;
    [[nodiscard]] std::shared_ptr<Image> currentImage() const;
    [[nodiscard]] std::shared_ptr<Image> currentBackgroundImage() const;

    // The label and image view that show the title and image; their text and image follow
    // the state, their font, alignment and other looks are the caller's to set.
    [[nodiscard]] const std::shared_ptr<Label>& titleLabel() const { return m_titleLabel; }
    [[nodiscard]] const std::shared_ptr<ImageView>& imageView() const { return m_imageView; }

    [[nodiscard]] EdgeInsets titleEdgeInsets() const { return m_titleEdgeInsets; }
    void setTitleEdgeInsets(EdgeInsets insets);
    [[nodiscard]] EdgeInsets imageEdgeInsets() const { return m_imageEdgeInsets; }
    void setImageEdgeInsets(EdgeInsets insets);
    [[nodiscard]] EdgeInsets contentEdgeInsets() const { return m_contentEdgeInsets; }
    void setContentEdgeInsets(EdgeInsets insets);
    [[nodiscard]] ContentHorizontalAlignment contentHorizontalAlignment() const { return m_alignment; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);
    [[nodiscard]] bool adjustsImageWhenHighlighted() const { return m_adjustsImageWhenHighlighted; }
    void setAdjustsImageWhenHighlighted(bool on) { m_adjustsImageWhenHighlighted = on; }
    [[nodiscard]] bool showsTouchWhenHighlighted() const { return m_showsTouchWhenHighlighted; }
    void setShowsTouchWhenHighlighted(bool on) { m_showsTouchWhenHighlighted = on; }

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;

    [[nodiscard]] Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, Rect rect) override;

protected:
    friend class View;
    Button(ButtonType type, Rect frame);
    void didCreate() override;

private:
    template<typename T> [[nodiscard]] std::optional<T> lookup(const std::map<unsigned, T>& values) const;
    void refresh();
    void updateContent();
    [[nodiscard]] Size titleSize() const;

    ButtonType m_type;
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, AttributedString> m_attributedTitles;
    std::map<unsigned, std::shared_ptr<Image>> m_images;
    std::map<unsigned, std::shared_ptr<Image>> m_backgroundImages;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<ImageView> m_imageView;
    EdgeInsets m_titleEdgeInsets;
    EdgeInsets m_imageEdgeInsets;
    EdgeInsets m_contentEdgeInsets;
    ContentHorizontalAlignment m_alignment = ContentHorizontalAlignment::Center;
    bool m_adjustsImageWhenHighlighted = true;
    bool m_showsTouchWhenHighlighted = false;
};

}

/*
 * A button that keeps a map from control-state bitmask to value for its title, title colour,
 * attributed title, image and background image. Each setter changes one map and calls refresh,
 * which pushes the values for the current state into the label and image view and asks for layout
 * and drawing. lookup picks a state's value, falling back through partial states to Normal.
 * sizeThatFits and layoutSubviews place the image and title side by side inside the content
 * insets. drawRect stretches the background image over the bounds.
 */
#include "kit/ui/Button.h"

#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"

#include <algorithm>

namespace kit {

std::shared_ptr<Button> Button::create(ButtonType type, Rect frame)
{
    return View::make<Button>(type, frame);
}

Button::Button(ButtonType type, Rect frame)
    : Control(frame)
    , m_type(type)
    , m_titleLabel(Label::create())
    , m_imageView(ImageView::create())
{
    // Custom buttons get an 18-point system font; every other type gets 15.
    m_titleLabel->setFont(Font::systemFont(type == ButtonType::Custom ? 18 : 15));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setLineBreakMode(LineBreakMode::TruncateMiddle);
    // The system button's title is the platform's tint blue until the app sets a colour;
    // a custom button's is white.
    m_titleColors[ControlState::Normal]
        = type == ButtonType::Custom ? Color::whiteColor() : Color::rgb(0, 122 / 255.0, 1);
    // Only non-custom types get a disabled title colour. A disabled custom button falls back to
    // its normal colour.
    if (type != ButtonType::Custom)
        m_titleColors[ControlState::Disabled] = Color::white(0.5, 0.5);
}

void Button::didCreate()
{
    Control::didCreate();
    addSubview(m_imageView);
    addSubview(m_titleLabel);
}

template<typename T> std::optional<T> Button::lookup(const std::map<unsigned, T>& values) const
{
    // Worked example: a selected, highlighted button that has titles only for Normal and Selected
    // finds no exact match, then tries the state without Highlighted, which is Selected, and
    // returns that title. Repeated candidates do no harm.
    unsigned s = state();
    // The exact state first, then its parts in the platform's order of preference.
    for (unsigned candidate : { s, s & ~ControlState::Highlighted, s & ControlState::Disabled,
             s & ControlState::Selected, s & ControlState::Highlighted, ControlState::Normal }) {
        if (auto it = values.find(candidate); it != values.end())
            return it->second;
    }
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, unsigned state)
{
    // Passing nullopt removes the state's entry, so that state falls back through lookup again.
    if (title)
        m_titles[state] = std::move(*title);
    else
        m_titles.erase(state);
    // The label and image view are updated right away, so their text and image match before the
    // next layout pass.
    refresh();
}

void Button::setTitleColor(std::optional<Color> color, unsigned state)
{
    if (color)
        m_titleColors[state] = std::move(*color);
    else
        m_titleColors.erase(state);
    refresh();
}

void Button::setAttributedTitle(std::optional<AttributedString> title, unsigned state)
{
    if (title)
        m_attributedTitles[state] = std::move(*title);
    else
        m_attributedTitles.erase(state);
    refresh();
}

void Button::setImage(std::shared_ptr<Image> image, unsigned state)
{
    if (image)
        m_images[state] = std::move(image);
    else
        m_images.erase(state);
    refresh();
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state)
{
    if (image)
        m_backgroundImages[state] = std::move(image);
    else
        m_backgroundImages.erase(state);
    refresh();
}

// Unlike the current… getters, this one has no fallback and answers only for the exact state
// given.
std::optional<std::string> Button::titleForState(unsigned state) const
{
    auto it = m_titles.find(state);
    return it == m_titles.end() ? std::nullopt : std::optional(it->second);
}

std::optional<Color> Button::titleColorForState(unsigned state) const
{
    auto it = m_titleColors.find(state);
    return it == m_titleColors.end() ? std::nullopt : std::optional(it->second);
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const
{
    auto it = m_images.find(state);
    return it == m_images.end() ? nullptr : it->second;
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const
{
    auto it = m_backgroundImages.find(state);
    return it == m_backgroundImages.end() ? nullptr : it->second;
}

std::optional<std::string> Button::currentTitle() const
{
    return lookup(m_titles);
}

Color Button::currentTitleColor() const
{
    // The constructor always sets a Normal colour, so white is used only after the app removes
    // that entry.
    return lookup(m_titleColors).value_or(Color::whiteColor());
}

std::optional<AttributedString> Button::currentAttributedTitle() const
{
    return lookup(m_attributedTitles);
}

std::shared_ptr<Image> Button::currentImage() const
{
    return lookup(m_images).value_or(nullptr);
}

std::shared_ptr<Image> Button::currentBackgroundImage() const
{
    return lookup(m_backgroundImages).value_or(nullptr);
}

void Button::setEnabled(bool enabled)
{
    // The state bitmask changes here, so refresh runs to let lookup pick the new state's values.
    Control::setEnabled(enabled);
    refresh();
}

void Button::setSelected(bool selected)
{
    Control::setSelected(selected);
    refresh();
}

void Button::setHighlighted(bool highlighted)
{
    Control::setHighlighted(highlighted);
    refresh();
}

void Button::refresh()
{
    updateContent();
    setNeedsLayout();
    setNeedsDisplay();
}

void Button::updateContent()
{
    // An attributed title takes precedence over the plain title and its colour. When it is used,
    // the label's text colour is left unchanged.
    if (auto attributed = currentAttributedTitle()) {
        m_titleLabel->setAttributedText(std::move(attributed));
    } else {
        m_titleLabel->setText(currentTitle().value_or(""));
        m_titleLabel->setTextColor(currentTitleColor());
    }
    m_imageView->setImage(currentImage());
}

void Button::setTitleEdgeInsets(EdgeInsets insets)
{
    m_titleEdgeInsets = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(EdgeInsets insets)
{
    m_imageEdgeInsets = insets;
    setNeedsLayout();
}

void Button::setContentEdgeInsets(EdgeInsets insets)
{
    m_contentEdgeInsets = insets;
    setNeedsLayout();
}

void Button::setContentHorizontalAlignment(ContentHorizontalAlignment alignment)
{
    m_alignment = alignment;
    setNeedsLayout();
}

Size Button::titleSize() const
{
    // An empty title takes no space, so an image-only button is not widened by an empty label.
    if (m_titleLabel->text().empty())
        return {};
    return m_titleLabel->sizeThatFits({ 0, 0 });
}

// The given size is ignored. Worked example: a 20×20 image, a 60×18 title and insets of 5 on each
// side give content of 80×20 and a result of 90×30. A larger background image widens the content
// to its own size. Title and image insets are not counted.
Size Button::sizeThatFits(Size) const
{
    Size image = m_imageView->image() ? m_imageView->image()->size() : Size {};
    Size title = titleSize();
    Size content { image.width + title.width, std::max(image.height, title.height) };
    if (auto background = currentBackgroundImage()) {
        content.width = std::max(content.width, background->size().width);
        content.height = std::max(content.height, background->size().height);
    }
    return { content.width + m_contentEdgeInsets.left + m_contentEdgeInsets.right,
        content.height + m_contentEdgeInsets.top + m_contentEdgeInsets.bottom };
}

void Button::layoutSubviews()
{
    // Refreshing the content first makes the measurements below use the current state's title and
    // image.
    updateContent();
    Rect content = bounds().inset(m_contentEdgeInsets);
    Size image = m_imageView->image() ? m_imageView->image()->size() : Size {};
    Size title = titleSize();
    // The title keeps its own width up to the content's: an image beside it does not squeeze
    // it away, the pair then reaches past the bounds, centred, as the phone lets it (a button
    // as wide as its picture still shows the title its insets move under the picture).
    title.width
        = std::max(0.0, std::min(title.width, content.width() - m_titleEdgeInsets.left - m_titleEdgeInsets.right));
    // Unlike the width, the height is simply capped at the content height.
    title.height = std::min(title.height, content.height());
    double total = image.width + title.width;
    double x = content.x();
    switch (m_alignment) {
    // Fill is placed the same way as Center. Worked example: content width 100 with a 20-wide
    // image and a 60-wide title gives a total of 80, so the pair starts 10 in from content.x().
    case ContentHorizontalAlignment::Center:
    case ContentHorizontalAlignment::Fill:
        x = content.x() + (content.width() - total) / 2;
        break;
    case ContentHorizontalAlignment::Left:
        break;
    case ContentHorizontalAlignment::Right:
        x = content.maxX() - total;
        break;
    }
    // Insets shift each part: by the left inset when aligned left, back by the right one
    // when aligned right, by half their difference when centred.
    auto dx = [&](const EdgeInsets& e) {
        switch (m_alignment) {
        case ContentHorizontalAlignment::Left:
            return e.left;
        case ContentHorizontalAlignment::Right:
            return -e.right;
        default:
            return (e.left - e.right) / 2;
        }
    };
    auto dy = [&](const EdgeInsets& e) { return (e.top - e.bottom) / 2; };
    m_imageView->setFrame({ x + dx(m_imageEdgeInsets), content.midY() - image.height / 2 + dy(m_imageEdgeInsets),
        image.width, image.height });
    m_titleLabel->setFrame({ x + image.width + dx(m_titleEdgeInsets),
        content.midY() - title.height / 2 + dy(m_titleEdgeInsets), title.width, title.height });
}

// The background image is stretched to the full bounds, not drawn at its own size.
void Button::drawRect(GraphicsContext& context, Rect)
{
    if (auto background = currentBackgroundImage())
        context.drawImage(*background, bounds());
}

}

// The toolbox's bundle pictures, view factories, text measuring, reachability, progress
// indicator and toast.

#include "Common/CustomTools.h"

#include "Common/TipView.h"
#include "kit/foundation/Bundle.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextLayout.h"
#include "kit/net/Reachability.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Window.h"

#include <map>

namespace zun {

namespace {

// Returns null both when the bundle has no such resource and when the file at the path cannot be
// loaded, so callers test only for null.
std::shared_ptr<kit::Image> imageAt(const std::optional<std::filesystem::path>& path)
{
    if (!path)
        return nullptr;
    auto image = kit::Image::fromFile(*path);
    return image ? *image : nullptr;
}

// Maps the numeric alignment that allocLabelWithFrame takes: 1 is centre and 2 is right. Every
// other value, 0 or 7 alike, falls back to left.
kit::TextAlignment alignmentOf(unsigned alignment)
{
    switch (alignment) {
    case 1:
        return kit::TextAlignment::Center;
    case 2:
        return kit::TextAlignment::Right;
    default:
        return kit::TextAlignment::Left;
    }
}

// With no key window this does nothing, so the HUD still shows but touches are not blocked.
void setKeyWindowInteraction(bool on)
{
    if (auto window = kit::Window::keyWindow())
        window->setUserInteractionEnabled(on);
}

}

std::shared_ptr<kit::Image> CustomTools::getLocalImageWithName(std::string_view name)
{
    // Every PNG the app loads by name is kept in its "@2x" form; the plain file is not used.
    return imageAt(kit::Bundle::main().pathForResource(std::string(name) + "@2x", "png"));
}

// JPGs are looked up under the bare name, with no "@2x" suffix.
std::shared_ptr<kit::Image> CustomTools::getJPGImageWithName(std::string_view name)
{
    return imageAt(kit::Bundle::main().pathForResource(name, "jpg"));
}

std::shared_ptr<kit::ImageView> CustomTools::allocImageViewWithImage(std::shared_ptr<kit::Image> image)
{
    auto view = kit::ImageView::create(std::move(image));
    view->setUserInteractionEnabled(true);
    return view;
}

// The frame keeps the size that the first overload gave the view, and only its origin is replaced.
std::shared_ptr<kit::ImageView> CustomTools::allocImageViewWithImage(
    std::shared_ptr<kit::Image> image, kit::Point origin)
{
    auto view = allocImageViewWithImage(std::move(image));
    kit::Rect frame = view->frame();
    frame.origin = origin;
    view->setFrame(frame);
    return view;
}

// Every label made here has a clear background and takes touches, whatever alignment value is
// passed.
std::shared_ptr<kit::Label> CustomTools::allocLabelWithFrame(
    kit::Rect frame, unsigned alignment, float fontSize, const std::string& text, const kit::Color& textColor)
{
    auto label = kit::Label::create(frame);
    label->setFont(kit::Font::systemFont(fontSize));
    label->setText(text);
    label->setTextColor(textColor);
    label->setTextAlignment(alignmentOf(alignment));
    label->setNumberOfLines(0);
    label->setBackgroundColor(kit::Color::clear());
    label->setUserInteractionEnabled(true);
    return label;
}

std::shared_ptr<kit::Button> CustomTools::allocButtonWithImage(
    std::shared_ptr<kit::Image> image, std::shared_ptr<kit::Image> selectedImage, kit::Point origin)
{
    // A null image gives a button of zero size at the origin rather than a failure.
    kit::Size size = image ? image->size() : kit::Size {};
    auto button = kit::Button::create(kit::ButtonType::Custom, { origin, size });
    button->setBackgroundImage(image, kit::ControlState::Normal);
    // The selected image serves both the selected and the highlighted states, so the button looks
    // the same when pressed as when selected.
    button->setBackgroundImage(selectedImage, kit::ControlState::Selected);
    button->setBackgroundImage(selectedImage, kit::ControlState::Highlighted);
    button->titleLabel()->setFont(kit::Font::systemFont(12));
    button->setTitleColor(kit::Color::whiteColor(), kit::ControlState::Normal);
    button->setTitleEdgeInsets({ 0, 0, 0, -24 });
    return button;
}

std::shared_ptr<kit::Button> CustomTools::allocButtonWithFrame(kit::Rect frame,
    std::shared_ptr<kit::Image> backGroundImageNormal, std::shared_ptr<kit::Image> hightLightImage,
    const std::string& title, const kit::Color& titleColor, float titleFontSize)
{
    auto button = kit::Button::create(kit::ButtonType::Custom, frame);
    button->setTitle(title, kit::ControlState::Normal);
    button->setTitleColor(titleColor, kit::ControlState::Normal);
    button->titleLabel()->setFont(kit::Font::systemFont(titleFontSize));
    // The normal image can be moved because it is used once. The highlight image is passed twice,
    // so it is copied.
    button->setBackgroundImage(std::move(backGroundImageNormal), kit::ControlState::Normal);
    button->setBackgroundImage(hightLightImage, kit::ControlState::Highlighted);
    button->setBackgroundImage(hightLightImage, kit::ControlState::Selected);
    return button;
}

std::shared_ptr<kit::TextField> CustomTools::allocTextFieldWithFrame(kit::Rect frame, const std::string& placeHolder,
    unsigned fontSize, std::weak_ptr<kit::TextFieldDelegate> delegate, kit::ReturnKeyType returnKeyType)
{
    auto field = kit::TextField::create(frame);
    field->setPlaceholder(placeHolder);
    field->setBackgroundColor(kit::Color::clear());
    field->setTextColor(kit::Color::black());
    field->setDelegate(std::move(delegate));
    field->setFont(kit::Font::systemFont(fontSize));
    field->setReturnKeyType(returnKeyType);
    return field;
}

kit::Rect CustomTools::getSizeWithText(std::string_view text, kit::Size constrainedToSize, float fontSize)
{
    // Empty text returns a zero rect at once, without making a font or a layout.
    if (text.empty())
        return {};
    return kit::TextLayout::boundingRect(text, kit::Font::systemFont(fontSize), constrainedToSize);
}

kit::Size CustomTools::getSizeWithText(std::string_view text, float fontSize)
{
    return getSizeWithTextFont(text, kit::Font::systemFont(fontSize));
}

double CustomTools::getLineHeightWithFontSize(float fontSize)
{
    // Line heights are cached by exact font size for the life of the program. The first call for
    // 14 measures and stores it, later calls for 14 read the map, and 14.5 gets an entry of its
    // own.
    static std::map<float, double> heights;
    auto found = heights.find(fontSize);
    if (found == heights.end())
        found = heights.emplace(fontSize, kit::Font::systemFont(fontSize).lineHeight()).first;
    return found->second;
}

kit::Size CustomTools::getSizeWithTextFont(std::string_view text, const kit::Font& font)
{
    // Empty text yields a zero size, as the rect overload does.
    if (text.empty())
        return {};
    return kit::TextLayout::sizeWithFont(text, font);
}

// Both read the monitor that the real-time channel starts once it has logged in; until
// then both answer false.
bool CustomTools::isEnable3G()
{
    auto& monitor = kit::Reachability::shared();
    // Only a running monitor that reports the cellular route counts, so a Wi-Fi route gives false
    // here.
    return monitor.isRunning() && monitor.status() == kit::Reachability::kViaWWAN;
}

bool CustomTools::isEnableInternet()
{
    return kit::Reachability::shared().isReachable();
}

void CustomTools::showWithStatus(const std::string& status)
{
    // Touches on the key window stay blocked until one of the dismiss methods turns them back on.
    // A show with no matching dismiss leaves the window unresponsive.
    setKeyWindowInteraction(false);
    kit::ProgressHUD::showWithStatus(status);
}

void CustomTools::showProgress(float progress, const std::string& status)
{
    setKeyWindowInteraction(false);
    kit::ProgressHUD::showProgress(progress, status);
}

void CustomTools::dismiss()
{
    setKeyWindowInteraction(true);
    kit::ProgressHUD::dismiss();
}

void CustomTools::dismissSuccess(const std::optional<std::string>& status)
{
    setKeyWindowInteraction(true);
    // An absent status shows the text "success". This method and dismissError end the busy state
    // by showing a result message instead of calling dismiss.
    kit::ProgressHUD::showSuccessWithStatus(status.value_or("success"));
}

void CustomTools::dismissError(const std::string& status)
{
    setKeyWindowInteraction(true);
    kit::ProgressHUD::showErrorWithStatus(status);
}

void CustomTools::showTipViewWithText(const std::string& text)
{
    // A new tip view is made on each call.
    TipView::create()->showTipWithText(text);
}

}

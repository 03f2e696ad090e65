/*
 * Builds the top bar that a screen draws itself. The constructor adds a full-width background,
 * originY plus 44 points tall, to the host. Every other item becomes a subview of that background
 * and is placed at originY, inside the 44-point strip. The anonymous helpers make two-state image
 * buttons from local picture names, attach tap actions and read picture sizes. The buttons are
 * kept in members so that the back count, the red dot and the add button can be changed later.
 */
#include "Controller/BaseViewController/ScreenNavigationBar.h"

#include "Common/CustomTools.h"
#include "Common/ScreenMetrics.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

#include <algorithm>

namespace zun {

namespace {

std::shared_ptr<kit::Button> imageButton(std::string_view up, std::string_view down, kit::Point origin)
{
    return CustomTools::allocButtonWithImage(
        CustomTools::getLocalImageWithName(up), CustomTools::getLocalImageWithName(down), origin);
}

// An empty action attaches nothing, so tapping the button does nothing.
void runOnTap(kit::Button& button, ScreenNavigationBar::Action action)
{
    if (action)
        button.addAction([action = std::move(action)](kit::Control&) { action(); }, kit::ControlEvent::TouchUpInside);
}

kit::Size imageSize(std::string_view name)
{
    auto image = CustomTools::getLocalImageWithName(name);
    // A missing picture gives a zero size, and callers then place the button as if it were 0 by 0.
    return image ? image->size() : kit::Size {};
}

}

ScreenNavigationBar::ScreenNavigationBar(kit::View& host, std::uint32_t originY)
    : m_originY(originY)
    , m_background(kit::View::create({ 0, 0, screenWidth(), originY + 44.0 }))
{
    m_background->setBackgroundColor(kit::Color::patternImage(CustomTools::getLocalImageWithName("nav_bg_ios7")));
    host.addSubview(m_background);
}

void ScreenNavigationBar::setTitle(const std::string& title)
{
    auto font = kit::Font::boldSystemFont(18);
    // The title width is clamped to the screen width less 80, which keeps at least 40 points clear
    // on each side. On a 320-point screen, a 300-point title becomes 240 wide and starts at x 40.
    double width = std::min(CustomTools::getSizeWithTextFont(title, font).width, screenWidth() - 80);
    auto label = kit::Label::create({ (screenWidth() - width) / 2, double(m_originY), width, 44 });
    label->setFont(font);
    label->setTextColor(kit::Color::whiteColor());
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setNumberOfLines(1);
    label->setBackgroundColor(kit::Color::clear());
    label->setText(title);
    m_background->addSubview(label);
}

void ScreenNavigationBar::addReturnButton(Action action)
{
    m_returnButton = imageButton("nav_return_up", "nav_return_down", { 0, double(m_originY) });
    runOnTap(*m_returnButton, std::move(action));
    // Tag 0 means no count is shown; updateReturnButtonTitle stores each shown count here.
    m_returnButton->setTag(0);
    m_background->addSubview(m_returnButton);
}

void ScreenNavigationBar::updateReturnButtonTitle(std::int32_t count)
{
    if (count == 0 || !m_returnButton)
        return;
    // For example, 5 gives "(5)" and 150 gives "(150+)"; the number itself is always shown in
    // full.
    std::string title = "(" + std::to_string(count) + (count < 100 ? ")" : "+)");
    m_returnButton->setTitle(title, kit::ControlState::Normal);
    m_returnButton->setTag(count);
    // The count stands right of the arrow, which the picture draws about its middle, however
    // long the count is: from the arrow's end on, reaching past the button as far as it needs
    // (at least the factory's 24 points).
    constexpr double kArrowEnd = 0.7; // of the picture's width
    double arrowEnd = m_returnButton->bounds().width() * kArrowEnd;
    double width = m_returnButton->titleLabel()->sizeThatFits({ 0, 0 }).width;
    double room = m_returnButton->bounds().width() - arrowEnd;
    m_returnButton->setContentHorizontalAlignment(kit::ContentHorizontalAlignment::Left);
    // A negative right inset lets the title reach past the button's right edge. For a 40-point
    // button, arrowEnd is 28 and room is 12. A 30-point title gives min(-24, -18) = -24, and a
    // 50-point title gives -38.
    m_returnButton->setTitleEdgeInsets({ 0, arrowEnd, 0, std::min(-24.0, room - width) });
}

void ScreenNavigationBar::addLogo()
{
    auto logo = CustomTools::allocImageViewWithImage(CustomTools::getLocalImageWithName("nav_logo"));
    logo->setFrame({ 10, m_originY + 7.0, 30, 30 });
    m_background->addSubview(logo);
}

void ScreenNavigationBar::addMessageButton(Action action, bool withNewMessageDot)
{
    kit::Size size = imageSize("nav_sns_up");
    // The button sits flush with the right edge and is centred vertically in the strip at (44 -
    // height) / 2.
    m_messageButton
        = imageButton("nav_sns_up", "nav_sns_down", { screenWidth() - size.width, m_originY + (44 - size.height) / 2 });
    runOnTap(*m_messageButton, std::move(action));
    m_background->addSubview(m_messageButton);
    if (withNewMessageDot)
        addNewMessageDot();
}

void ScreenNavigationBar::addNewMessageDot()
{
    if (!m_messageButton)
        return;
    auto dot = CustomTools::allocImageViewWithImage(CustomTools::getLocalImageWithName("nav_sns_new"), { 23.5, 3.5 });
    // The tag is how removeNewMessageDot finds the dot again.
    dot->setTag(kNewMessageTag);
    m_messageButton->addSubview(dot);
}

void ScreenNavigationBar::removeNewMessageDot()
{
    if (!m_messageButton)
        return;
    // viewWithTag can return the button itself when its own tag matches, and this check keeps the
    // button from removing itself. Only one tagged view is removed per call, so a dot added twice
    // leaves one behind.
    if (auto dot = m_messageButton->viewWithTag(kNewMessageTag); dot && dot != m_messageButton)
        dot->removeFromSuperview();
}

void ScreenNavigationBar::addAddButton(Action action)
{
    // Removing first keeps at most one add button on the bar.
    removeAddButton();
    double height = imageSize("nav_importVideo_up").height;
    m_addButton = imageButton(
        "nav_importVideo_up", "nav_importVideo_down", { screenWidth() - 80, m_originY + (44 - height) / 2 });
    runOnTap(*m_addButton, std::move(action));
    m_background->addSubview(m_addButton);
}

void ScreenNavigationBar::removeAddButton()
{
    if (!m_addButton)
        return;
    m_addButton->removeFromSuperview();
    // Reset so that a later remove returns early.
    m_addButton.reset();
}

}

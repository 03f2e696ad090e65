/*
 * Builds and plays a toast. create makes the object through the kit's shared factory, the
 * constructor styles one label once, and showTipWithText sizes and places that label near the
 * bottom of the first window. It then starts a chain of steps: pop in, overshoot, settle, stay and
 * fade. Each step starts the next from its completion handler and captures a shared pointer to the
 * object, so the toast lives until its label is removed. Callers must go through create, since
 * shared_from_this needs an owning shared pointer.
 */
#include "Common/TipView.h"

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/SharedFactory.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Application.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace zun {

namespace {

constexpr double kHeight = 30;
// Room beside the text, and the distance of the toast's top from the screen's bottom.
constexpr double kPadding = 40;
constexpr double kBottomOffset = 120;

}

std::shared_ptr<TipView> TipView::create()
{
    return kit::SharedFactory::make<TipView>();
}

// The full-width frame here is only a start; showTipWithText sets the real frame before each show.
TipView::TipView()
    : m_tipLabel(kit::Label::create({ 0, 0, kit::Screen::mainScreen().bounds().width(), kHeight }))
{
    m_tipLabel->setCornerRadius(7);
    m_tipLabel->setClipsToBounds(true);
    m_tipLabel->setTextColor(kit::Color::whiteColor());
    m_tipLabel->setBackgroundColor(kit::Color::rgb(41 / 255.0, 41 / 255.0, 41 / 255.0, 0.9));
    m_tipLabel->setFont(kit::Font::systemFont(16));
    m_tipLabel->setTextAlignment(kit::TextAlignment::Center);
}

void TipView::showTipWithText(const std::string& text)
{
    if (text.empty())
        return;
    // The first window of the app, which need not be the key window.
    auto windows = kit::Application::sharedApplication().windows();
    if (windows.empty())
        return;

    m_tipLabel->setText(text);
    double width = kit::TextLayout::sizeWithFont(text, m_tipLabel->font()).width;
    kit::Rect screen = kit::Screen::mainScreen().bounds();
    // Centres the toast with half the padding on each side: text 100 wide on a 375-wide screen
    // gives x = (375 - 100 - 40) / 2 = 117.5 and a width of 140.
    m_tipLabel->setFrame(
        { (screen.width() - width - kPadding) / 2, screen.height() - kBottomOffset, width + kPadding, kHeight });
    windows.front()->addSubview(m_tipLabel);

    // Each step holds the toast until it has run, so nobody else needs to keep it.
    auto self = shared_from_this();
    // The scale goes 0.1 → 0.4 → 1.1 → 1.0 over the next three steps, so the toast overshoots
    // before it settles.
    m_tipLabel->setTransform(kit::AffineTransform::scale(0.1, 0.1));
    kit::Animation::animateWithDuration(
        kPopInDuration, [self] { self->m_tipLabel->setTransform(kit::AffineTransform::scale(0.4, 0.4)); },
        [self](bool) { self->overshoot(); });
}

void TipView::overshoot()
{
    auto self = shared_from_this();
    kit::Animation::animateWithDuration(
        kOvershootDuration, [self] { self->m_tipLabel->setTransform(kit::AffineTransform::scale(1.1, 1.1)); },
        [self](bool) { self->settle(); });
}

void TipView::settle()
{
    auto self = shared_from_this();
    kit::Animation::animateWithDuration(
        kSettleDuration, [self] { self->m_tipLabel->setTransform(kit::AffineTransform::scale(1.0, 1.0)); },
        [self](bool) { self->stay(); });
}

void TipView::stay()
{
    auto self = shared_from_this();
    // Waits on the main run loop rather than animating, then fades.
    kit::RunLoop::main().schedule(kStayDuration, [self] { self->fade(); });
}

void TipView::fade()
{
    auto self = shared_from_this();
    // Removing the label ends the chain and lets go of the last capture.
    kit::Animation::animateWithDuration(
        kFadeDuration, [self] { self->m_tipLabel->setAlpha(0); },
        [self](bool) { self->m_tipLabel->removeFromSuperview(); });
}

}

/*
 * Lays out one chat row: a head picture, a bubble image view, and a spinner or resend mark beside
 * the bubble. The bubble holds a text label, a picture, or a voice button with its length beside
 * it. Static helpers compute row heights from the message alone, using ChatTextMeasure's text
 * boxes, so rows can be sized before any view shows them. updateContentWithNews picks a handler by
 * type: 0 text, 1 picture, 2 voice. Each handler first returns a zoomed picture to the row, sets
 * the bubble's frame and image, and then places the head and marks against a reference frame. A
 * tap on a picture moves it into the key window and grows it to fill it; a second tap, or new
 * content, puts it back.
 */
#include "View/chatView/ChatNewView.h"

#include "Common/AudioManager.h"
#include "Common/CustomTools.h"
#include "Common/ScreenMetrics.h"
#include "Model/Message/MessageItem.h"
#include "View/CustomView/UserHeadView.h"
#include "View/chatView/ChatNewsLabel.h"
#include "View/chatView/ChatTextMeasure.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace zun {

namespace {

constexpr double kHeadSize = 55;
constexpr double kHeadMargin = 10;

std::shared_ptr<kit::Image> bubbleImage(bool sent)
{
    auto image = CustomTools::getLocalImageWithName(sent ? "SenderTextNodeBkg" : "ReceiverTextNodeBkg");
    // The cap insets keep the bubble's corners and tail unstretched while its middle grows. A
    // missing picture gives a bubble with no image.
    return image ? image->resizableImageWithCapInsets({ 30, 20, 15, 30 }) : nullptr;
}

std::shared_ptr<kit::Window> keyWindow()
{
    return kit::Application::sharedApplication().keyWindow();
}

}

std::shared_ptr<ChatNewView> ChatNewView::create(kit::Rect frame)
{
    return kit::View::make<ChatNewView>(frame);
}

ChatNewView::ChatNewView(kit::Rect frame)
    : kit::View(frame)
{
}

void ChatNewView::didCreate()
{
    kit::View::didCreate();
    m_headView = UserHeadView::create({ 0, 0, kHeadSize, kHeadSize }, UserHeadView::Normal);
    addSubview(m_headView);

    m_news_bg = kit::ImageView::create();
    m_news_bg->setUserInteractionEnabled(true);
    addSubview(m_news_bg);

    m_news = ChatNewsLabel::create();
    m_news->setFont(ChatTextMeasure::font());
    m_news->setTextColor(kit::Color::black());
    m_news->setNumberOfLines(0);
    m_news_bg->addSubview(m_news);

    m_audioButton = kit::Button::create(kit::ButtonType::Custom);
    m_audioButton->addTarget(self<ChatNewView>(), &ChatNewView::playaudio, kit::ControlEvent::TouchUpInside);
    m_news_bg->addSubview(m_audioButton);

    m_indicator = kit::ActivityIndicator::create(kit::ActivityIndicatorStyle::Gray);
    m_indicator->setHidesWhenStopped(true);
    addSubview(m_indicator);

    m_reSendButton = CustomTools::allocButtonWithImage(
        CustomTools::getLocalImageWithName("sns_resend_up"), CustomTools::getLocalImageWithName("sns_resend_down"), {});
    addSubview(m_reSendButton);

    m_audioDuration = CustomTools::allocLabelWithFrame({}, 1, 12, {}, kit::Color::white(0.5));
    addSubview(m_audioDuration);

    m_tap = kit::TapGestureRecognizer::create(self<ChatNewView>(), &ChatNewView::tapGestAction);
}

// Scales the picture to fit inside kPictureWidth by kPictureHeight, keeping its aspect ratio.
// Smaller pictures are enlarged until they touch one side. A picture twice the box's width and as
// tall as the box is scaled by one half. A missing or non-positive size gives the full width and
// the smallest height.
kit::Size ChatNewView::shownPictureSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return { kPictureWidth, kSmallestHeight };
    double scale = std::min(kPictureWidth / width, kPictureHeight / height);
    return { width * scale, height * scale };
}

void ChatNewView::measureTexts(const std::vector<std::shared_ptr<MessageItem>>& messages)
{
    ChatTextMeasure::measure(messages);
}

// A text not yet measured gets an estimate, so long histories can be sized without laying out
// every text. Every other message gets its exact height.
double ChatNewView::estimatedCellHeightWithMsg(const std::shared_ptr<MessageItem>& message)
{
    if (message->type != 0 || ChatTextMeasure::measuredBoxOf(*message))
        return getCellHeightWithMsg(*message);
    return std::max(ChatTextMeasure::estimatedHeightOf(message) + 30, kSmallestHeight);
}

bool ChatNewView::isCellHeightMeasured(const MessageItem& message)
{
    // Uses the same test as estimatedCellHeightWithMsg: only text without a measured box is still
    // an estimate.
    return message.type != 0 || ChatTextMeasure::measuredBoxOf(message);
}

double ChatNewView::getCellHeightWithMsg(const MessageItem& message)
{
    switch (message.type) {
    case 0:
        return std::max(ChatTextMeasure::boxOf(message).height() + 30, kSmallestHeight);
    case 1: {
        double shown = shownPictureSize(message.width, message.height).height;
        // A picture row is as tall as the shown picture, held between kSmallestHeight and
        // kPictureHeight.
        return shown >= kPictureHeight ? kPictureHeight : std::max(shown, kSmallestHeight);
    }
    case 2:
        return kSmallestHeight;
    default:
        // Unknown types take no height.
        return 0;
    }
}

double ChatNewView::getAudioBg_WidthWithDuration(int duration)
{
    // The width grows linearly with the length: 50 points for 0 seconds, 115 for 30 and 180 for
    // 60.
    return (130 * duration) / 60.0 + 50;
}

void ChatNewView::updateContentWithNews(const MessageItem& message)
{
    // With the path cleared, a picture still loading for the row's previous message no longer
    // matches, so it is not shown once the row shows something else.
    m_picturePath.reset();
    switch (message.type) {
    case 0:
        handleMessage_string(message);
        break;
    case 1:
        handleMessage_image(message);
        break;
    case 2:
        handleMessage_audio(message);
        break;
    default:
        break;
    }
}

void ChatNewView::setTapAttached(bool attached)
{
    // Removing the tap before adding it keeps it attached at most once, however often a row is
    // reused.
    m_news_bg->removeGestureRecognizer(m_tap.get());
    if (attached)
        m_news_bg->addGestureRecognizer(m_tap);
}

void ChatNewView::placeHeadAndMarks(const MessageItem& message, kit::Rect reference)
{
    // messagefrom 0 marks a received message; any other value marks a sent one.
    bool received = message.messagefrom == 0;
    // A received message has a state only while its picture or voice is still coming (a
    // spinner) or when it could not be had (the failed mark, which sends nothing); both
    // stand right of the bubble.
    bool file = message.type == 1 || message.type == 2;
    // On a received message the failed mark cannot be tapped, so it never triggers a resend.
    m_reSendButton->setUserInteractionEnabled(!received);
    if (received) {
        m_headView->setFrame({ kHeadMargin, 0, kHeadSize, kHeadSize });
        // Marks are centred on half the reference's height. That is its middle, since every
        // reference frame passed here starts at y 0.
        m_indicator->setFrame({ reference.maxX() + 5, reference.height() / 2 - 10, 20, 20 });
        m_reSendButton->setFrame({ reference.maxX() + 5, reference.height() / 2 - 12, 24, 24 });
    } else {
        m_headView->setFrame({ screenWidth() - kHeadSize - kHeadMargin, 0, kHeadSize, kHeadSize });
        m_indicator->setFrame({ reference.x() - 25, reference.height() / 2 - 10, 20, 20 });
        m_reSendButton->setFrame({ reference.x() - 29, reference.height() / 2 - 12, 24, 24 });
    }
    // Status 1 shows the spinner and status 2 the resend mark. A received text shows neither,
    // whatever its status.
    if (received && !file) {
        m_reSendButton->setHidden(true);
        m_indicator->stopAnimating();
    } else if (message.status == 1) {
        m_reSendButton->setHidden(true);
        m_indicator->startAnimating();
    } else if (message.status == 2) {
        m_reSendButton->setHidden(false);
        // Brought to the front so the resend mark is drawn above, and takes touches before, any
        // sibling overlapping it.
        bringSubviewToFront(m_reSendButton.get());
        m_indicator->stopAnimating();
    } else {
        m_reSendButton->setHidden(true);
        m_indicator->stopAnimating();
    }
}

void ChatNewView::handleMessage_string(const MessageItem& message)
{
    // A zoomed picture returns first and without animation, so the frames set below apply to the
    // bubble inside the row.
    zoomOut(false);
    // The layout that measured the text is the one the label draws.
    auto layout = ChatTextMeasure::layoutOf(message);
    // The bubble adds 15 points on each side and a total of 30 points of height around the text. A
    // 100 by 40 text gives a 130 by 70 bubble with the label at (15, 10). If sent, the bubble
    // starts at screenWidth - 195.
    double textWidth = std::min(layout->size().width, kTextWidth);
    double textHeight = layout->size().height;
    setTapAttached(false);
    m_news_bg->setContentMode(kit::ViewContentMode::ScaleToFill);
    m_audioButton->setHidden(true);
    m_audioDuration->setHidden(true);
    m_news->setHidden(false);
    // A message without text shows an empty label.
    m_news->setText(message.message ? std::string_view(*message.message) : std::string_view(), std::move(layout));
    m_news->setFrame({ 15, 10, textWidth, textHeight });
    bool sent = message.messagefrom != 0;
    double x = sent ? screenWidth() - 65 - (textWidth + 30) : 65;
    m_news_bg->setFrame({ x, 0, textWidth + 30, textHeight + 30 });
    m_news_bg->setImage(bubbleImage(sent));
    placeHeadAndMarks(message, m_news_bg->frame());
}

void ChatNewView::handleMessage_image(const MessageItem& message)
{
    zoomOut(false);
    m_news->setHidden(true);
    m_audioButton->setHidden(true);
    m_audioDuration->setHidden(true);
    // A picture from another person may be large: it is decoded on a background queue and
    // shown when it is ready, if the bubble still shows this message.
    m_news_bg->setImage(nullptr);
    m_picturePath = message.path;
    if (message.path) {
        std::weak_ptr<ChatNewView> weak = self<ChatNewView>();
        // The callback holds the row weakly, so a row destroyed before decoding ends simply drops
        // the image.
        CustomTools::readImageWithUrl(*message.path, [weak, path = *message.path](std::shared_ptr<kit::Image> image) {
            auto view = weak.lock();
            if (view && view->m_picturePath == path)
                view->m_news_bg->setImage(std::move(image));
        });
    }
    setTapAttached(true);
    m_news_bg->setContentMode(kit::ViewContentMode::ScaleAspectFit);
    auto shown = shownPictureSize(message.width, message.height);
    bool sent = message.messagefrom != 0;
    // A picture bubble has no bubble image. It sits 10 points further in than a text bubble when
    // received (75 against 65) and 20 points further in when sent (85 against 65).
    double x = sent ? screenWidth() - 85 - shown.width : 75;
    m_news_bg->setFrame({ x, 0, shown.width, shown.height });
    placeHeadAndMarks(message, m_news_bg->frame());
}

void ChatNewView::handleMessage_audio(const MessageItem& message)
{
    zoomOut(false);
    setTapAttached(false);
    m_news_bg->setContentMode(kit::ViewContentMode::ScaleToFill);
    m_audioDuration->setHidden(false);
    m_audioButton->setHidden(false);
    m_news->setHidden(true);
    m_audioPath = message.path;
    m_audioDuration->setText(std::to_string(message.duration) + "''");
    // A 10-second voice gives a button about 71.7 points wide and a bubble 30 points wider.
    double buttonWidth = getAudioBg_WidthWithDuration(message.duration);
    bool sent = message.messagefrom != 0;
    if (sent) {
        double headX = screenWidth() - kHeadSize - kHeadMargin;
        // A sent voice bubble ends exactly at the head's left edge, and its length label stands in
        // the 30 points left of the bubble.
        m_news_bg->setFrame({ headX - (buttonWidth + 30), 0, buttonWidth + 30, kSmallestHeight });
        m_audioButton->setFrame({ 10, 5, buttonWidth, 40 });
        m_audioButton->setImage(CustomTools::getLocalImageWithName("sns_audio_me"));
        auto bubble = m_news_bg->frame();
        m_audioDuration->setFrame({ bubble.x() - 30, bubble.y(), 30, bubble.height() });
    } else {
        m_news_bg->setFrame({ 65, 0, buttonWidth + 30, kSmallestHeight });
        m_audioButton->setFrame({ 20, 5, buttonWidth, 40 });
        m_audioButton->setImage(CustomTools::getLocalImageWithName("sns_audio_other"));
        auto bubble = m_news_bg->frame();
        m_audioDuration->setFrame({ bubble.maxX(), bubble.y(), 30, bubble.height() });
    }
    m_news_bg->setImage(bubbleImage(sent));
    // The marks are placed against the length label rather than the bubble, so they stand beyond
    // the label instead of over it.
    placeHeadAndMarks(message, m_audioDuration->frame());
}

void ChatNewView::tapGestAction()
{
    if (m_showBig) {
        zoomOut(true);
        return;
    }
    auto window = keyWindow();
    if (!window)
        return;
    m_showBig = true;
    // The frame is taken in window coordinates so the picture starts growing from exactly where it
    // stood in the row.
    m_originframe = convertRectTo(m_news_bg->frame(), window.get());
    m_news_bg->removeFromSuperview();
    m_news_bg->setFrame(m_originframe);
    window->addSubview(m_news_bg);
    auto picture = m_news_bg;
    auto whole = window->bounds();
    kit::Animation::animateWithDuration(kZoomDuration, [picture, whole] {
        picture->setFrame(whole);
        picture->setBackgroundColor(kit::Color::black());
    });
}

void ChatNewView::zoomOut(bool animated)
{
    if (!m_showBig)
        return;
    auto picture = m_news_bg;
    picture->setBackgroundColor(kit::Color::clear());
    std::weak_ptr<ChatNewView> weak = self<ChatNewView>();
    // Converts the stored window frame back into row coordinates, or keeps the current frame if
    // the picture is no longer in a window. It checks m_showBig, so a second run does nothing.
    auto putBack = [weak, picture](bool) {
        auto strong = weak.lock();
        if (!strong || !strong->m_showBig)
            return;
        auto window = picture->window();
        auto frame = window ? strong->convertRectFrom(strong->m_originframe, window.get()) : picture->frame();
        picture->removeFromSuperview();
        picture->setFrame(frame);
        // Going back just above the head view restores the bubble's place in the row's drawing
        // order.
        strong->insertSubviewAbove(picture, strong->m_headView.get());
        strong->m_showBig = false;
    };
    if (!animated) {
        // New content takes its layout only once the picture is back in the bubble.
        putBack(true);
        return;
    }
    auto origin = m_originframe;
    kit::Animation::animateWithDuration(
        kZoomDuration, [picture, origin] { picture->setFrame(origin); }, putBack);
}

void ChatNewView::playaudio()
{
    // Plays the path remembered from the last voice message this row showed.
    AudioManager::sharedInstance().playAudioWithPath(m_audioPath);
}

}

// The chat's input side: the bar with its switches, the emoji and add panels, their
// movement with the keyboard, press-to-talk and the emoji in the text.

#include "Common/AudioManager.h"
#include "Common/CustomTools.h"
#include "Common/ScreenMetrics.h"
#include "Common/Zun_Application.h"
#include "Controller/SNS/ChatViewController.h"
#include "View/chatView/AddView.h"
#include "View/chatView/AudioRecordView.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace zun {

namespace {

// The byte length of the last whole character of the text: an emoji with its
// variation selector or skin tone counts as one, so no half of it stays behind.
std::size_t lastCharacterLength(std::string_view text)
{
    // Walks back from end over UTF-8 continuation bytes (10xxxxxx) to the lead byte of the code
    // point that ends there, taking at most four bytes in all. For "a😀" (61 F0 9F 98 80) and end 5
    // it steps over 80, 98 and 9F and stops on F0, returning 1. end must be at least 1, or end - 1
    // wraps.
    auto codePointStart = [&text](std::size_t end) {
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4)
            --start;
        return start;
    };
    // An empty text has no character to measure, and codePointStart needs at least one byte.
    if (text.empty())
        return 0;
    std::size_t start = codePointStart(text.size());
    // A variation selector (U+FE0F: EF B8 8F) or a skin tone (U+1F3FB to U+1F3FF) belongs to
    // the character before it.
    auto last = text.substr(start);
    // For 👍🏽 (F0 9F 91 8D F0 9F 8F BD) the last code point is F0 9F 8F BD, whose fourth byte BD
    // lies in BB..BF. It counts as a modifier, so start moves back to 0 and all 8 bytes go
    // together.
    bool modifier = last == "\xEF\xB8\x8F"
        || (last.size() == 4 && last.substr(0, 3) == "\xF0\x9F\x8F" && static_cast<unsigned char>(last[3]) >= 0xBB
            && static_cast<unsigned char>(last[3]) <= 0xBF);
    // A modifier at the very start of the text has nothing before it to join and is removed alone.
    if (modifier && start > 0)
        start = codePointStart(start);
    // The byte count from the last character's first byte to the end of the text.
    return text.size() - start;
}

}

// Panels and the bar are placed in main screen coordinates, not in the view's own bounds.
double ChatViewController::screenHeight() const
{
    return kit::Screen::mainScreen().bounds().height();
}

// Before addBottomView has run there is no bar, so the standard 44 is used. Afterwards it is the
// bar's real height, which grows with the input's lines through willChangeHeight.
double ChatViewController::barHeight() const
{
    return m_bottom_bg ? m_bottom_bg->frame().height() : kBarHeight;
}

// The pressed picture serves both the highlighted and the selected state, so a held or selected
// switch looks the same.
void ChatViewController::setButtonImages(kit::Button& button, const char* normal, const char* down)
{
    button.setBackgroundImage(CustomTools::getLocalImageWithName(normal), kit::ControlState::Normal);
    auto downImage = CustomTools::getLocalImageWithName(down);
    button.setBackgroundImage(downImage, kit::ControlState::Highlighted);
    button.setBackgroundImage(downImage, kit::ControlState::Selected);
}

// Drops the earlier TouchUpInside target before adding the new one. The update… methods swap a
// switch's action many times, and each tap should run one action only.
template<typename T> void ChatViewController::setButtonAction(kit::Button& button, void (T::*method)())
{
    button.removeTarget(nullptr, kit::ControlEvent::TouchUpInside);
    button.addTarget(self<T>(), method, kit::ControlEvent::TouchUpInside);
}

// Builds the bar just under the table's bottom edge, as the voice switch, the input with its
// background, the expression and add switches from left to right, and a hidden send button at the
// right end. The bar's size comes from its picture, or the screen width by 44 without one.
void ChatViewController::addBottomView()
{
    auto table = baseTableView()->frame();
    auto barImage = CustomTools::getLocalImageWithName("sns_bottom_bg");
    auto barSize = barImage ? barImage->size() : kit::Size { screenWidth(), kBarHeight };
    m_bottom_bg = kit::ImageView::create(barImage);
    m_bottom_bg->setFrame({ 0, table.maxY(), barSize.width, barSize.height });
    m_bottom_bg->setUserInteractionEnabled(true);
    view()->addSubview(m_bottom_bg);
    // A switch whose picture cannot be loaded (no file, or no file handle left to read it)
    // keeps the size of the bar's switches and works without its picture.
    auto switchSize = [&](const char* name) {
        auto image = CustomTools::getLocalImageWithName(name);
        return image ? image->size() : kit::Size { kSwitchWidth, barSize.height };
    };

    // The voice switch sits at the bar's left edge. Its width sets where the input background
    // starts.
    m_audio_keyboard = kit::Button::create(kit::ButtonType::Custom, { { 0, 0 }, switchSize("sns_audio_up") });
    setButtonImages(*m_audio_keyboard, "sns_audio_up", "sns_audio_down");
    m_audio_keyboard->setAutoresizingMask(kit::View::FlexibleTopMargin);
    setButtonAction(*m_audio_keyboard, &ChatViewController::audioAction);
    m_bottom_bg->addSubview(m_audio_keyboard);

    // The background grows with the input's lines: its rounded ends keep their shape and its
    // border its width while the middle stretches, so the text stays within the white box.
    auto inputImage = CustomTools::getLocalImageWithName("sns_input_bg");
    // The cap is half the picture on each axis, so only the middle row and column stretch.
    if (inputImage)
        inputImage = inputImage->stretchableImage(
            static_cast<int>(inputImage->size().width / 2), static_cast<int>(inputImage->size().height / 2));
    m_input_bg = kit::ImageView::create(inputImage);
    // With 40-point switches, 40 + (width − 120) + 40 + 40 fills the screen width exactly. The
    // background starts 7 points down and is 30 high when its picture is missing.
    m_input_bg->setFrame(
        { m_audio_keyboard->frame().width(), 7, screenWidth() - 120, inputImage ? inputImage->size().height : 30 });
    m_input_bg->setUserInteractionEnabled(true);
    m_input_bg->setAutoresizingMask(kit::View::FlexibleHeight);
    m_bottom_bg->addSubview(m_input_bg);

    auto inputFrame = m_input_bg->frame();
    // The field is 5 points shorter and 10 narrower than its background. At (5, 2.5) it sits
    // centred inside it.
    double fieldHeight = inputFrame.height() - 5;
    m_inputField = kit::GrowingTextView::create({ 5, 2.5, inputFrame.width() - 10, fieldHeight });
    m_inputField->setMinNumberOfLines(1);
    // Between one and six lines the field grows, calling willChangeHeight. Past six lines it keeps
    // its height.
    m_inputField->setMaxNumberOfLines(6);
    m_inputField->setReturnKeyType(kit::ReturnKeyType::Send);
    auto font = kit::Font::systemFont(14);
    m_inputField->setFont(font);
    // One line fills the frame that the background leaves the input (25 points), as the bar
    // is 44 points high with one line: the room above and below the line is what is left of
    // it. With the input's own room the line would stand lower than the background's box and
    // its descenders and the caret would run over the border, at every line count.
    double room = std::max(0.0, std::floor((fieldHeight - font.lineHeight()) / 2));
    m_inputField->setContentInset({ room, 5, room, 5 });
    m_inputField->setBackgroundColor(kit::Color::clear());
    m_inputField->setDelegate(std::static_pointer_cast<kit::GrowingTextViewDelegate>(self<ChatViewController>()));
    m_input_bg->addSubview(m_inputField);

    // The expression switch starts at the input background's right edge, and the add switch
    // follows it.
    m_expression_keyboard
        = kit::Button::create(kit::ButtonType::Custom, { { inputFrame.maxX(), 0 }, switchSize("sns_expression_up") });
    setButtonImages(*m_expression_keyboard, "sns_expression_up", "sns_expression_down");
    m_expression_keyboard->setAutoresizingMask(kit::View::FlexibleTopMargin);
    setButtonAction(*m_expression_keyboard, &ChatViewController::expressionAction);
    m_bottom_bg->addSubview(m_expression_keyboard);

    m_add_keyboard = kit::Button::create(
        kit::ButtonType::Custom, { { m_expression_keyboard->frame().maxX(), 0 }, switchSize("sns_add") });
    setButtonImages(*m_add_keyboard, "sns_add", "sns_add_down");
    m_add_keyboard->setAutoresizingMask(kit::View::FlexibleTopMargin);
    setButtonAction(*m_add_keyboard, &ChatViewController::addAction);
    m_bottom_bg->addSubview(m_add_keyboard);

    // The send button sits 40 points from the right, where the add switch is, and is centred on a
    // 44 bar: (44 − 25) / 2 = 9.5. It stays hidden until updateAdd_keyboardButtonToSend swaps it
    // in.
    m_send = kit::Button::create(kit::ButtonType::Custom, { screenWidth() - 40, (barSize.height - 25) / 2, 36, 25 });
    m_send->setTitle(std::string(kSendTitle));
    m_send->setTitleColor(kit::Color::whiteColor());
    m_send->titleLabel()->setFont(kit::Font::systemFont(14));
    m_send->setBackgroundColor(kit::Color::white(0.5));
    m_send->setCornerRadius(5);
    m_send->setHidden(true);
    m_send->setAutoresizingMask(kit::View::FlexibleTopMargin);
    setButtonAction(*m_send, &ChatViewController::sendButtonAction);
    m_bottom_bg->addSubview(m_send);
}

void ChatViewController::updateBottom_bgFrameOrigin_y(double y)
{
    auto frame = m_bottom_bg->frame();
    m_bottom_bg->setFrame({ frame.x(), y, frame.width(), frame.height() });
}

// Nothing is resized while m_isReturn is set. The table scrolls to the last row only when its
// content is taller than its new height, so a short conversation stays at the top.
void ChatViewController::updateTableViewFrameHeight(double height)
{
    if (m_isReturn)
        return;
    auto table = baseTableView();
    auto frame = table->frame();
    table->setFrame({ frame.x(), frame.y(), frame.width(), height });
    if (!m_messageList.empty() && table->contentSize().height > height)
        table->scrollToRowAtIndexPath(
            { 0, int(m_messageList.size()) - 1 }, kit::TableViewScrollPosition::Bottom, false);
    // A taller table shows rows that the scroll may not have brought.
    measureRowsNearScreen();
}

// Each switch has two faces. Its own panel picture calls its panel action, and the keyboard
// picture calls keyboardAction, which turns all three switches back.
void ChatViewController::updateAudio_keyboardButtonToAudio()
{
    setButtonImages(*m_audio_keyboard, "sns_audio_up", "sns_audio_down");
    setButtonAction(*m_audio_keyboard, &ChatViewController::audioAction);
}

void ChatViewController::updateAudio_keyboardButtonToKeyboard()
{
    setButtonImages(*m_audio_keyboard, "sns_keyboard_up", "sns_keyboard_down");
    setButtonAction(*m_audio_keyboard, &ChatViewController::keyboardAction);
}

void ChatViewController::updateExpression_keyboardButtonToExpression()
{
    setButtonImages(*m_expression_keyboard, "sns_expression_up", "sns_expression_down");
    setButtonAction(*m_expression_keyboard, &ChatViewController::expressionAction);
}

void ChatViewController::updateExpression_keyboardButtonToKeyboard()
{
    setButtonImages(*m_expression_keyboard, "sns_keyboard_up", "sns_keyboard_down");
    setButtonAction(*m_expression_keyboard, &ChatViewController::keyboardAction);
}

void ChatViewController::updateAdd_keyboardButtonToAdd()
{
    m_add_keyboard->setHidden(false);
    m_send->setHidden(true);
    setButtonImages(*m_add_keyboard, "sns_add", "sns_add_down");
    setButtonAction(*m_add_keyboard, &ChatViewController::addAction);
}

// While the emoji panel is up, the send button takes the add switch's place. The add switch keeps
// its action for when updateAdd_keyboardButtonToAdd shows it again.
void ChatViewController::updateAdd_keyboardButtonToSend()
{
    m_send->setHidden(false);
    m_add_keyboard->setHidden(true);
}

void ChatViewController::updateAdd_keyboardButtonToKeyboard()
{
    m_add_keyboard->setHidden(false);
    m_send->setHidden(true);
    setButtonImages(*m_add_keyboard, "sns_keyboard_up", "sns_keyboard_up");
    setButtonAction(*m_add_keyboard, &ChatViewController::keyboardAction);
}

// The voice switch becomes a keyboard switch and the press-to-talk button covers the input.
// tapGestureAction then closes the keyboard and any panel, so nothing stays raised over the bar.
void ChatViewController::audioAction()
{
    updateAudio_keyboardButtonToKeyboard();
    updateAdd_keyboardButtonToAdd();
    showAudioView();
    tapGestureAction();
}

// hideAudioView puts back the text that showAudioView set aside, so emoji are appended to it.
void ChatViewController::expressionAction()
{
    updateExpression_keyboardButtonToKeyboard();
    updateAdd_keyboardButtonToSend();
    updateAudio_keyboardButtonToAudio();
    showExpressionView();
    hideAudioView();
}

// Giving the field focus raises the keyboard. keyboardWillShow then moves the bar and the table.
void ChatViewController::keyboardAction()
{
    updateAdd_keyboardButtonToAdd();
    updateExpression_keyboardButtonToExpression();
    updateAudio_keyboardButtonToAudio();
    hideAudioView();
    m_inputField->becomeFirstResponder();
}

void ChatViewController::addAction()
{
    updateAdd_keyboardButtonToKeyboard();
    updateExpression_keyboardButtonToExpression();
    updateAudio_keyboardButtonToAudio();
    showAddView();
    hideAudioView();
}

// When sendMessage refuses the text (too long), the input and the emoji count are left as they
// were, so the user can shorten it.
void ChatViewController::sendButtonAction()
{
    auto text = m_inputField->text();
    if (text.empty() || !sendMessage(text))
        return;
    m_inputField->setText({});
    m_expression_num = 0;
}

// Uses the picker held by the application. When there is none, the tap does nothing.
void ChatViewController::picButtonAction()
{
    auto picker = Zun_Application::sharedApplication().imagePicker();
    if (!picker)
        return;
    picker->setSourceType(kit::ImagePickerSourceType::PhotoLibrary);
    presentViewController(picker, true);
}

void ChatViewController::cameraButtonAction()
{
    auto picker = Zun_Application::sharedApplication().imagePicker();
    if (!picker)
        return;
    // The picker must never be shown with a source the device lacks.
    if (!kit::ImagePickerController::isSourceTypeAvailable(kit::ImagePickerSourceType::Camera)) {
        CustomTools::showTipViewWithText("设备没有相机");
        return;
    }
    picker->setSourceType(kit::ImagePickerSourceType::Camera);
    presentViewController(picker, true);
}

// Closes whichever of the keyboard and the two panels is up. The table's tap gesture and the voice
// switch both use it.
void ChatViewController::tapGestureAction()
{
    if (m_inputField->isFirstResponder())
        m_inputField->resignFirstResponder();
    if (m_expressionViewShow)
        hideExpressionView();
    if (m_addViewShow)
        hideAddView();
}

// The typed text is set aside and the input emptied while the voice button covers it. The button
// is made once, over the input background's frame.
void ChatViewController::showAudioView()
{
    m_currentText = m_inputField->text();
    m_inputField->setText({});
    if (m_pressToSay)
        return;
    m_pressToSay = kit::Button::create(kit::ButtonType::Custom, m_input_bg->frame());
    m_pressToSay->setBackgroundImage(CustomTools::getLocalImageWithName("sns_input_bg"));
    m_pressToSay->setTitle(std::string(kPressToSay));
    m_pressToSay->setTitleColor(kit::Color::black());
    m_pressToSay->titleLabel()->setFont(kit::Font::systemFont(17));
    auto me = self<ChatViewController>();
    // Pressing starts a recording, releasing inside sends it, and releasing outside or an
    // interrupted touch throws it away.
    m_pressToSay->addTarget(me, &ChatViewController::pressToSayAction, kit::ControlEvent::TouchDown);
    m_pressToSay->addTarget(me, &ChatViewController::unPressToSendAudio, kit::ControlEvent::TouchUpInside);
    m_pressToSay->addTarget(
        me, &ChatViewController::cancelAudio, kit::ControlEvent::TouchUpOutside | kit::ControlEvent::TouchCancel);
    m_bottom_bg->addSubview(m_pressToSay);
}

// The saved text comes back only when the voice button was up, so calling this otherwise leaves
// the input untouched.
void ChatViewController::hideAudioView()
{
    if (!m_pressToSay)
        return;
    m_inputField->setText(m_currentText);
    m_pressToSay->removeFromSuperview();
    m_pressToSay.reset();
}

// A shown panel's top is kPanelHeight above the screen's bottom, e.g. 667 − 216 = 451. A hidden
// panel lies just below the screen.
void ChatViewController::layoutPanels(bool showExpression, bool showAdd)
{
    double width = screenWidth();
    double height = screenHeight();
    if (m_expressionView)
        m_expressionView->setFrame({ 0, showExpression ? height - kPanelHeight : height, width, kPanelHeight });
    if (m_addView)
        m_addView->setFrame({ 0, showAdd ? height - kPanelHeight : height, width, kPanelHeight });
}

void ChatViewController::raisePanel(bool expression)
{
    // The completion holds the screen weakly, so a screen closed during the animation gets no tap
    // gesture.
    std::weak_ptr<ChatViewController> weak = self<ChatViewController>();
    kit::Animation::animateWithDuration(
        kPanelDuration,
        [this, expression] {
            // The one panel is raised and the other lowered in the same step, so switching from
            // emoji to add never leaves both up. Dropping focus fires keyboardWillHide, which
            // leaves the bar alone because the show flag is already set.
            layoutPanels(expression, !expression);
            m_inputField->resignFirstResponder();
            updateBottom_bgFrameOrigin_y(screenHeight() - kPanelHeight - barHeight());
            // The table loses 44 twice plus the panel's 216. The bar then sits directly above the
            // panel.
            updateTableViewFrameHeight(screenHeight() - origin_Y() - 44 - 44 - kPanelHeight);
        },
        [weak](bool) {
            if (auto strong = weak.lock())
                strong->addTapGestureReg();
        });
}

// panel is null when that panel was never made, and then only the bar and the table move. The add
// switch is always reset, which also hides the send button the emoji panel showed.
void ChatViewController::lowerPanel(const std::shared_ptr<kit::View>& panel, bool expression)
{
    std::weak_ptr<ChatViewController> weak = self<ChatViewController>();
    kit::Animation::animateWithDuration(
        kPanelDuration,
        [this, panel, expression] {
            if (panel)
                panel->setFrame({ 0, screenHeight(), screenWidth(), kPanelHeight });
            updateBottom_bgFrameOrigin_y(screenHeight() - barHeight());
            if (expression)
                updateExpression_keyboardButtonToExpression();
            updateAdd_keyboardButtonToAdd();
            updateTableViewFrameHeight(screenHeight() - origin_Y() - 88);
        },
        [weak](bool) {
            if (auto strong = weak.lock())
                strong->removeTapGestureReg();
        });
}

// The flag is set before the animation, since keyboardWillHide reads it while the keyboard goes.
// The panel is made once, below the screen, and raisePanel slides it up.
void ChatViewController::showExpressionView()
{
    m_expressionViewShow = true;
    if (!m_expressionView) {
        m_expressionView = ExpressionView::create({ 0, screenHeight(), screenWidth(), kPanelHeight });
        m_expressionView->setDelegate(std::static_pointer_cast<ExpressionSelectedDelegate>(self<ChatViewController>()));
        view()->addSubview(m_expressionView);
    }
    raisePanel(true);
}

void ChatViewController::hideExpressionView()
{
    m_expressionViewShow = false;
    lowerPanel(m_expressionView, true);
}

void ChatViewController::showAddView()
{
    m_addViewShow = true;
    if (!m_addView) {
        m_addView = AddView::create({ 0, screenHeight(), screenWidth(), kPanelHeight });
        auto me = self<ChatViewController>();
        m_addView->picButton()->addTarget(me, &ChatViewController::picButtonAction, kit::ControlEvent::TouchUpInside);
        m_addView->cameraButton()->addTarget(
            me, &ChatViewController::cameraButtonAction, kit::ControlEvent::TouchUpInside);
        view()->addSubview(m_addView);
    }
    raisePanel(false);
}

void ChatViewController::hideAddView()
{
    m_addViewShow = false;
    lowerPanel(m_addView, false);
}

// At most one tap gesture is attached. Tapping the table then runs tapGestureAction.
void ChatViewController::addTapGestureReg()
{
    if (m_tap)
        return;
    m_tap = kit::TapGestureRecognizer::create(self<ChatViewController>(), &ChatViewController::tapGestureAction);
    baseTableView()->addGestureRecognizer(m_tap);
}

void ChatViewController::removeTapGestureReg()
{
    if (!m_tap)
        return;
    baseTableView()->removeGestureRecognizer(m_tap.get());
    m_tap.reset();
}

// The flag keeps the screen from observing the keyboard twice. removeNotification clears it when
// it removes both observers.
void ChatViewController::addNotification()
{
    if (m_observesKeyboard)
        return;
    m_observesKeyboard = true;
    auto& center = kit::NotificationCenter::defaultCenter();
    auto me = self<ChatViewController>();
    center.addObserver<ChatViewController>(me, kit::Keyboard::kWillShowNotification,
        [](ChatViewController& screen, const kit::Notification& note) { screen.keyboardWillShow(note); });
    center.addObserver<ChatViewController>(me, kit::Keyboard::kWillHideNotification,
        [](ChatViewController& screen, const kit::Notification& note) { screen.keyboardWillHide(note); });
}

void ChatViewController::removeNotification()
{
    if (!m_observesKeyboard)
        return;
    m_observesKeyboard = false;
    auto& center = kit::NotificationCenter::defaultCenter();
    center.removeObserver(this, kit::Keyboard::kWillShowNotification);
    center.removeObserver(this, kit::Keyboard::kWillHideNotification);
}

void ChatViewController::keyboardWillShow(const kit::Notification& notification)
{
    // A notification without an end frame gives no place to move to and is ignored.
    const auto move = kit::Keyboard::moveOf(notification);
    if (!move.endFrame)
        return;
    kit::Rect keyboard = *move.endFrame;
    std::weak_ptr<ChatViewController> weak = self<ChatViewController>();
    kit::Animation::animateWithDuration(
        move.duration, 0, move.animationOptions,
        [this, keyboard] {
            updateTableViewFrameHeight(screenHeight() - origin_Y() - 44 - 44 - keyboard.height());
            // The bar's bottom meets the keyboard's top: a keyboard at y 451 puts a 44-point bar
            // at 407.
            updateBottom_bgFrameOrigin_y(keyboard.y() - barHeight());
        },
        [weak](bool) {
            if (auto strong = weak.lock())
                strong->addTapGestureReg();
        });
}

void ChatViewController::keyboardWillHide(const kit::Notification& notification)
{
    const auto move = kit::Keyboard::moveOf(notification);
    // Without an end frame the keyboard is taken to leave through the screen's bottom.
    double top = move.endFrame ? move.endFrame->y() : screenHeight();
    std::weak_ptr<ChatViewController> weak = self<ChatViewController>();
    kit::Animation::animateWithDuration(
        move.duration, 0, move.animationOptions,
        [this, top] {
            // A panel raised as the keyboard goes has already placed the bar above itself. Moving
            // it to the keyboard's end would drop it behind the panel.
            if (m_expressionViewShow || m_addViewShow)
                return;
            updateBottom_bgFrameOrigin_y(top - barHeight());
            updateTableViewFrameHeight(screenHeight() - origin_Y() - 88);
        },
        [weak](bool) {
            // A panel that came up as the keyboard went (keyboard, then "+") has added the
            // tap that closes it; that tap stays while the panel is up.
            auto strong = weak.lock();
            if (strong && !strong->m_expressionViewShow && !strong->m_addViewShow)
                strong->removeTapGestureReg();
        });
}

void ChatViewController::growingTextViewDidBeginEditing(kit::GrowingTextView& view)
{
    (void)view;
    // Starting to type puts every switch back to its own picture and takes down the voice button.
    keyboardAction();
}

void ChatViewController::willChangeHeight(kit::GrowingTextView& view, double height)
{
    // The bar grows upward: its bottom edge stays where it is.
    double difference = view.frame().height() - height;
    auto frame = m_bottom_bg->frame();
    m_bottom_bg->setFrame({ frame.x(), frame.y() + difference, frame.width(), frame.height() - difference });
}

std::optional<bool> ChatViewController::growingTextViewShouldReturn(kit::GrowingTextView& view)
{
    // An empty input sends nothing on return.
    if (!view.text().empty())
        sendButtonAction();
    // Return never adds a line break.
    return true;
}

void ChatViewController::expressionSelectedText(const std::string& text, ExpressionView& expressionView)
{
    (void)expressionView;
    // Counts the emoji put into the text, which bounds how many characters the panel's delete may
    // take away.
    ++m_expression_num;
    m_inputField->setText(m_inputField->text() + text);
}

void ChatViewController::expressionRemovedLastExpression()
{
    // With no emoji counted, the panel's delete does nothing. Typed text is never removed from the
    // panel.
    if (m_expression_num == 0)
        return;
    --m_expression_num;
    // The last whole character goes, an emoji as one, so the text stays valid whatever
    // was typed behind the emoji.
    std::string text = m_inputField->text();
    // Whatever the last whole character is goes, together with a trailing variation selector or
    // skin tone.
    text.erase(text.size() - lastCharacterLength(text));
    m_inputField->setText(text);
}

void ChatViewController::pressToSayAction()
{
    m_pressToSay->setTitle(std::string(kReleaseToEnd));
    // The recording view is 120 by 120, centred, 40 points above the bar. It is made again after
    // cancelAudio has dropped it.
    if (!m_audioRecordView)
        m_audioRecordView
            = AudioRecordView::create({ screenWidth() / 2 - 60, screenHeight() - barHeight() - 40 - 120, 120, 120 });
    view()->addSubview(m_audioRecordView);
    m_audioRecordView->startRecordWithPath(AudioManager::recordingPath());
}

void ChatViewController::unPressToSendAudio()
{
    // Holds the screen until cancelAudio below has run.
    auto keep = self<ChatViewController>();
    // A recording with no duration is not sent. Either way cancelAudio puts the button back and
    // removes the recording view.
    if (m_audioRecordView && m_audioRecordView->getRecordDuration() > 0) {
        m_audioRecordView->stopRecord();
        sendAudioWithPath(AudioManager::recordingPath(), m_audioRecordView->getRecordDuration());
    }
    cancelAudio();
}

void ChatViewController::cancelAudio()
{
    // The button's title is reset even when no recording view is left.
    if (m_pressToSay)
        m_pressToSay->setTitle(std::string(kPressToSay));
    if (!m_audioRecordView)
        return;
    m_audioRecordView->stopRecord();
    m_audioRecordView->removeFromSuperview();
    m_audioRecordView.reset();
}

}

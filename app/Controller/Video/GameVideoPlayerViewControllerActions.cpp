// What the viewer does on the video page: comments and replies with the input bar that
// rides above the keyboard, flowers, collecting, following the author and sharing.

#include "Common/CustomTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/ScreenMetrics.h"
#include "Common/Zun_Application.h"
#include "Controller/Video/GameVideoPlayerViewController.h"
#include "Model/Base/BaseObject.h"
#include "Model/Dynamic/DynamicItem.h"
#include "Model/Record/HistoryObject.h"
#include "Model/Video/CollectionItem.h"
#include "Model/Video/VideoAuthor.h"
#include "Model/Video/VideoCommentItem.h"
#include "Model/Video/VideoCommentObject.h"
#include "Model/Video/VideoDetailBody.h"
#include "Model/Video/VideoDetailObject.h"
#include "Model/Video/VideoItem.h"
#include "View/CustomView/ShareView.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TapGestureRecognizer.h"

namespace zun {

namespace {

// Height of the comment bar: the table gives up this much room while the bar shows, and with the
// keyboard down the bar sits this far above the screen's bottom.
constexpr double kInputBarHeight = 44;
// The table's full height is the screen height less this; on a 667-point screen that is 603 points
// without the bar and 603 − 44 = 559 with it.
constexpr double kNavigationBottom = 64;

}

// The comment input.

void GameVideoPlayerViewController::addInputField()
{
    const auto size = screenSize();
    // The table is shrunk first, so its last rows are never hidden under the bar.
    if (auto table = baseTableView()) {
        auto frame = table->frame();
        frame.size.height = size.height - kNavigationBottom - kInputBarHeight;
        table->setFrame(frame);
    }
    // The bar is built once and reused; showing it again only unhides it, so the field and any
    // unsent text stay as they were.
    if (m_bottomBg) {
        m_bottomBg->setHidden(false);
        return;
    }
    m_bottomBg = CustomTools::allocImageViewWithImage(
        CustomTools::getLocalImageWithName("sns_bottom_bg"), { 0, size.height - kInputBarHeight });
    // If the background image gives no height, the bar still gets a full-width frame of bar
    // height, so it stays visible and can be tapped.
    if (m_bottomBg->frame().height() <= 0)
        m_bottomBg->setFrame({ 0, size.height - kInputBarHeight, size.width, kInputBarHeight });
    // Touches must reach the text field inside; the field's background image below is opened to
    // touches for the same reason.
    m_bottomBg->setUserInteractionEnabled(true);
    view()->addSubview(m_bottomBg);

    auto fieldBackground = CustomTools::allocImageViewWithImage(CustomTools::getLocalImageWithName("sns_input_bg"));
    fieldBackground->setFrame({ 20, 7, size.width - 40, 30 });
    fieldBackground->setUserInteractionEnabled(true);
    m_bottomBg->addSubview(fieldBackground);

    // The field starts 5 points into a background that is inset 20 points on each side, so a
    // 375-point screen gives a 335-point background and a 330-point field that ends at its right
    // edge. The page is the field's delegate, which routes the login check and sending through the
    // two text-field methods below.
    m_inputField = CustomTools::allocTextFieldWithFrame({ 5, 0, size.width - 45, 30 }, kCommentPlaceholder, 14,
        std::static_pointer_cast<kit::TextFieldDelegate>(self<GameVideoPlayerViewController>()),
        kit::ReturnKeyType::Send);
    fieldBackground->addSubview(m_inputField);
}

// Undoes addInputField: the table gets its full height back and the bar is hidden, not destroyed,
// so a later addInputField shows the same field again.
void GameVideoPlayerViewController::removeInputField()
{
    if (auto table = baseTableView()) {
        auto frame = table->frame();
        frame.size.height = screenSize().height - kNavigationBottom;
        table->setFrame(frame);
    }
    if (m_bottomBg)
        m_bottomBg->setHidden(true);
}

// Only the vertical position changes; the width and height are kept. Before the bar exists,
// nothing happens.
void GameVideoPlayerViewController::updateBottom_bgFrameOrigin_y(double y)
{
    if (!m_bottomBg)
        return;
    auto frame = m_bottomBg->frame();
    frame.origin.y = y;
    m_bottomBg->setFrame(frame);
}

void GameVideoPlayerViewController::addNotification()
{
    // The base screen observes under this screen too, so only the keyboard's names go.
    removeNotification();
    auto& center = kit::NotificationCenter::defaultCenter();
    // The observers hold the page weakly, so the notification center does not keep it alive, and a
    // keyboard notification that arrives after the page is gone does nothing.
    std::weak_ptr<GameVideoPlayerViewController> weak = self<GameVideoPlayerViewController>();
    center.addObserver(this, kit::Keyboard::kWillShowNotification, [weak](const kit::Notification& note) {
        if (auto strong = weak.lock())
            strong->keyboardWillShow(note);
    });
    center.addObserver(this, kit::Keyboard::kWillHideNotification, [weak](const kit::Notification& note) {
        if (auto strong = weak.lock())
            strong->keyboardWillHide(note);
    });
}

// Only this page's two keyboard observations are removed; anything else registered under the page
// stays.
void GameVideoPlayerViewController::removeNotification()
{
    auto& center = kit::NotificationCenter::defaultCenter();
    center.removeObserver(this, kit::Keyboard::kWillShowNotification);
    center.removeObserver(this, kit::Keyboard::kWillHideNotification);
}

void GameVideoPlayerViewController::keyboardWillShow(const kit::Notification& notification)
{
    if (!m_bottomBg)
        return;
    const auto move = kit::Keyboard::moveOf(notification);
    // The keyboard's top comes from the notification's end frame; when the notification carries
    // none, the frame of the keyboard as shown is used.
    const double keyboardTop = move.endFrame ? move.endFrame->minY() : kit::Keyboard::shownFrame().minY();
    std::weak_ptr<GameVideoPlayerViewController> weak = self<GameVideoPlayerViewController>();
    kit::Animation::animateWithDuration(
        move.duration, 0, move.animationOptions,
        [&] { updateBottom_bgFrameOrigin_y(keyboardTop - m_bottomBg->frame().height()); },
        [weak](bool) {
            // The tap recognizer is added only after the slide ends, so a tap anywhere on the page
            // then closes the keyboard.
            if (auto strong = weak.lock())
                strong->addTapGestureReg();
        });
}

void GameVideoPlayerViewController::keyboardWillHide(const kit::Notification& notification)
{
    const auto move = kit::Keyboard::moveOf(notification);
    std::weak_ptr<GameVideoPlayerViewController> weak = self<GameVideoPlayerViewController>();
    kit::Animation::animateWithDuration(
        move.duration, 0, move.animationOptions,
        [&] { updateBottom_bgFrameOrigin_y(screenSize().height - kInputBarHeight); },
        [weak](bool) {
            if (auto strong = weak.lock())
                strong->removeTapGestureReg();
        });
}

void GameVideoPlayerViewController::addTapGestureReg()
{
    // At most one recognizer exists, so repeated keyboard shows do not stack them.
    if (m_tap)
        return;
    std::weak_ptr<GameVideoPlayerViewController> weak = self<GameVideoPlayerViewController>();
    m_tap = kit::TapGestureRecognizer::create();
    m_tap->addAction([weak](kit::GestureRecognizer&) {
        if (auto strong = weak.lock())
            strong->tapGestureAction();
    });
    view()->addGestureRecognizer(m_tap);
}

void GameVideoPlayerViewController::removeTapGestureReg()
{
    if (!m_tap)
        return;
    // The recognizer is detached from the view that holds it and dropped, so the next
    // addTapGestureReg builds a fresh one.
    if (auto tapped = m_tap->view())
        tapped->removeGestureRecognizer(m_tap.get());
    m_tap = nullptr;
}

void GameVideoPlayerViewController::tapGestureAction()
{
    if (!m_inputField)
        return;
    // Resetting the placeholder puts the field back into new-comment mode, so the next send is a
    // comment even though m_replyItem still holds the last reply target.
    m_inputField->resignFirstResponder();
    m_inputField->setPlaceholder(kCommentPlaceholder);
    m_inputField->setText("");
}

bool GameVideoPlayerViewController::textFieldShouldBeginEditing(kit::TextField& textField)
{
    (void)textField;
    // A signed-out viewer gets the login screen, and the field refuses focus.
    if (Zun_Application::sharedApplication().isLogin())
        return true;
    presentLoginVC();
    return false;
}

bool GameVideoPlayerViewController::textFieldShouldReturn(kit::TextField& textField)
{
    const std::string text = textField.text();
    // An empty field sends nothing and leaves the keyboard open.
    if (text.empty())
        return true;
    const std::string uid = Zun_Application::sharedApplication().userid().value_or(std::string {});
    const std::string vid = m_vid.value_or(std::string {});
    // The placeholder says what is being written: a new comment or a reply.
    std::string url;
    // A new comment goes out with type 1. A reply goes out with type 2 and the uid of the comment
    // being answered. After a reply was picked on a row, the placeholder reads "回复:" plus that
    // author's nickname, so the reply branch is taken.
    if (textField.placeholder() == kCommentPlaceholder || !m_replyItem) {
        url = Endpoints::url(Endpoints::kCommentVideo,
            { { "uid", uid }, { "vid", vid }, { "from", "2" }, { "content", text }, { "type", "1" } });
    } else {
        url = Endpoints::url(Endpoints::kCommentVideo,
            { { "uid", uid }, { "vid", vid }, { "from", "2" }, { "content", text },
                { "touid", m_replyItem->uid.value_or(std::string {}) }, { "type", "2" } });
    }
    std::weak_ptr<GameVideoPlayerViewController> weak = self<GameVideoPlayerViewController>();
    // The comment list is reloaded only when the page still shows the video the comment was sent
    // under. The failure tip appears even when the page is gone or has moved to another video.
    const auto generation = m_generation;
    request<BaseObject>(url, std::nullopt, [weak, generation](const kit::Result<std::shared_ptr<BaseObject>>& answer) {
        if (answer && (*answer)->code == 1) {
            auto strong = weak.lock();
            if (strong && strong->isCurrent(generation))
                strong->getVideoComment();
            return;
        }
        CustomTools::showTipViewWithText("评论失败");
    });
    // The text goes at once, before any answer: a refused comment is not kept.
    tapGestureAction();
    return true;
}

void GameVideoPlayerViewController::replyComment(kit::Control& sender)
{
    // The button's tag is the comment's row in the current comment list.
    const int row = sender.tag();
    std::weak_ptr<GameVideoPlayerViewController> weak = self<GameVideoPlayerViewController>();
    checkWhetherLoginWithBlock([weak, row] {
        auto strong = weak.lock();
        if (!strong || !strong->m_inputField || !strong->m_videoCommentObj || !strong->m_videoCommentObj->body)
            return;
        const auto& comments = *strong->m_videoCommentObj->body;
        // The row is checked inside the login block because the comment list can be reloaded
        // between the tap and the end of login.
        if (row < 0 || static_cast<std::size_t>(row) >= comments.size() || !comments[std::size_t(row)])
            return;
        // This kept item is what textFieldShouldReturn reads for the uid it answers.
        strong->m_replyItem = comments[std::size_t(row)];
        strong->m_inputField->setPlaceholder("回复:" + strong->m_replyItem->nickname.value_or(std::string {}));
        strong->m_inputField->becomeFirstResponder();
    });
}

// Flowers, collecting, following and sharing.

void GameVideoPlayerViewController::sendAction(
    const std::string& url, std::function<void(GameVideoPlayerViewController&)> accepted)
{
    // Answers are dropped without any message when the page is gone, the video has changed, the
    // request failed or the code is not 1.
    std::weak_ptr<GameVideoPlayerViewController> weak = self<GameVideoPlayerViewController>();
    const auto generation = m_generation;
    request<BaseObject>(url, std::nullopt,
        [weak, generation, accepted = std::move(accepted)](kit::Result<std::shared_ptr<BaseObject>> answer) {
            auto strong = weak.lock();
            if (!strong || !strong->isCurrent(generation) || !answer || (*answer)->code != 1)
                return;
            accepted(*strong);
        });
}

void GameVideoPlayerViewController::flowerAction()
{
    std::weak_ptr<GameVideoPlayerViewController> weak = self<GameVideoPlayerViewController>();
    checkWhetherLoginWithBlock([weak] {
        auto strong = weak.lock();
        if (!strong)
            return;
        const std::string uid = Zun_Application::sharedApplication().userid().value_or(std::string {});
        strong->sendAction(Endpoints::url(Endpoints::kSendFlower,
                               { { "uid", uid }, { "vid", strong->m_vid.value_or(std::string {}) } }),
            [](GameVideoPlayerViewController& page) {
                CustomTools::showTipViewWithText("谢谢您的鲜花");
                const auto body = page.m_videoDetailObj ? page.m_videoDetailObj->body : nullptr;
                if (!body)
                    return;
                // The new count is worked out locally, not fetched again: 12 flowers become 13,
                // both in the counts line and in the entry the page was opened from.
                body->good_count += 1;
                if (page.m_flowerLabel)
                    page.m_flowerLabel->setText(page.flowerText());
                page.writeFlowerCountToEntry(body->good_count);
            });
    });
}

void GameVideoPlayerViewController::writeFlowerCountToEntry(std::int32_t count)
{
    // The four entry types are tried in turn; any other entry type, or no entry at all, is left
    // unchanged.
    if (auto video = std::dynamic_pointer_cast<VideoItem>(m_vObj))
        video->good_count = count;
    else if (auto history = std::dynamic_pointer_cast<HistoryObject>(m_vObj))
        history->good_count = count; // in memory only: the stored record keeps its count
    else if (auto collection = std::dynamic_pointer_cast<CollectionItem>(m_vObj))
        collection->flower = count;
    else if (auto dynamic = std::dynamic_pointer_cast<DynamicItem>(m_vObj))
        dynamic->flower = count;
}

void GameVideoPlayerViewController::collectAction(kit::Control& sender)
{
    (void)sender;
    sendCollect(true);
}

void GameVideoPlayerViewController::cancelCollectAction(kit::Control& sender)
{
    (void)sender;
    sendCollect(false);
}

void GameVideoPlayerViewController::sendCollect(bool collect)
{
    std::weak_ptr<GameVideoPlayerViewController> weak = self<GameVideoPlayerViewController>();
    checkWhetherLoginWithBlock([weak, collect] {
        if (auto strong = weak.lock()) {
            const std::string uid = Zun_Application::sharedApplication().userid().value_or(std::string {});
            // The request type is "collect" or "cancel", and the button changes only after an
            // accepted answer.
            strong->sendAction(Endpoints::url(Endpoints::kCollectVideo,
                                   { { "uid", uid }, { "vid", strong->m_vid.value_or(std::string {}) },
                                       { "type", collect ? "collect" : "cancel" } }),
                [collect](GameVideoPlayerViewController& page) { page.setCollectButtonState(collect); });
        }
    });
}

void GameVideoPlayerViewController::followAction(kit::Control& sender)
{
    (void)sender;
    sendFollow(true);
}

void GameVideoPlayerViewController::cancelFollowAction(kit::Control& sender)
{
    (void)sender;
    sendFollow(false);
}

void GameVideoPlayerViewController::sendFollow(bool follow)
{
    // Without a loaded detail that names an author, following does nothing.
    const auto body = m_videoDetailObj ? m_videoDetailObj->body : nullptr;
    auto author = body ? body->user : nullptr;
    if (!author)
        return;
    std::weak_ptr<GameVideoPlayerViewController> weak = self<GameVideoPlayerViewController>();
    const auto generation = m_generation;
    // The author object is captured, so the new relation is written into that same object, and
    // only while the page still shows the same video.
    followUid(author->uid.value_or(std::string {}), follow ? 1 : 0, [weak, generation, author, follow] {
        auto strong = weak.lock();
        if (!strong || !strong->isCurrent(generation))
            return;
        author->rela = follow ? 1 : 0;
        strong->setFollowButtonState(follow);
    });
}

void GameVideoPlayerViewController::shareAction()
{
    std::weak_ptr<GameVideoPlayerViewController> weak = self<GameVideoPlayerViewController>();
    checkWhetherLoginWithBlock([weak] {
        auto strong = weak.lock();
        if (!strong)
            return;
        // The share view is built once, sized to the page's bounds, and reused. Each share fills
        // it with the current detail and adds it on top of the page again.
        if (!strong->m_shareView)
            strong->m_shareView = ShareView::create(strong->view()->bounds());
        strong->m_shareView->shareWithData(strong->m_videoDetailObj);
        strong->view()->addSubview(strong->m_shareView);
    });
}

}

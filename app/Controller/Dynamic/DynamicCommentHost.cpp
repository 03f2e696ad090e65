/*
 * Runs the comment bar and comment requests for a screen that lists dynamics. The screen hands
 * button and line taps to commentAction and commentGestureRegAction, which record the chosen
 * dynamic and comment. The return key then sends a comment or reply through send, and the action
 * sheet leads to deleteMyComment. Keyboard notifications move the bar over the keyboard, scroll
 * the chosen row into view, and add a table tap that dismisses the keyboard. Each request's answer
 * changes only the items it captured, then finds their current row through rowOf before reloading.
 */
#include "Controller/Dynamic/DynamicCommentHost.h"

#include "Category/DateTools.h"
#include "Common/CustomTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/RequestTool/RequestTool.h"
#include "Common/Zun_Application.h"
#include "Controller/BaseViewController/BaseViewController.h"
#include "Controller/BaseViewController/ScreenRequests.h"
#include "Model/Base/BaseObject.h"
#include "Model/Dynamic/DynamicCommentItem.h"
#include "Model/Dynamic/DynamicItem.h"
#include "View/Cell/DynamicCell.h"
#include "View/CustomView/CommentDisplayView.h"
#include "View/CustomView/CommentLabel.h"
#include "kit/foundation/JsonNumber.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/SharedFactory.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace zun {

namespace {

// The new comment id in an answer's body: a number or a text.
std::optional<std::string> bodyId(const nlohmann::json& answer)
{
    // A number is turned into text, so a body of 57 gives "57". A missing body or any other JSON
    // type gives none, which leaves the new line without an ID.
    auto it = answer.find("body");
    if (it == answer.end())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number())
        return std::to_string(kit::jsonInteger(*it));
    return std::nullopt;
}

}

std::shared_ptr<DynamicCommentHost> DynamicCommentHost::create(
    const std::shared_ptr<BaseViewController>& screen, Style style, ListAccess list)
{
    return kit::SharedFactory::make<DynamicCommentHost>(screen, std::move(style), std::move(list));
}

DynamicCommentHost::DynamicCommentHost(const std::shared_ptr<BaseViewController>& screen, Style style, ListAccess list)
    : m_screen(screen)
    , m_style(std::move(style))
    , m_list(std::move(list))
{
}

DynamicCommentHost::~DynamicCommentHost()
{
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<DynamicItem> DynamicCommentHost::dynamicAt(int row) const
{
    // The list is fetched on every call, not kept, so a refresh that swapped the screen's list is
    // seen at once. A missing accessor, no list, a negative row or a row past the end all give
    // null.
    auto* list = m_list ? m_list() : nullptr;
    if (!list || row < 0 || static_cast<std::size_t>(row) >= list->size())
        return nullptr;
    return (*list)[static_cast<std::size_t>(row)];
}

int DynamicCommentHost::rowOf(const DynamicItem* dynamic) const
{
    auto* list = m_list ? m_list() : nullptr;
    if (!list || !dynamic)
        return -1;
    // Matches by pointer, not by content. A dynamic that moved from row 3 to row 5 after a refresh
    // is found at 5. If the refresh built new objects, the old one is not found and the caller
    // skips the reload.
    auto it = std::find_if(list->begin(), list->end(), [dynamic](const auto& item) { return item.get() == dynamic; });
    return it == list->end() ? -1 : static_cast<int>(it - list->begin());
}

void DynamicCommentHost::reloadRowOf(const DynamicItem* dynamic) const
{
    auto screen = m_screen.lock();
    const int row = rowOf(dynamic);
    if (!screen || row < 0 || !screen->baseTableView())
        return;
    screen->baseTableView()->reloadRowsAtIndexPaths(
        { kit::IndexPath::forRow(row, 0) }, kit::TableViewRowAnimation::None);
}

void DynamicCommentHost::addInputField()
{
    auto screen = m_screen.lock();
    // Returns early once the bar exists, so a second call does not build a second bar.
    if (!screen || m_bottomBg)
        return;
    const auto screenSize = kit::Screen::mainScreen().bounds().size;
    // The bar starts with its top at the screen's height, just out of sight. keyboardWillShow
    // lifts it, and keyboardWillHide puts it back there.
    m_bottomBg = CustomTools::allocImageViewWithImage(
        CustomTools::getLocalImageWithName("sns_bottom_bg"), { 0, screenSize.height });
    m_bottomBg->setUserInteractionEnabled(true);
    screen->view()->addSubview(m_bottomBg);

    auto fieldBackground = CustomTools::allocImageViewWithImage(CustomTools::getLocalImageWithName("sns_input_bg"));
    fieldBackground->setFrame({ 20, 7, screenSize.width - 40, 30 });
    fieldBackground->setUserInteractionEnabled(true);
    m_bottomBg->addSubview(fieldBackground);

    // The host is the field's delegate, so the Send key arrives in textFieldShouldReturn.
    m_inputField = CustomTools::allocTextFieldWithFrame({ 5, 0, screenSize.width - 45, 30 }, "评论", 14,
        std::static_pointer_cast<kit::TextFieldDelegate>(shared_from_this()), kit::ReturnKeyType::Send);
    fieldBackground->addSubview(m_inputField);
}

void DynamicCommentHost::updateBottom_bgFrameOrigin_y(double y)
{
    if (!m_bottomBg)
        return;
    auto frame = m_bottomBg->frame();
    frame.origin.y = y;
    m_bottomBg->setFrame(frame);
}

void DynamicCommentHost::addNotification()
{
    auto& center = kit::NotificationCenter::defaultCenter();
    // Removing first means that calling this on every appearance still leaves exactly one observer
    // per notification.
    center.removeObserver(this);
    std::weak_ptr<DynamicCommentHost> weak = weak_from_this();
    // The blocks hold the host weakly, so a notification that comes after the host is gone does
    // nothing.
    center.addObserver(this, kit::Keyboard::kWillShowNotification, [weak](const kit::Notification& note) {
        if (auto strong = weak.lock())
            strong->keyboardWillShow(note);
    });
    center.addObserver(this, kit::Keyboard::kWillHideNotification, [weak](const kit::Notification& note) {
        if (auto strong = weak.lock())
            strong->keyboardWillHide(note);
    });
}

void DynamicCommentHost::removeNotification()
{
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

void DynamicCommentHost::keyboardWillShow(const kit::Notification& notification)
{
    auto screen = m_screen.lock();
    if (!screen || !m_bottomBg)
        return;
    const auto move = kit::Keyboard::moveOf(notification);
    // Uses the end frame from the notification when it has one, otherwise the keyboard's current
    // shown frame.
    const double keyboardTop = move.endFrame ? move.endFrame->minY() : kit::Keyboard::shownFrame().minY();
    std::weak_ptr<DynamicCommentHost> weak = weak_from_this();
    kit::Animation::animateWithDuration(
        move.duration, 0, move.animationOptions,
        [&] {
            // Example: keyboard top at 400 and a bar 44 high give a bar top of 356.
            const double barTop = keyboardTop - m_bottomBg->frame().height();
            updateBottom_bgFrameOrigin_y(barTop);
            auto table = screen->baseTableView();
            if (!table)
                return;
            auto cell = std::dynamic_pointer_cast<DynamicCell>(
                table->cellForRowAtIndexPath(kit::IndexPath::forRow(m_commentRow, 0)));
            if (!cell)
                return;
            // The row's comment list is the anchor when it exists; otherwise the row's "评论" button
            // is.
            std::shared_ptr<kit::View> anchor = cell->commentDisplayView();
            if (!anchor)
                anchor = cell->comment();
            auto parent = anchor->superview();
            if (!parent)
                return;
            const auto shown = parent->convertRectTo(anchor->frame(), screen->view().get());
            auto offset = table->contentOffset();
            // Shifts the table so the anchor's bottom sits on the bar's top. An anchor bottom at
            // 600 with a bar top of 356 adds 244. An anchor already above the bar gives a negative
            // shift and scrolls back down.
            offset.y += shown.maxY() - barTop;
            if (m_style.offsetNotBelowZero)
                offset.y = std::max(0.0, offset.y);
            table->setContentOffset(offset);
        },
        [weak](bool) {
            if (auto strong = weak.lock())
                strong->addTapGestureReg();
        });
}

void DynamicCommentHost::keyboardWillHide(const kit::Notification& notification)
{
    const auto move = kit::Keyboard::moveOf(notification);
    std::weak_ptr<DynamicCommentHost> weak = weak_from_this();
    kit::Animation::animateWithDuration(
        move.duration, 0, move.animationOptions,
        [&] { updateBottom_bgFrameOrigin_y(kit::Screen::mainScreen().bounds().height()); },
        [weak](bool) {
            // Removing the tap when the keyboard goes lets row taps reach the table again.
            if (auto strong = weak.lock())
                strong->removeTapGestureReg();
        });
}

void DynamicCommentHost::addTapGestureReg()
{
    auto screen = m_screen.lock();
    // Returns if a tap is already installed, so repeated shows do not stack recognizers.
    if (!screen || m_tap || !screen->baseTableView())
        return;
    std::weak_ptr<DynamicCommentHost> weak = weak_from_this();
    m_tap = kit::TapGestureRecognizer::create();
    m_tap->addAction([weak](kit::GestureRecognizer&) {
        if (auto strong = weak.lock())
            strong->tapGestureAction();
    });
    screen->baseTableView()->addGestureRecognizer(m_tap);
}

void DynamicCommentHost::removeTapGestureReg()
{
    if (!m_tap)
        return;
    // Detaches from whatever view the recognizer is on now, then drops it so the next show can add
    // a new one.
    if (auto view = m_tap->view())
        view->removeGestureRecognizer(m_tap.get());
    m_tap = nullptr;
}

void DynamicCommentHost::tapGestureAction()
{
    auto screen = m_screen.lock();
    if (m_style.scrollsShortListToTop && screen && screen->baseTableView()) {
        auto table = screen->baseTableView();
        // When the content is shorter than the table, any offset keyboardWillShow added would
        // leave a blank gap, so the table scrolls back to its top.
        if (table->contentSize().height < table->bounds().height())
            table->setContentOffset({ table->contentOffset().x, 0 }, true);
    }
    // Resigning raises the keyboard-hide notification, which lowers the bar and removes this tap.
    if (m_inputField)
        m_inputField->resignFirstResponder();
}

void DynamicCommentHost::beginInput(const std::string& placeholder)
{
    if (!m_inputField)
        return;
    m_inputField->setPlaceholder(placeholder);
    m_inputField->becomeFirstResponder();
}

void DynamicCommentHost::commentAction(kit::Control& sender)
{
    auto screen = m_screen.lock();
    if (!screen)
        return;
    if (m_style.commentNeedsLogin && !Zun_Application::sharedApplication().isLogin()) {
        screen->presentLoginVC();
        return;
    }
    // The button's tag is set to its row each time the cell is filled. The dynamic is held as
    // well, so a later refresh cannot point the send at another item.
    m_commentRow = sender.tag();
    m_commentIndex = 0;
    m_commentType = kNewComment;
    m_chosenDynamic = dynamicAt(m_commentRow);
    m_chosenComment = nullptr;
    beginInput("评论");
}

void DynamicCommentHost::commentGestureRegAction(CommentLabel& line)
{
    // While the keyboard is up, a tap on a line only dismisses it and does not pick a new target.
    if (m_inputField && m_inputField->isFirstResponder()) {
        tapGestureAction();
        return;
    }
    m_commentRow = static_cast<int>(line.row());
    m_commentIndex = static_cast<int>(line.index());
    m_chosenDynamic = dynamicAt(m_commentRow);
    m_chosenComment = line.comment();
    if (line.commentedBySelf()) {
        auto screen = m_screen.lock();
        if (!screen)
            return;
        // The sheet is built once and shown again for later deletes.
        if (!m_sheet) {
            m_sheet = kit::ActionSheet::create(
                "删除评论?", std::static_pointer_cast<kit::ActionSheetDelegate>(shared_from_this()), "取消", "删除");
        }
        m_sheet->showInView(screen->view());
        return;
    }
    if (!m_chosenComment)
        return;
    // The placeholder is the style's prefix followed by the nickname, e.g. "回复:" and then the
    // name. The type is set to reply after the field opens, before any return key can arrive.
    beginInput(m_style.replyPlaceholderPrefix + m_chosenComment->nickname.value_or(""));
    m_commentType = kReply;
}

bool DynamicCommentHost::textFieldShouldReturn(kit::TextField& textField)
{
    // The strong reference keeps the host alive until the send has started, whatever resigning the
    // field triggers.
    auto keep = shared_from_this();
    textField.resignFirstResponder();
    // Empty text closes the keyboard but sends nothing.
    if (!textField.text().empty()) {
        if (m_commentType == kReply)
            replyOtherComment();
        else
            comment();
    }
    return true;
}

void DynamicCommentHost::clickedButtonAtIndex(kit::ActionSheet& actionSheet, long buttonIndex)
{
    // Only a button other than cancel leads to the delete.
    if (buttonIndex == actionSheet.cancelButtonIndex())
        return;
    m_commentType = kDelete;
    deleteMyComment();
}

void DynamicCommentHost::comment()
{
    // Falls back to the row's current dynamic when no dynamic was chosen.
    auto dynamic = m_chosenDynamic ? m_chosenDynamic : dynamicAt(m_commentRow);
    if (dynamic)
        send(dynamic, nullptr);
}

void DynamicCommentHost::replyOtherComment()
{
    auto dynamic = m_chosenDynamic ? m_chosenDynamic : dynamicAt(m_commentRow);
    if (dynamic && m_chosenComment)
        send(dynamic, m_chosenComment);
}

void DynamicCommentHost::send(
    const std::shared_ptr<DynamicItem>& dynamic, const std::shared_ptr<DynamicCommentItem>& answered)
{
    auto screen = m_screen.lock();
    if (!screen || !m_inputField)
        return;
    auto& app = Zun_Application::sharedApplication();
    const std::string text = m_inputField->text();
    const std::string userid = app.userid().value_or("");
    auto line = std::make_shared<DynamicCommentItem>(text, app.nickname().value_or(""),
        DateTools::getCurrentDateTimeStampString(), userid, answered ? answered->uid.value_or("") : std::string(),
        answered ? answered->nickname.value_or("") : std::string());
    // A new comment answers nobody, so its target fields are emptied rather than left as empty
    // strings.
    if (!answered) {
        line->to_uid.reset();
        line->to_nickname.reset();
    }
    if (!dynamic->comment)
        dynamic->comment.emplace();
    // The line is added and shown before the request, and is removed again if the answer refuses
    // it.
    dynamic->comment->push_back(line);
    reloadRowOf(dynamic.get());

    // "to_uid" is sent only for replies.
    RequestTool::Parameters form { { "did", dynamic->ID.value_or("") }, { "uid", userid }, { "content", text } };
    if (answered)
        form["to_uid"] = answered->uid.value_or("");
    const std::string failure = answered ? "回复失败" : "评论失败";
    std::weak_ptr<DynamicCommentHost> weak = weak_from_this();
    // The answer is read as JSON: the screen's request would stop at an answer that is no
    // object, and the line would stay as if it had been sent.
    RequestTool::getCurrentDataWithUrl(Endpoints::url(Endpoints::kCommentDync), form, std::nullopt,
        [screen, weak, dynamic, line, failure](const RequestTool::Answer& result, const std::optional<kit::Error>&) {
            // Accepted only for an object answer whose code is 1. Anything else shows an error and
            // then the failure tip.
            bool accepted = false;
            if (!result.json || !result.json->is_object()) {
                CustomTools::dismissError("数据异常");
            } else {
                const auto code = ScreenRequests::answerCode(*result.json);
                if (code == 1)
                    accepted = true;
                else
                    CustomTools::dismissError(CustomTools::getErrorMessageWithCode(code));
            }
            auto strong = weak.lock();
            if (accepted) {
                // The line gets the id the server gave it. The field is cleared only on success,
                // so after a failure its text is still there to send again.
                line->ID = bodyId(*result.json);
                if (strong && strong->m_inputField)
                    strong->m_inputField->setText({});
                return;
            }
            CustomTools::showTipViewWithText(failure);
            if (dynamic->comment)
                std::erase(*dynamic->comment, line);
            if (strong)
                strong->reloadRowOf(dynamic.get());
        });
}

void DynamicCommentHost::deleteMyComment()
{
    auto screen = m_screen.lock();
    auto dynamic = m_chosenDynamic ? m_chosenDynamic : dynamicAt(m_commentRow);
    std::shared_ptr<DynamicCommentItem> target = m_chosenComment;
    // Without a chosen comment, the recorded index into the dynamic's comments picks the target,
    // provided it is in range.
    if (!target && dynamic && dynamic->comment && m_commentIndex >= 0
        && static_cast<std::size_t>(m_commentIndex) < dynamic->comment->size())
        target = (*dynamic->comment)[static_cast<std::size_t>(m_commentIndex)];
    if (!screen || !dynamic || !target)
        return;
    // The server is sent the comment's own author id, which is the signed-in user's for
    // every line that offers the delete (the ids compare equal as numbers).
    auto url = Endpoints::url(
        Endpoints::kDeleteComment, { { "uid", target->uid.value_or("") }, { "id", target->ID.value_or("") } });
    std::weak_ptr<DynamicCommentHost> weak = weak_from_this();
    screen->request<BaseObject>(
        url, std::nullopt, [weak, dynamic, target](const kit::Result<std::shared_ptr<BaseObject>>& answer) {
            // A failed request or a code other than 1 leaves the line in place.
            if (!answer || (*answer)->code != 1)
                return;
            if (dynamic->comment)
                std::erase(*dynamic->comment, target);
            if (auto strong = weak.lock())
                strong->reloadRowOf(dynamic.get());
        });
}

}

#include "Controller/SNS/ChatViewController.h"

#include "Category/DateTools.h"
#include "Category/ImageTools.h"
#include "Common/AudioManager.h"
#include "Common/CustomTools.h"
#include "Common/SQLManager/MessageManager.h"
#include "Common/SocketManager/ChatWireMessage.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/Zun_Application.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "Model/User/UserBody.h"
#include "View/CustomView/UserHeadView.h"
#include "View/chatView/ChatNewView.h"
#include "View/chatView/ChatNewsCell.h"
#include "kit/foundation/Digest.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace zun {

namespace {

using json = nlohmann::json;

bool isBlank(char32_t c)
{
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0xA0
        || c == 0x2028 || c == 0x2029 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A);
}

// The code point that starts at text[at], and its length in bytes (1 for a broken byte).
std::pair<char32_t, std::size_t> codePointAt(std::string_view text, std::size_t at)
{
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 1;
    if (at + length > text.size())
        return { lead, 1 };
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return { c, length };
}

// The text without blanks and line breaks at both ends.
std::string chatTrimmed(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto [c, length] = codePointAt(text, begin);
        if (!isBlank(c))
            break;
        begin += length;
    }
    std::size_t end = begin;
    for (std::size_t at = begin; at < text.size();) {
        auto [c, length] = codePointAt(text, at);
        at += length;
        if (!isBlank(c))
            end = at;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string chatUidKey(const std::optional<std::string>& uid)
{
    return uid.value_or("");
}

// One queue for the voices a chat sends: their encodes end in the order they were sent. What
// waits there is a recording for each release of the button, or each resend, a person
// makes. It is never destroyed: the program's end does not join its thread; a quit waits for
// the voices in hand through their background tasks, within its bound.
kit::SerialQueue& voiceEncodeQueue()
{
    static auto* queue = new kit::SerialQueue("VoiceEncode");
    return *queue;
}

ChatViewController::VoiceEncoder& voiceEncoderInUse()
{
    static ChatViewController::VoiceEncoder encoder;
    return encoder;
}

}

void ChatViewController::setVoiceEncoderForTesting(VoiceEncoder encoder)
{
    voiceEncoderInUse() = std::move(encoder);
}

std::shared_ptr<ChatViewController> ChatViewController::create()
{
    return kit::ViewController::make<ChatViewController>();
}

ChatViewController::~ChatViewController()
{
    // The shared picker goes back to the state the other screens expect.
    if (auto picker = Zun_Application::sharedApplication().imagePicker()) {
        picker->setDelegate({});
        picker->setAllowsEditing(true);
    }
}

void ChatViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(kit::Color::whiteColor());
    setNavigationBarTitle(m_nickname.value_or(""));
    addNavBarReturnButton();
    addTableView(TableStyle::Plain, SeparatorStyle::None, TabBarSpace::Hidden);
    setTableHeadView();
    auto table = baseTableView();
    auto frame = table->frame();
    table->setFrame({ frame.x(), frame.y(), frame.width(), frame.height() - kBarHeight });
    addBottomView();
    updateReturnButtonTitle(m_unReadMsgNum);
    reloadAndShowLastRow();
}

void ChatViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    if (auto picker = Zun_Application::sharedApplication().imagePicker()) {
        picker->setDelegate(std::static_pointer_cast<kit::ImagePickerControllerDelegate>(self<ChatViewController>()));
        picker->setAllowsEditing(false);
        picker->setMediaTypes({ kit::ImagePickerController::kMediaTypeImage });
    }
    addNotification();
}

void ChatViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    removeNotification();
}

void ChatViewController::returnAction()
{
    m_isReturn = true;
    BaseViewController::returnAction();
}

void ChatViewController::setTableHeadView()
{
    auto table = baseTableView();
    if (!table)
        return;
    if (m_messageList.size() < std::size_t(kPageSize)) {
        table->setTableHeaderView(nullptr);
        return;
    }
    double width = kit::Screen::mainScreen().bounds().width();
    auto header = kit::View::create({ 0, 0, width, 20 });
    auto spinner = kit::ActivityIndicator::create(kit::ActivityIndicatorStyle::Gray);
    auto size = spinner->frame().size;
    spinner->setFrame({ (width - size.width) / 2, (20 - size.height) / 2, size.width, size.height });
    spinner->startAnimating();
    header->addSubview(spinner);
    table->setTableHeaderView(header);
}

void ChatViewController::updateTable()
{
    reloadAndShowLastRow();
}

void ChatViewController::reloadAndShowLastRow()
{
    auto table = baseTableView();
    if (!table)
        return;
    measureLastRows();
    table->reloadData();
    // The rows are measured, not yet drawn, so that the scroll below knows the content's
    // height and only the rows shown in the end are drawn (and so read).
    (void)table->numberOfRowsInSection(0);
    if (!m_messageList.empty() && table->contentSize().height > table->frame().height())
        table->scrollToRowAtIndexPath(
            { 0, int(m_messageList.size()) - 1 }, kit::TableViewScrollPosition::Bottom, false);
    table->layoutIfNeeded();
    measureRowsNearScreen();
}

double ChatViewController::measuringMargin() const
{
    auto table = baseTableView();
    return table ? table->bounds().height() : 0;
}

void ChatViewController::measureLastRows()
{
    auto table = baseTableView();
    double wanted = (table ? table->bounds().height() : 0) + measuringMargin();
    std::vector<std::shared_ptr<MessageItem>> last;
    std::size_t next = m_messageList.size();
    // The rows from the end up to a screen and a margin above it, taken as far as their
    // guessed heights reach and measured together, again until their measured ones reach.
    for (;;) {
        double reached = 0;
        for (const auto& message : last)
            reached += ChatNewsCell::estimatedCellHeightWithMsg(message);
        if (reached >= wanted || next == 0)
            break;
        for (; next > 0 && reached < wanted; --next) {
            last.push_back(m_messageList[next - 1]);
            reached += ChatNewsCell::estimatedCellHeightWithMsg(last.back());
        }
        ChatNewView::measureTexts(last);
    }
    ChatNewView::measureTexts(last);
}

void ChatViewController::measureRowsNearScreen()
{
    auto table = baseTableView();
    if (!table || m_measuringRows || m_messageList.empty())
        return;
    m_measuringRows = true;
    // Each pass measures the rows that overlap the screen or a margin around it; when that
    // changes heights the rows are placed again with the first row on the screen where it
    // was, which may bring other rows near. Every pass but the last measures a row more, so
    // there are no more passes than rows.
    for (std::size_t pass = 0; pass <= m_messageList.size(); ++pass) {
        if (table->numberOfRowsInSection(0) != int(m_messageList.size()))
            break;
        kit::Point offset = table->contentOffset();
        double margin = measuringMargin();
        double top = offset.y - margin;
        double bottom = offset.y + table->bounds().height() + margin;
        int first = int(m_messageList.size());
        int end = 0;
        for (int row = 0; row < int(m_messageList.size()); ++row) {
            kit::Rect rect = table->rectForRowAtIndexPath({ 0, row });
            if (rect.maxY() <= top)
                continue;
            if (rect.y() >= bottom)
                break;
            first = std::min(first, row);
            end = row + 1;
        }
        if (first >= end)
            break;
        std::vector<std::shared_ptr<MessageItem>> near(m_messageList.begin() + first, m_messageList.begin() + end);
        ChatNewView::measureTexts(near);
        bool moved = false;
        for (int row = first; row < end && !moved; ++row)
            moved = std::abs(table->rectForRowAtIndexPath({ 0, row }).height()
                        - ChatNewsCell::getCellHeightWithMsg(*m_messageList[std::size_t(row)]))
                > 1e-6;
        if (!moved)
            break;
        // The first row on the screen stays where it is; the rows around it move.
        int anchor = first;
        while (anchor + 1 < end && table->rectForRowAtIndexPath({ 0, anchor }).maxY() <= offset.y)
            ++anchor;
        double above = offset.y - table->rectForRowAtIndexPath({ 0, anchor }).y();
        table->reloadData();
        (void)table->numberOfRowsInSection(0);
        kit::Point placed { offset.x, table->rectForRowAtIndexPath({ 0, anchor }).y() + above };
        // At rest the table does not stay past its ends; under the finger it may.
        if (!table->isDragging())
            placed.y = std::clamp(placed.y, table->minimumContentOffset().y, table->maximumContentOffset().y);
        table->setContentOffset(placed);
        table->layoutIfNeeded();
    }
    m_measuringRows = false;
}

void ChatViewController::getNextPageMessageList()
{
    auto table = baseTableView();
    ++m_currentPage;
    auto page = Zun_Application::sharedApplication().readMessageListByUid(chatUidKey(m_uid), m_currentPage);
    if (page.size() < std::size_t(kPageSize))
        table->setTableHeaderView(nullptr);
    if (page.empty())
        return;
    int inserted = int(page.size());
    m_messageList.insert(m_messageList.begin(), page.begin(), page.end());
    table->reloadData();
    (void)table->numberOfRowsInSection(0);
    // The message that was at the top stays at the top; the rows above it are measured as
    // they come near.
    if (std::size_t(inserted) < m_messageList.size())
        table->scrollToRowAtIndexPath({ 0, inserted }, kit::TableViewScrollPosition::Top, false);
    table->layoutIfNeeded();
    measureRowsNearScreen();
}

void ChatViewController::scrollViewDidScroll(kit::ScrollView& scrollView)
{
    BaseViewController::scrollViewDidScroll(scrollView);
    auto table = baseTableView();
    // The measuring's own placing of the rows is not a scroll of the user's.
    if (!table || &scrollView != static_cast<kit::ScrollView*>(table.get()) || m_measuringRows)
        return;
    measureRowsNearScreen();
    if (scrollView.contentOffset().y == 0 && table->tableHeaderView())
        getNextPageMessageList();
}

int ChatViewController::numberOfRowsInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    return int(m_messageList.size());
}

std::optional<double> ChatViewController::heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= m_messageList.size())
        return 0.0;
    // The rows on the screen and near it are measured before they are shown; those far from
    // it take a guess until they come near.
    return ChatNewsCell::estimatedCellHeightWithMsg(m_messageList[std::size_t(indexPath.row)]);
}

std::shared_ptr<kit::TableViewCell> ChatViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<ChatNewsCell>(tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = ChatNewsCell::create(kit::TableViewCellStyle::Default, kCellIdentifier);
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        cell->chatnewview()->reSendButton()->addTarget(
            self<ChatViewController>(), &ChatViewController::resendButtonAction, kit::ControlEvent::TouchUpInside);
    }
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= m_messageList.size())
        return cell;
    auto& message = *m_messageList[std::size_t(indexPath.row)];
    cell->chatnewview()->reSendButton()->setTag(indexPath.row);
    cell->updateCellWithNews(message);
    auto& app = Zun_Application::sharedApplication();
    if (message.isRead == 1) {
        message.isRead = 0;
        app.updateMessageItemReadStatus(message);
    }
    auto& head = *cell->chatnewview()->headView();
    if (message.messagefrom != 0) {
        auto const& me = app.userbody();
        head.setHeadImageWithUrl(me ? me->userface : std::nullopt);
        head.setNickname(me ? me->nickname : std::nullopt);
        head.setUid(app.userid());
    } else {
        head.setHeadImageWithUrl(m_userface);
        head.setUid(m_uid);
        head.setNickname(m_nickname);
    }
    return cell;
}

json ChatViewController::wireMessage(const std::string& time) const
{
    auto& app = Zun_Application::sharedApplication();
    json wire = json::object();
    auto put = [&wire](const char* key, const std::optional<std::string>& value) {
        if (value)
            wire[key] = *value;
    };
    put("fromid", app.userid());
    put("from", app.nickname());
    put("to", m_nickname);
    put("toid", m_uid);
    wire["time"] = time;
    return wire;
}

void ChatViewController::commitSend(const std::shared_ptr<MessageItem>& item, const std::optional<json>& wire)
{
    auto& app = Zun_Application::sharedApplication();
    // A message that could not be made into a wire message is kept as failed, so that
    // the user sees it and can send it again.
    if (!wire)
        item->status = 2;
    bool first = m_messageList.empty();
    app.insertMessageItem(item);
    if (first)
        app.insertMessageObject(
            std::make_shared<MessageObject>(chatUidKey(m_uid), m_nickname.value_or(""), m_userface.value_or("")));
    m_messageList.push_back(item);
    updateTable();
    if (wire)
        SocketIOManager::sharedManager().sendMessage(*wire);
}

bool ChatViewController::sendMessage(const std::string& text)
{
    auto time = DateTools::getCurrentDateTimeStampString();
    auto words = chatTrimmed(text);
    auto wire = wireMessage(time);
    wire["message"] = words;
    // The partner's client could not take it either, so it is not kept as a message that
    // failed and could be sent again.
    if (!SocketIOManager::canCarry(wire)) {
        CustomTools::showTipViewWithText(kTextTooLong);
        return false;
    }
    auto item = std::make_shared<MessageItem>();
    item->uid = m_uid;
    item->message = words;
    item->type = 0;
    item->time = time;
    item->messagefrom = 1;
    item->status = 1;
    sendInLine([this, item, wire = std::move(wire)] { commitSend(item, wire); });
    return true;
}

void ChatViewController::sendImage(const std::shared_ptr<const kit::Image>& image)
{
    if (!image)
        return;
    auto& app = Zun_Application::sharedApplication();
    auto time = DateTools::getCurrentDateTimeStampString();
    auto size = image->size();
    auto item = std::make_shared<MessageItem>();
    item->uid = m_uid;
    item->type = 1;
    item->time = time;
    item->messagefrom = 1;
    item->width = std::int32_t(size.width);
    item->height = std::int32_t(size.height);
    item->status = 1;
    // The local copy is named by the user id, which is digits only; a copy that cannot
    // be written leaves the message without a path rather than with a missing file.
    auto name = ChatWireMessage::sentPictureName(app.userid().value_or(""), time);
    if (CustomTools::saveImage(image, name))
        item->path = name;
    std::optional<json> wire;
    if (auto jpeg = image->jpegData(1.0)) {
        wire = wireMessage(time);
        std::string_view bytes(reinterpret_cast<const char*>(jpeg->data()), jpeg->size());
        (*wire)["buffer"] = kit::Digest::base64Encode(bytes);
        (*wire)["type"] = "image";
        (*wire)["ext"] = ".png";
        (*wire)["width"] = item->width;
        (*wire)["height"] = item->height;
        (*wire)["size"] = jpeg->size();
    }
    sendInLine([this, item, wire = std::move(wire)] { commitSend(item, wire); });
}

void ChatViewController::sendAudioWithPath(const std::filesystem::path& path, std::int32_t duration)
{
    auto& app = Zun_Application::sharedApplication();
    auto time = DateTools::getCurrentDateTimeStampString();
    // A voice goes out and is kept only as a whole: a message whose file is missing could
    // neither be played nor sent again, so the user is told instead.
    std::error_code sizeError;
    auto recorded = std::filesystem::file_size(path, sizeError);
    if (sizeError) {
        kit::log("voice: the recording of ", duration, " s is missing; nothing is sent or kept");
        CustomTools::showTipViewWithText(kVoiceNotKept);
        return;
    }
    // Moved at once, so that the next recording, written where this one was, cannot
    // overwrite it while it is encoded.
    auto name = ChatWireMessage::sentVoiceName(app.userid().value_or(""), time);
    auto stored = AudioManager::saveAudiofromPath(path, name);
    if (!stored) {
        kit::log("voice: the recording of ", duration, " s could not be kept in the voice store; nothing is sent");
        CustomTools::showTipViewWithText(kVoiceNotKept);
        return;
    }
    encodeVoiceInLine(*stored, wireMessage(time), duration,
        [this, stored = *stored, name, time, duration, recorded](std::optional<json> wire) {
            if (!wire) {
                kit::removeQuietly(stored);
                kit::log("voice: the recording of ", duration, " s (", recorded,
                    " bytes) could not be encoded; nothing is sent or kept");
                CustomTools::showTipViewWithText(kVoiceNotKept);
                return;
            }
            auto item = std::make_shared<MessageItem>();
            item->uid = m_uid;
            item->type = 2;
            item->time = time;
            item->duration = duration;
            item->messagefrom = 1;
            item->status = 1;
            item->path = name;
            commitSend(item, wire);
        });
}

void ChatViewController::sendInLine(std::function<void()> send)
{
    if (m_pendingSends.empty()) {
        send();
        return;
    }
    m_pendingSends.push_back(std::make_shared<PendingSend>(std::move(send)));
}

void ChatViewController::encodeVoiceInLine(
    const std::filesystem::path& wav, json wire, std::int32_t duration, std::function<void(std::optional<json>)> end)
{
    auto place = std::make_shared<PendingSend>();
    m_pendingSends.push_back(place);
    auto encoder = voiceEncoderInUse() ? voiceEncoderInUse() : VoiceEncoder(&AudioManager::amrDataForWavPath);
    // A quit meanwhile waits for the voice to be kept and sent, as long as it waits for the
    // sign-in's messages.
    auto task = kit::Application::sharedApplication().beginBackgroundTaskWithName("a voice's encoding", nullptr);
    // Everything the task holds is moved on to the main thread, so that the last reference
    // to the screen, its messages and the line is never dropped on the queue's thread.
    voiceEncodeQueue().async([keep = self<ChatViewController>(), place = std::move(place), wav, wire = std::move(wire),
                                 duration, encoder = std::move(encoder), end = std::move(end), task]() mutable {
        std::optional<json> made;
        if (auto amr = encoder(wav)) {
            wire["buffer"] = kit::Digest::base64Encode(*amr);
            wire["type"] = "audio";
            wire["ext"] = ".amr";
            wire["duration"] = duration;
            wire["size"] = amr->size();
            made = std::move(wire);
        }
        kit::MainQueue::async([keep = std::move(keep), place = std::move(place), made = std::move(made),
                                  end = std::move(end), task]() mutable {
            *place = [made = std::move(made), end = std::move(end)] { end(made); };
            keep->runReadySends();
            kit::Application::sharedApplication().endBackgroundTask(task);
        });
    });
}

void ChatViewController::runReadySends()
{
    while (!m_pendingSends.empty() && *m_pendingSends.front()) {
        auto send = std::move(*m_pendingSends.front());
        m_pendingSends.pop_front();
        send();
    }
}

void ChatViewController::resendButtonAction(kit::Control& sender)
{
    m_resendIndex = sender.tag();
    auto sheet = kit::ActionSheet::create(kResendTitle,
        std::static_pointer_cast<kit::ActionSheetDelegate>(self<ChatViewController>()), kCancelButton, kResendButton);
    sheet->showInView(view());
}

void ChatViewController::clickedButtonAtIndex(kit::ActionSheet& actionSheet, long buttonIndex)
{
    if (buttonIndex == actionSheet.cancelButtonIndex() || buttonIndex != actionSheet.destructiveButtonIndex())
        return;
    if (m_resendIndex < 0 || std::size_t(m_resendIndex) >= m_messageList.size())
        return;
    auto keep = m_messageList[std::size_t(m_resendIndex)];
    // Only what the user sent goes out again; a received message's failed mark sends nothing.
    if (keep->messagefrom == 0)
        return;
    resendMessage(*keep);
}

std::optional<json> ChatViewController::resendWireMessage(const MessageItem& message) const
{
    auto wire = wireMessage(message.time.value_or(""));
    switch (message.type) {
    case 1: {
        if (!message.path)
            return std::nullopt;
        auto file
            = kit::readHomeFile(CustomTools::getImagePathWithName(*message.path), CustomTools::kPictureFileMaxBytes);
        if (!file.isRead())
            return std::nullopt;
        const auto* bytes = &file.bytes;
        wire["buffer"] = kit::Digest::base64Encode(*bytes);
        wire["type"] = "image";
        wire["ext"] = ".png";
        wire["width"] = message.width;
        wire["height"] = message.height;
        wire["size"] = bytes->size();
        return wire;
    }
    case 2:
        return std::nullopt;
    default:
        wire["message"] = message.message.value_or("");
        return wire;
    }
}

void ChatViewController::resendMessage(MessageItem& message)
{
    // The message is the list's own, which the line keeps until its turn; one from
    // elsewhere is resent as a copy.
    auto found = std::ranges::find_if(m_messageList, [&](const auto& shown) { return shown.get() == &message; });
    auto held = found != m_messageList.end() ? *found : std::make_shared<MessageItem>(message);
    if (message.type == 2 && message.path) {
        encodeVoiceInLine(AudioManager::getAudioPathWithName(*message.path), wireMessage(message.time.value_or("")),
            message.duration, [this, held](std::optional<json> wire) { endResend(*held, wire); });
        return;
    }
    sendInLine([this, held, wire = resendWireMessage(message)] { endResend(*held, wire); });
}

void ChatViewController::endResend(MessageItem& message, const std::optional<json>& wire)
{
    // A picture or voice whose file is gone cannot be sent again: it stays failed, and the
    // user is told why the tap sent nothing.
    message.status = wire ? 1 : 2;
    Zun_Application::sharedApplication().updateMessageItemSendStatus(message);
    auto table = baseTableView();
    for (std::size_t row = 0; table && row < m_messageList.size(); ++row)
        if (m_messageList[row].get() == &message)
            table->reloadRowsAtIndexPaths({ { 0, int(row) } }, kit::TableViewRowAnimation::None);
    if (wire) {
        SocketIOManager::sharedManager().sendMessage(*wire);
        return;
    }
    kit::log("chat: the ", message.type == 1 ? "picture" : "voice", " of ", message.time.value_or("?"),
        " cannot be sent again: its file ", message.path ? "is gone" : "was never kept");
    CustomTools::showTipViewWithText(kFileMissing);
}

void ChatViewController::didFinishPickingMediaWithInfo(
    kit::ImagePickerController& picker, const kit::ImagePickerMediaInfo& info)
{
    (void)picker;
    auto image = info.originalImage ? info.originalImage : info.editedImage;
    if (image && image->size().width > 0 && image->size().height > 0) {
        auto screen = kit::Screen::mainScreen().bounds();
        auto size = image->size();
        double scale = std::min(screen.width() / size.width, screen.height() / size.height);
        sendImage(ImageTools::imageByScalingToSize(image, { size.width * scale, size.height * scale }));
    }
    dismissViewControllerAnimated(true);
}

void ChatViewController::imagePickerControllerDidCancel(kit::ImagePickerController& picker)
{
    (void)picker;
    dismissViewControllerAnimated(true);
}

bool ChatViewController::showsConversationWith(const std::optional<std::string>& uid) const
{
    return MessageManager::longLongValue(m_uid) == MessageManager::longLongValue(uid);
}

void ChatViewController::messageInboxDidReceiveMessage(const std::shared_ptr<MessageItem>& message, bool shownHere)
{
    if (shownHere) {
        m_messageList.push_back(message);
        updateTable();
    } else if (auto button = returnBtn()) {
        updateReturnButtonTitle(button->tag() + 1);
    }
}

void ChatViewController::messageInboxDidUpdateDelivery(const MessageItem& message)
{
    if (!showsConversationWith(message.uid))
        return;
    // The shown message may be older than the cached ten, which the store's update does
    // not reach; the newest sent message of that time takes the state.
    auto time = MessageManager::longLongValue(message.time);
    for (auto it = m_messageList.rbegin(); it != m_messageList.rend(); ++it) {
        if ((*it)->messagefrom != 0 && MessageManager::longLongValue((*it)->time) == time) {
            (*it)->status = message.status;
            break;
        }
    }
    updateTable();
}

void ChatViewController::messageInboxDidUpdateFile(const MessageItem& message)
{
    if (!showsConversationWith(message.uid))
        return;
    // The shown message is the stored one itself, or a copy read from the store before its
    // file came, which takes the file's state here.
    for (auto const& shown : m_messageList)
        if (ChatWireMessage::takeFileState(*shown, message))
            break;
    // A kept picture gets its measured size, so its row grows from the smallest height; the
    // last row is shown again so that it does not end under the input bar.
    updateTable();
}

}

/*
 * Drives the conversation list's table from the application's shared state. m_partners holds the
 * sorted message list, and m_tag is 1 while system notices exist; that extra row shifts every
 * conversation row down, so row r shows partner r - m_tag. updateMessageList sorts, reloads and
 * recounts unread messages on each appearance and each arriving message, while a
 * "ReceivedRemoteNoti" post only recomputes m_tag and reloads. A tap pushes the notice list or a
 * chat screen seeded from the message dictionary. A delete removes either all notices or one
 * conversation with its picture and voice files, then updates the table in step with the new row
 * count.
 */
#include "Controller/SNS/MessageViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Common/AudioManager.h"
#include "Common/CustomTools.h"
#include "Common/SocketManager/ChatWireMessage.h"
#include "Common/Zun_Application.h"
#include "Controller/SNS/ChatViewController.h"
#include "Controller/SNS/SystemNotiViewController.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "View/Cell/MessageCell.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace zun {

namespace {

namespace fs = std::filesystem;

// Maps an absent uid to an empty string, so dictionary lookups and file-name checks take a plain
// std::string key.
std::string messageUidKey(const std::optional<std::string>& uid)
{
    return uid.value_or("");
}

// Reads one text field of a notice and gives an empty string when the field is absent, so the
// system row can test and join texts without optional checks.
std::string noticeText(const SystemNoticeItem& notice, const char* key)
{
    return ChatWireMessage::textOf(notice, key).value_or("");
}

// Whether a stored file name names a file of this conversation: a bare name (an empty
// one would name the folder itself), made by the channel from the sender's id and time.
bool belongsToConversation(const std::string& name, const std::string& senderId)
{
    // Dot entries and any name with a slash are refused, so a stored name can neither climb out of
    // its folder nor reach into another one.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || senderId.empty())
        return false;
    // With sender "42", "42_abc.jpg" passes but "421_abc.jpg" does not, because the underscore
    // marks the end of the id.
    return name.starts_with(senderId + "_");
}

// Removes the file only when it is one: never a folder, never a link's target.
void removeFileOnly(const fs::path& path)
{
    // Errors land in ec instead of throwing; a failed status reads as not a regular file, so
    // nothing is removed.
    std::error_code ec;
    // symlink_status inspects the link itself, so a link reports as a symlink rather than a
    // regular file and is left in place.
    if (fs::is_regular_file(fs::symlink_status(path, ec)))
        fs::remove(path, ec);
}

}

std::shared_ptr<MessageViewController> MessageViewController::create()
{
    auto screen = kit::ViewController::make<MessageViewController>();
    // The observer is registered right after the screen is made, so each notice post recomputes
    // the system row and reloads the table; the destructor removes it.
    kit::NotificationCenter::defaultCenter().addObserver<MessageViewController>(screen, "ReceivedRemoteNoti",
        [](MessageViewController& list, const kit::Notification&) { list.updateTable(); });
    return screen;
}

MessageViewController::~MessageViewController()
{
    // The observer goes first, so no post reaches a screen that is being torn down.
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    // System notices do not hold the red dot; unread conversations do.
    auto& app = Zun_Application::sharedApplication();
    // The dot is recomputed only when it was on: it is cleared, then set again if any non-null
    // conversation still has unread messages. A dot that was off stays off.
    if (app.receiveRemoteNot()) {
        app.setReceiveRemoteNot(false);
        if (std::ranges::any_of(app.messageList(), [](auto const& p) { return p && p->unReadMsgCount != 0; }))
            app.setReceiveRemoteNot(true);
    }
}

void MessageViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle(kTitle);
    addNavBarReturnButton();
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    // m_tag counts the system row. It is added to the row count and subtracted from each row
    // index.
    m_tag = Zun_Application::sharedApplication().systemMsgList().empty() ? 0 : 1;
}

void MessageViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Each appearance re-sorts, reloads and recounts, so changes made while another screen was on
    // top show up on return.
    updateMessageList();
}

void MessageViewController::returnAction()
{
    // A swipe's pending delete button is closed before the screen is popped.
    if (auto table = baseTableView())
        table->hideDeleteConfirmation();
    BaseViewController::returnAction();
}

void MessageViewController::sortMessageList()
{
    // The shared list itself is reordered; the rows show it as it stands after the sort.
    auto& app = Zun_Application::sharedApplication();
    app.sortMessageListByTime();
    // m_partners becomes its own vector of the same shared objects, so the rows keep this order
    // until the next sort.
    m_partners = app.messageList();
}

void MessageViewController::updateMessageList()
{
    sortMessageList();
    if (auto table = baseTableView())
        table->reloadData();
    // The unread total is rebuilt from zero each time; counts 2, 0 and 3 give 5.
    m_unReadMsgNum = 0;
    for (auto const& partner : m_partners)
        m_unReadMsgNum += partner->unReadMsgCount;
}

void MessageViewController::updateTable()
{
    // Only the system row follows a notice post; the conversation rows and the unread total wait
    // for updateMessageList.
    m_tag = Zun_Application::sharedApplication().systemMsgList().empty() ? 0 : 1;
    if (auto table = baseTableView())
        table->reloadData();
}

void MessageViewController::messageInboxDidReceiveMessage(const std::shared_ptr<MessageItem>& message, bool shownHere)
{
    (void)message;
    (void)shownHere;
    // Neither the message nor where it is shown matters: any arrival re-sorts and recounts the
    // whole list.
    updateMessageList();
}

void MessageViewController::didUpdateUserHead(const MessageObject& partner)
{
    (void)partner;
    if (auto table = baseTableView())
        table->reloadData();
}

int MessageViewController::numberOfRowsInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    // Three conversations with notices present give 4 rows, and row 0 is the system row.
    return int(m_partners.size()) + m_tag;
}

std::optional<double> MessageViewController::heightForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    (void)indexPath;
    return kRowHeight;
}

std::shared_ptr<kit::TableViewCell> MessageViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    // Cells are reused under "Cell"; a dequeued cell that is not a MessageCell is replaced by a
    // new one.
    auto cell = std::dynamic_pointer_cast<MessageCell>(tableView.dequeueReusableCellWithIdentifier("Cell"));
    if (!cell)
        cell = MessageCell::create(kit::TableViewCellStyle::Default, "Cell");
    auto& app = Zun_Application::sharedApplication();
    auto& head = *cell->headView();
    // The system row shows the front of the shared notice list. Its head picture is the app icon
    // and takes no taps.
    if (m_tag == 1 && indexPath.row == 0) {
        const auto& notices = app.systemMsgList();
        // If the notices emptied after m_tag was set, the cell is returned unfilled.
        if (notices.empty())
            return cell;
        const auto& notice = notices.front();
        head.setHeadImage(CustomTools::getLocalImageWithName("icon"));
        head.setUserInteractionEnabled(false);
        head.removeNewMessageTag();
        cell->nick()->setText(kSystemRowTitle);
        auto text = noticeText(notice, "text");
        auto nickname = noticeText(notice, "nickname");
        // Without text only the nickname shows; otherwise a space joins the nickname and the text.
        cell->mesg()->setText(text.empty() ? nickname : nickname + " " + text);
        CellAccessoryTools::setAccessoryViewWithText(
            *cell, CustomTools::convertTimeStamp(noticeText(notice, "time")), 12);
        return cell;
    }
    // Indices shift by m_tag, so with notices row 1 shows partner 0. A row past the list returns
    // an unfilled cell.
    std::size_t index = std::size_t(indexPath.row - m_tag);
    if (index >= m_partners.size())
        return cell;
    const auto& partner = *m_partners[index];
    // Taps are turned back on because a reused cell may last have shown the system row, which
    // turned them off.
    head.setUserInteractionEnabled(true);
    cell->updateContentWithMessage(partner);
    // The text is cleared so that a conversation with no stored messages does not keep a reused
    // cell's old text.
    cell->mesg()->setText({});
    std::string time;
    // The last stored message of the conversation fills the cell. When there is none, the time
    // stays empty and the accessory shows empty text.
    auto found = app.messageDict().find(messageUidKey(partner.uid));
    if (found != app.messageDict().end() && !found->second.empty()) {
        const auto& last = *found->second.back();
        cell->updateCellWithItem(last);
        time = CustomTools::convertTimeStamp(last.time.value_or(""));
    }
    CellAccessoryTools::setAccessoryViewWithText(*cell, time, 12);
    return cell;
}

void MessageViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, false);
    auto navigation = navigationController();
    // Without a navigation controller nothing can be pushed, so the tap does nothing beyond
    // deselecting.
    if (!navigation)
        return;
    if (m_tag == 1 && indexPath.row == 0) {
        auto notices = SystemNotiViewController::create();
        notices->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(notices, true);
        return;
    }
    std::size_t index = std::size_t(indexPath.row - m_tag);
    if (index >= m_partners.size())
        return;
    const auto& partner = *m_partners[index];
    // The tapped conversation's unread count leaves the total before the chat gets it: a total of
    // 5 and a count of 2 hand it 3.
    m_unReadMsgNum -= partner.unReadMsgCount;
    auto chat = ChatViewController::create();
    chat->setNickname(partner.nickname);
    chat->setUid(partner.uid);
    chat->setUserface(partner.userface);
    chat->setUnReadMsgNum(m_unReadMsgNum);
    auto const& dict = Zun_Application::sharedApplication().messageDict();
    // A conversation without a dictionary entry opens with no message list set.
    if (auto found = dict.find(messageUidKey(partner.uid)); found != dict.end())
        chat->setMessageList(found->second);
    chat->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(chat, true);
}

void MessageViewController::deleteFilesOfMessages(const MessageObject& partner)
{
    auto& app = Zun_Application::sharedApplication();
    // The sender of each message decides which of these two keys its file name must begin with.
    auto myId = messageUidKey(app.userid());
    auto partnerId = messageUidKey(partner.uid);
    for (const auto& message : app.readAllMessageByUid(partnerId)) {
        // Only types 1 and 2 with a path have files: type 1 lives in the image folder, type 2 in
        // the audio folder. A nonzero messagefrom picks the user's id.
        if ((message->type != 1 && message->type != 2) || !message->path)
            continue;
        // A sent file is named by the user's id, a received one by the partner's.
        const auto& sender = message->messagefrom != 0 ? myId : partnerId;
        // A name that fails the check, such as "../x" or one built from the other party's id, is
        // skipped and its file is kept.
        if (!belongsToConversation(*message->path, sender))
            continue;
        if (message->type == 1)
            removeFileOnly(CustomTools::getImagePathWithName(*message->path));
        else
            removeFileOnly(AudioManager::getAudioPathWithName(*message->path));
    }
}

void MessageViewController::commitEditingStyle(
    kit::TableView& tableView, kit::TableViewCellEditingStyle style, kit::IndexPath indexPath)
{
    if (style != kit::TableViewCellEditingStyle::Delete)
        return;
    auto& app = Zun_Application::sharedApplication();
    // Deleting the system row clears every notice and sets m_tag to 0 before the row counts are
    // compared.
    if (m_tag == 1 && indexPath.row == 0) {
        app.removeAllSystemNotices();
        m_tag = 0;
        // Storing posts "ReceivedRemoteNoti", whose reload already has the row gone.
        app.saveRemoteNotification();
        tableView.beginUpdates();
        // The row is deleted only while the table still counts it. With 4 shown and 3 now the row
        // is deleted; with 3 and 3 the observer's reload already removed it.
        if (tableView.numberOfRowsInSection(0) != numberOfRowsInSection(tableView, 0))
            tableView.deleteRowsAtIndexPaths({ indexPath }, kit::TableViewRowAnimation::Left);
        tableView.endUpdates();
        // A full reload follows because every conversation row's index shifted by one with the new
        // m_tag.
        tableView.reloadData();
        return;
    }
    std::size_t index = std::size_t(indexPath.row - m_tag);
    if (index >= m_partners.size())
        return;
    // The shared pointer is copied, so the partner outlives its erase below and its unread count
    // can still be subtracted.
    auto partner = m_partners[index];
    // Files are removed first, while readAllMessageByUid can still list this conversation's
    // messages.
    deleteFilesOfMessages(*partner);
    app.deleteMessageObject(partner);
    // Erasing from m_partners drops numberOfRowsInSection by one, matching the single row deleted
    // below.
    m_partners.erase(m_partners.begin() + std::ptrdiff_t(index));
    m_unReadMsgNum -= partner->unReadMsgCount;
    tableView.beginUpdates();
    tableView.deleteRowsAtIndexPaths({ indexPath }, kit::TableViewRowAnimation::Left);
    tableView.endUpdates();
}

std::optional<std::string> MessageViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    (void)indexPath;
    return std::string(kDeleteTitle);
}

}

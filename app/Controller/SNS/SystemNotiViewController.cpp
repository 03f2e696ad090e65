/*
 * Shows the application's system notice list as one table section, with row r showing notice r.
 * Every field is read through ChatWireMessage::textOf, so an absent key gives nullopt. The list is
 * never copied: each count, cell and tap reads the shared list afresh, and a "ReceivedRemoteNoti"
 * observer reloads the table. A tap opens the video page when the notice has a vid, otherwise the
 * dynamic when it has a did. A delete removes the notice from the shared list and stores the
 * notices, then deletes the row only if the table still shows it.
 */
#include "Controller/SNS/SystemNotiViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Common/CustomTools.h"
#include "Common/SocketManager/ChatWireMessage.h"
#include "Common/Zun_Application.h"
#include "Controller/Dynamic/DynamicViewController.h"
#include "Controller/Video/GameVideoPlayerViewController.h"
#include "View/Cell/MessageCell.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"

#include <nlohmann/json.hpp>

namespace zun {

namespace {

// Keeps nullopt for a missing field, so callers can tell absent from empty and pass the optional
// on as it is.
std::optional<std::string> noticeValue(const SystemNoticeItem& notice, const char* key)
{
    return ChatWireMessage::textOf(notice, key);
}

}

std::shared_ptr<SystemNotiViewController> SystemNotiViewController::create()
{
    auto screen = kit::ViewController::make<SystemNotiViewController>();
    // The observer keeps the table in step whenever notices are stored, including by this screen's
    // own delete.
    kit::NotificationCenter::defaultCenter().addObserver<SystemNotiViewController>(screen, "ReceivedRemoteNoti",
        [](SystemNotiViewController& list, const kit::Notification&) { list.updateTable(); });
    return screen;
}

void SystemNotiViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle(kTitle);
    addNavBarReturnButton();
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
}

void SystemNotiViewController::returnAction()
{
    // A swipe's pending delete button is closed before the screen is popped.
    if (auto table = baseTableView())
        table->hideDeleteConfirmation();
    BaseViewController::returnAction();
}

void SystemNotiViewController::updateTable()
{
    if (auto table = baseTableView())
        table->reloadData();
}

int SystemNotiViewController::numberOfRowsInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    // The count is read straight from the shared list, so it drops as soon as a notice is removed,
    // before any reload.
    return int(Zun_Application::sharedApplication().systemMsgList().size());
}

std::optional<double> SystemNotiViewController::heightForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    (void)indexPath;
    return 75.0;
}

std::shared_ptr<kit::TableViewCell> SystemNotiViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<MessageCell>(tableView.dequeueReusableCellWithIdentifier("Cell"));
    if (!cell)
        cell = MessageCell::create(kit::TableViewCellStyle::Default, "Cell");
    const auto& notices = Zun_Application::sharedApplication().systemMsgList();
    // A row outside the current list returns the cell unfilled, so a stale index never reads past
    // the end.
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= notices.size())
        return cell;
    const auto& notice = notices[std::size_t(indexPath.row)];
    auto& head = *cell->headView();
    auto face = noticeValue(notice, "userface");
    // The picture address is the "mediaBaseURL" setting with the notice's userface appended; a
    // notice without a userface passes nullopt.
    head.setHeadImageWithUrl(face ? std::optional(kit::Settings::string("mediaBaseURL") + *face) : std::nullopt);
    // The uid and nickname are passed as optionals and may be nullopt.
    head.setUid(noticeValue(notice, "uid"));
    head.setNickname(noticeValue(notice, "nickname"));
    cell->nick()->setText(noticeValue(notice, "nickname").value_or(""));
    cell->mesg()->setText(noticeValue(notice, "text").value_or(""));
    CellAccessoryTools::setAccessoryViewWithText(
        *cell, CustomTools::convertTimeStamp(noticeValue(notice, "time").value_or("")), 12);
    return cell;
}

void SystemNotiViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, false);
    const auto& notices = Zun_Application::sharedApplication().systemMsgList();
    auto navigation = navigationController();
    if (!navigation || indexPath.row < 0 || std::size_t(indexPath.row) >= notices.size())
        return;
    const auto& notice = notices[std::size_t(indexPath.row)];
    // A vid wins when a notice has both a vid and a did; a notice with neither does nothing on
    // tap.
    if (auto vid = noticeValue(notice, "vid")) {
        auto page = GameVideoPlayerViewController::create();
        page->setVid(vid);
        page->setVideoTitle(noticeValue(notice, "title"));
        page->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(page, true);
    } else if (auto did = noticeValue(notice, "did")) {
        auto dynamic = DynamicViewController::create();
        dynamic->setDid(did);
        dynamic->setDynType(2);
        dynamic->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(dynamic, true);
    }
}

void SystemNotiViewController::commitEditingStyle(
    kit::TableView& tableView, kit::TableViewCellEditingStyle style, kit::IndexPath indexPath)
{
    // Negative rows stop here, before the cast to size_t would turn -1 into a huge index.
    if (style != kit::TableViewCellEditingStyle::Delete || indexPath.row < 0)
        return;
    auto& app = Zun_Application::sharedApplication();
    // The row number is used as the list index because rows mirror the shared list one to one.
    app.removeSystemNoticeAtIndex(std::size_t(indexPath.row));
    // Storing posts "ReceivedRemoteNoti", whose reload here already has the row gone; the
    // conversation list underneath updates its system row.
    app.saveRemoteNotification();
    tableView.beginUpdates();
    // Deleting only while the table's count still differs keeps the update consistent whether or
    // not the observer's reload already ran: 5 shown and 4 stored deletes the row, 4 and 4 does
    // nothing.
    if (tableView.numberOfRowsInSection(0) != numberOfRowsInSection(tableView, 0))
        tableView.deleteRowsAtIndexPaths({ indexPath }, kit::TableViewRowAnimation::Left);
    tableView.endUpdates();
}

std::optional<std::string> SystemNotiViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    (void)indexPath;
    return std::string("删除");
}

}

/*
 * Shows a paged list of the follows (m_type 1) or fans (m_type 2) of user m_uid, each row with a
 * button to follow or to unfollow. startRequest fetches pages, and each answer goes to pagedTable,
 * which decides when keepPage runs. keepPage replaces or extends m_followsOrfansObj, which every
 * table callback reads. Once a short, accepted page shows that the list is complete, keepPage
 * writes the total into the signed-in user's profile. Follow buttons carry their row as a tag, and
 * the entry's rela changes once followUid calls back.
 */
#include "Controller/User/MyFollowsOrFansViewController.h"

#include "Common/RequestTool/Endpoints.h"
#include "Common/SQLManager/MessageManager.h"
#include "Common/Zun_Application.h"
#include "Controller/User/OthersInfoViewController.h"
#include "Model/User/FriendsObject.h"
#include "Model/User/UserBody.h"
#include "View/Cell/PeopleListCell.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Control.h"
#include "kit/ui/NavigationController.h"

namespace zun {

namespace {

// A user's page writes a follow made there into the list entry it was opened with. The
// page's own feature adds that setter; until then it opens with the id and nickname.
template<typename Page> void handEntry(Page& page, const std::shared_ptr<FriendsItem>& entry)
{
    // An if constexpr with a requires-expression: when the page type has no setFriendsItem taking
    // the entry, the branch is discarded at compile time instead of failing to build.
    if constexpr (requires { page.setFriendsItem(entry); })
        page.setFriendsItem(entry);
}

}

std::shared_ptr<MyFollowsOrFansViewController> MyFollowsOrFansViewController::create()
{
    return kit::ViewController::make<MyFollowsOrFansViewController>();
}

void MyFollowsOrFansViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle(m_type == 2 ? "我的粉丝" : "我的关注");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    addPullRefreshTableHeadView();
    // Fetches the first page as soon as the table and the pull-to-refresh header exist.
    reloadData();
}

void MyFollowsOrFansViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // The own fans list on show: the new fans it holds are seen, so the tab's badge goes.
    if (m_type == 2 && !m_announcedFansSeen) {
        const auto& own = Zun_Application::sharedApplication().userid();
        if (own && MessageManager::longLongValue(m_uid) == MessageManager::longLongValue(own)) {
            m_announcedFansSeen = true;
            kit::NotificationCenter::defaultCenter().post("removeNewFansTag", nullptr);
        }
    }
    // Before the first answer there is no list, so there is nothing to redraw.
    if (m_followsOrfansObj)
        if (auto table = baseTableView())
            table->reloadData();
}

void MyFollowsOrFansViewController::reloadData()
{
    // Asks pagedTable for the first page, which starts a new pull.
    startRequest(pagedTable()->firstPage());
}

void MyFollowsOrFansViewController::loadmoreData()
{
    startRequest(pagedTable()->nextPage());
}

void MyFollowsOrFansViewController::startRequest(PagedTable::Page page)
{
    auto url = Endpoints::url(Endpoints::kFollowsOrFans,
        { { "uid", m_uid }, { "type", std::to_string(m_type) }, { "page", std::to_string(page.number) },
            { "limit", std::to_string(kPageSize) } });
    // A weak reference, so that a pending request does not keep the screen alive; an answer that
    // arrives after the screen is gone is dropped.
    std::weak_ptr<MyFollowsOrFansViewController> weak = self<MyFollowsOrFansViewController>();
    request<FriendsObject>(url, std::nullopt, [weak, page](kit::Result<std::shared_ptr<FriendsObject>> answer) {
        if (auto strong = weak.lock())
            strong->didLoad(page, answer);
    });
}

void MyFollowsOrFansViewController::didLoad(
    PagedTable::Page page, const kit::Result<std::shared_ptr<FriendsObject>>& answer)
{
    // A failed request gives a null model and a count of 0.
    std::shared_ptr<FriendsObject> model = answer ? *answer : nullptr;
    std::size_t count = model && model->body ? model->body->size() : 0;
    // An answer for a page asked before the latest pull is late and changes nothing; the
    // others are kept in page order.
    std::weak_ptr<MyFollowsOrFansViewController> weak = self<MyFollowsOrFansViewController>();
    pagedTable()->didLoadPage(page, count, [weak, page, model, count] {
        if (auto screen = weak.lock())
            screen->keepPage(page, model, count);
    });
}

void MyFollowsOrFansViewController::keepPage(
    PagedTable::Page page, const std::shared_ptr<FriendsObject>& model, std::size_t count)
{
    // Only an answer with code 1 counts as accepted.
    bool succeeded = model && model->code == 1;
    if (page.number == 1) {
        // A refused first page empties the list; a request that failed keeps what shows.
        if (model)
            m_followsOrfansObj = model;
    } else if (succeeded && m_followsOrfansObj) {
        // A later page is added through PageSequence::keep with its number, and only when a list
        // already exists and the page was accepted; a refused later page leaves the list as it is.
        PageSequence::keep(m_followsOrfansObj, model, page.number);
    }
    if (succeeded)
        if (auto table = baseTableView())
            table->reloadData();
    // A full page may have more after it, and a refused page says nothing about the total, so both
    // stop here. With a page size of N, a page of N entries leaves the profile untouched, while an
    // accepted page of fewer entries goes on to write the count.
    if (count == static_cast<std::size_t>(kPageSize) || !succeeded)
        return;
    // The whole list is in: the own profile's count becomes what the list holds.
    auto& app = Zun_Application::sharedApplication();
    const auto& profile = app.userbody();
    if (!profile || MessageManager::longLongValue(m_uid) != MessageManager::longLongValue(app.userid()))
        return;
    // The total is every entry kept across all pages, not the count of the last page.
    auto total = static_cast<std::uint32_t>(entryCount());
    // m_type 1 writes the follows count; any other type writes the fans count.
    if (m_type == 1)
        profile->follows_count = total;
    else
        profile->fans_count = total;
}

std::size_t MyFollowsOrFansViewController::entryCount() const
{
    return m_followsOrfansObj && m_followsOrfansObj->body ? m_followsOrfansObj->body->size() : 0;
}

void MyFollowsOrFansViewController::followAction(kit::Control& sender)
{
    follow(sender.tag(), 1);
}

void MyFollowsOrFansViewController::cancelFollowAction(kit::Control& sender)
{
    follow(sender.tag(), 0);
}

void MyFollowsOrFansViewController::follow(int row, std::int32_t actionType)
{
    // The tag is the row index; a negative or out-of-range row does nothing.
    if (row < 0 || static_cast<std::size_t>(row) >= entryCount())
        return;
    // The entry is held by a shared_ptr, so the callback can still update it after the list is
    // replaced.
    auto entry = m_followsOrfansObj->body->at(static_cast<std::size_t>(row));
    std::weak_ptr<MyFollowsOrFansViewController> weak = self<MyFollowsOrFansViewController>();
    followUid(entry->uid.value_or(""), actionType, [weak, entry, actionType] {
        // rela is set before the screen check, so the entry stays correct even if the screen is
        // gone: 1 after a follow, 0 after an unfollow.
        entry->rela = actionType == 1 ? 1 : 0;
        auto strong = weak.lock();
        if (!strong || !strong->m_followsOrfansObj || !strong->m_followsOrfansObj->body)
            return;
        // The entry may have moved if the list was refreshed meanwhile: redraw its row
        // where it is now, if it is still there.
        const auto& body = *strong->m_followsOrfansObj->body;
        // The match is by pointer, not by uid, so a refreshed list whose entries are new objects
        // finds no match and reloads nothing.
        for (std::size_t i = 0; i < body.size(); ++i)
            if (body[i] == entry)
                if (auto table = strong->baseTableView())
                    table->reloadRowsAtIndexPaths({ { 0, static_cast<int>(i) } }, kit::TableViewRowAnimation::None);
    });
}

int MyFollowsOrFansViewController::numberOfRowsInSection(kit::TableView&, int)
{
    return static_cast<int>(entryCount());
}

std::optional<double> MyFollowsOrFansViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return 75;
}

std::shared_ptr<kit::TableViewCell> MyFollowsOrFansViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<PeopleListCell>(tableView.dequeueReusableCellWithIdentifier("Cell"));
    if (!cell)
        cell = PeopleListCell::create(kit::TableViewCellStyle::Default, "Cell");
    // entryCount gave this row count, so a list with a body exists for any row asked for here.
    const auto& entry = m_followsOrfansObj->body->at(static_cast<std::size_t>(indexPath.row));
    cell->updateCellInfoWithItem(entry);
    auto me = self<MyFollowsOrFansViewController>();
    // isFollowedRela chooses between the unfollow button and the follow button, each with its own
    // action and the row as tag.
    if (PeopleListCell::isFollowedRela(entry->rela))
        cell->setFollowButton(true, me, &MyFollowsOrFansViewController::cancelFollowAction, indexPath.row);
    else
        cell->setFollowButton(false, me, &MyFollowsOrFansViewController::followAction, indexPath.row);
    return cell;
}

void MyFollowsOrFansViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, false);
    // A row outside the list is ignored after clearing the highlight.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= entryCount())
        return;
    auto navigation = navigationController();
    if (!navigation)
        return;
    const auto& entry = m_followsOrfansObj->body->at(static_cast<std::size_t>(indexPath.row));
    auto page = OthersInfoViewController::create();
    // The entry is handed over before the id and the nickname are set.
    handEntry(*page, entry);
    page->setUid(entry->uid.value_or(""));
    page->setNickname(entry->nickname.value_or(""));
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
}

}

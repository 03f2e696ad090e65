/*
 * Shows search results for m_keywords as either game videos or users, chosen by m_searchType. Each
 * kind has its own request method and its own merged list, m_videoObj or m_friendsObj.
 * startRequest routes both refresh and load more to the one in use, and the row count, height,
 * cell and tap handlers branch on the same type. User rows carry a follow or unfollow button whose
 * tag is the row. setFollow sends that change through followUid and writes the new relation into
 * the row's record.
 */
#include "Controller/Game/SearchResultViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/Zun_Application.h"
#include "Controller/User/OthersInfoViewController.h"
#include "Model/User/FriendsObject.h"
#include "Model/Video/VideoObject.h"
#include "View/Cell/GameVideoView.h"
#include "View/Cell/PeopleListCell.h"
#include "View/Cell/VideoListCell.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"

namespace zun {

namespace {

constexpr const char* kResultUserCell = "Cell1";
constexpr const char* kResultVideoCell = "Cell2";
constexpr double kResultVideoRowHeight = 105;
constexpr double kResultUserRowHeight = 75;

// Counts the items in a merged list, giving zero when the list or its body is missing. Each row
// index below is checked against this count before the body is read.
template<class List> std::size_t listCount(const std::shared_ptr<List>& list)
{
    return list && list->body ? list->body->size() : 0;
}

}

std::shared_ptr<SearchResultViewController> SearchResultViewController::create()
{
    return kit::ViewController::make<SearchResultViewController>();
}

void SearchResultViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle(m_keywords);
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    addPullRefreshTableHeadView();
    reloadData();
}

void SearchResultViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // A follow changed on a user's page shows on return.
    if ((m_videoObj || m_friendsObj) && baseTableView())
        baseTableView()->reloadData();
}

std::int32_t SearchResultViewController::currentPage() const
{
    return pagedTable() ? pagedTable()->currentPage().number : 0;
}

void SearchResultViewController::reloadData()
{
    startRequest(pagedTable()->firstPage());
}

void SearchResultViewController::loadmoreData()
{
    startRequest(pagedTable()->nextPage());
}

void SearchResultViewController::startRequest(PagedTable::Page page)
{
    // Any type other than kGameVideos searches users.
    if (m_searchType == kGameVideos)
        searchGameVideo(page);
    else
        searchUser(page);
}

void SearchResultViewController::searchGameVideo(PagedTable::Page page)
{
    const auto uid = Zun_Application::sharedApplication().userid().value_or("");
    // Besides the words, uid, page and limit, the video search sends a fixed type of "1".
    auto url = Endpoints::url(Endpoints::kSearchVideos,
        { { "keyword", m_keywords }, { "uid", uid }, { "type", "1" }, { "page", std::to_string(page.number) },
            { "limit", std::to_string(kPageSize) } });
    std::weak_ptr<SearchResultViewController> weak = self<SearchResultViewController>();
    request<VideoObject>(url, std::nullopt, [weak, page](kit::Result<std::shared_ptr<VideoObject>> answer) {
        auto strong = weak.lock();
        std::shared_ptr<VideoObject> videos = answer ? *answer : nullptr;
        if (!strong)
            return;
        strong->pagedTable()->didLoadPage(page, listCount(videos), [weak, page, videos] {
            auto screen = weak.lock();
            if (!screen)
                return;
            // Only a code-1 answer is merged, but the reload below runs even when nothing was
            // kept.
            if (videos && videos->code == 1)
                PageSequence::keep(screen->m_videoObj, videos, page.number);
            screen->baseTableView()->reloadData();
        });
    });
}

void SearchResultViewController::searchUser(PagedTable::Page page)
{
    const auto uid = Zun_Application::sharedApplication().userid().value_or("");
    auto url = Endpoints::url(Endpoints::kSearchUser,
        { { "keyword", m_keywords }, { "uid", uid }, { "page", std::to_string(page.number) },
            { "limit", std::to_string(kPageSize) } });
    std::weak_ptr<SearchResultViewController> weak = self<SearchResultViewController>();
    request<FriendsObject>(url, std::nullopt, [weak, page](kit::Result<std::shared_ptr<FriendsObject>> answer) {
        auto strong = weak.lock();
        std::shared_ptr<FriendsObject> users = answer ? *answer : nullptr;
        if (!strong)
            return;
        strong->pagedTable()->didLoadPage(page, listCount(users), [weak, page, users] {
            auto screen = weak.lock();
            if (!screen)
                return;
            // A later page adds whatever list it carries, even when its code is not 1.
            if (users && (users->code == 1 || page.number > 1))
                PageSequence::keep(screen->m_friendsObj, users, page.number);
            screen->baseTableView()->reloadData();
        });
    });
}

int SearchResultViewController::numberOfRowsInSection(kit::TableView&, int)
{
    // Counts from whichever list matches the search type; cells are drawn only from that list.
    return static_cast<int>(m_searchType == kGameVideos ? listCount(m_videoObj) : listCount(m_friendsObj));
}

std::optional<double> SearchResultViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return m_searchType == kGameVideos ? kResultVideoRowHeight : kResultUserRowHeight;
}

std::shared_ptr<kit::TableViewCell> SearchResultViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto row = static_cast<std::size_t>(indexPath.row);
    if (m_searchType == kGameVideos) {
        auto cell
            = std::dynamic_pointer_cast<VideoListCell>(tableView.dequeueReusableCellWithIdentifier(kResultVideoCell));
        if (!cell) {
            cell = VideoListCell::create(kit::TableViewCellStyle::Default, kResultVideoCell);
            cell->setBackgroundColor(kit::Color::whiteColor());
        }
        // A row past the list leaves the dequeued cell as it was.
        if (row < listCount(m_videoObj))
            cell->updateCellInfoWithItem((*m_videoObj->body)[row]);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<PeopleListCell>(tableView.dequeueReusableCellWithIdentifier(kResultUserCell));
    if (!cell)
        cell = PeopleListCell::create(kit::TableViewCellStyle::Default, kResultUserCell);
    // A row past the list gets no data and no follow button.
    if (row >= listCount(m_friendsObj))
        return cell;
    const auto& item = (*m_friendsObj->body)[row];
    cell->updateCellInfoWithItem(item);
    auto me = self<SearchResultViewController>();
    // A followed user shows the followed image wired to cancelFollowAction. Anyone else, a null
    // item included, shows the unfollow image wired to followAction. Either button's tag is the
    // row.
    if (item && PeopleListCell::isFollowedRela(item->rela))
        CellAccessoryTools::setAccessoryButtonWithImageName(*cell, "followed", me,
            &SearchResultViewController::cancelFollowAction, indexPath.row, PeopleListCell::kUnfollowTitle,
            PeopleListCell::accentColor());
    else
        CellAccessoryTools::setAccessoryButtonWithImageName(*cell, "unfollow", me,
            &SearchResultViewController::followAction, indexPath.row, PeopleListCell::kFollowTitle,
            kit::Color::white(0.5));
    return cell;
}

void SearchResultViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto row = static_cast<std::size_t>(indexPath.row);
    if (m_searchType == kGameVideos) {
        // The row's thumbnail opens the video page, as a tap on it would.
        auto cell = std::dynamic_pointer_cast<VideoListCell>(tableView.cellForRowAtIndexPath(indexPath));
        // Nothing happens when no cell or no video view is found for the row.
        if (cell && cell->gameVideo())
            cell->gameVideo()->touchesEnded({}, nullptr);
        return;
    }
    // A row past the list, or a null record, opens nothing.
    if (row >= listCount(m_friendsObj) || !(*m_friendsObj->body)[row])
        return;
    const auto& item = (*m_friendsObj->body)[row];
    auto page = OthersInfoViewController::create();
    // The page writes a follow or unfollow into the row's record, which shows on return.
    page->setFriendsItem(item);
    page->setUid(item->uid.value_or(""));
    page->setNickname(item->nickname.value_or(""));
    page->setHidesBottomBarWhenPushed(true);
    if (auto navigation = navigationController())
        navigation->pushViewController(page, true);
}

void SearchResultViewController::followAction(kit::Control& sender)
{
    // Action type 1 follows and 0 cancels; the sender's tag is the row.
    setFollow(sender.tag(), 1);
}

void SearchResultViewController::cancelFollowAction(kit::Control& sender)
{
    setFollow(sender.tag(), 0);
}

void SearchResultViewController::setFollow(int row, std::int32_t actionType)
{
    // The tag is checked against the current list, which may have changed since the cell was
    // drawn.
    if (row < 0 || static_cast<std::size_t>(row) >= listCount(m_friendsObj))
        return;
    auto item = (*m_friendsObj->body)[static_cast<std::size_t>(row)];
    if (!item)
        return;
    std::weak_ptr<SearchResultViewController> weak = self<SearchResultViewController>();
    // The closure keeps the record itself, so the relation is written even if the screen has gone.
    // The reload uses the row number taken at the tap.
    followUid(item->uid.value_or(""), actionType, [weak, item, row, actionType] {
        // rela becomes 1 after a follow and 0 after a cancel; this is the value the cell's
        // isFollowedRela check reads when the row is drawn again.
        item->rela = actionType == 1 ? 1 : 0;
        if (auto strong = weak.lock())
            strong->baseTableView()->reloadRowsAtIndexPaths({ { 0, row } }, kit::TableViewRowAnimation::None);
    });
}

}

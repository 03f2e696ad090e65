/*
 * Runs the friend-finding screen. A two-item strip sets m_sourceType, 0 for server recommendations
 * and 1 for address-book matches, and every table callback branches on it to read the matching
 * list. Recommendations are fetched page by page through m_recommendPages. The address book is
 * read, joined into one comma-separated number string and sent in a single request, whose late
 * answers m_addressGeneration filters out. Row buttons carry their row in the control's tag, and
 * each handler looks the item up again by that row. Starting to edit the search bar slides a
 * UserSearchView over the table, and each search pushes a results screen.
 */
#include "Controller/Discover/SeekFriendsViewController.h"
#include "Controller/Game/SearchResultViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/ScreenMetrics.h"
#include "Common/Zun_Application.h"
#include "Controller/User/OthersInfoViewController.h"
#include "Model/User/AddressFriendsObject.h"
#include "Model/User/FriendsObject.h"
#include "Model/User/UserBody.h"
#include "View/Cell/PeopleListCell.h"
#include "View/CustomView/TabSegmentControl.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/services/AddressBook.h"
#include "kit/ui/AddressBookAccess.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"

#include <algorithm>

namespace zun {

namespace {

// Separate reuse identifiers keep recommendation rows (PeopleListCell) and address rows (plain
// cells) from being handed each other's cells.
constexpr const char* kPeopleCell = "PeopleCell";
constexpr const char* kAddressCell = "AddressCell";
// Height of the segment strip. viewDidLoad moves the table down by it and shrinks the table by the
// same amount.
constexpr double kSeekStripHeight = 43;
constexpr double kSearchAnimation = 0.25;

// One maker is kept in a function-local static and shared by every instance of the screen. While
// it is empty, beginSearchWithText builds the default users search results screen.
SeekFriendsViewController::SearchResultsMaker& searchResultsMaker()
{
    static SeekFriendsViewController::SearchResultsMaker maker;
    return maker;
}

}

// Replaces the maker for all screens, including open ones; an empty function restores the default.
void SeekFriendsViewController::setSearchResultsMaker(SearchResultsMaker maker)
{
    searchResultsMaker() = std::move(maker);
}

std::shared_ptr<SeekFriendsViewController> SeekFriendsViewController::create()
{
    return kit::ViewController::make<SeekFriendsViewController>();
}

void SeekFriendsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("查找好友");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    // The strip selects its first list at once, which asks for it before the table
    // exists; the answer then fills the table.
    m_segment = addSegmentSelectedControlWithItems(
        { "系统推荐", "通讯录" }, &SeekFriendsViewController::selectedSegmentAction);
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    auto table = baseTableView();
    kit::Rect frame = table->frame();
    // The table starts below the strip. For example, a frame at y 64 with height 600 becomes y 107
    // with height 557.
    table->setFrame({ frame.x(), frame.y() + kSeekStripHeight, frame.width(), frame.height() - kSeekStripHeight });
    // Must run after addTableView, because initSearch puts its header on baseTableView().
    initSearch();
}

void SeekFriendsViewController::initSearch()
{
    const double width = screenBounds().width();
    // The header is 44 tall in normal mode. addSearchHistroyView grows it to 64 and
    // removeSearchHistoryView returns it to 44.
    m_tableHeadView = kit::View::create({ 0, 0, width, 44 });
    m_tableHeadView->setBackgroundColor(kit::Color::rgb255(181, 181, 187));
    m_searchBar = kit::SearchBar::create({ 0, 0, width, kit::SearchBar::kHeight });
    m_searchBar->setPlaceholder("Search");
    m_searchBar->setDelegate(self<SeekFriendsViewController>());
    m_tableHeadView->addSubview(m_searchBar);
    baseTableView()->setTableHeaderView(m_tableHeadView);
}

// The cancel button may not exist until it is shown, so its title is set only when it is there;
// searchBarShouldBeginEditing calls this right after showing it.
void SeekFriendsViewController::updateSearchBarCancelButtonTitle()
{
    if (auto cancel = m_searchBar->cancelButton())
        cancel->setTitle("取消");
}

// Entering the bar always opens search mode, and returning true lets editing go on.
bool SeekFriendsViewController::searchBarShouldBeginEditing(kit::SearchBar& searchBar)
{
    searchBar.setShowsCancelButton(true, false);
    updateSearchBarCancelButtonTitle();
    addSearchHistroyView();
    return true;
}

// The search view is made only when none is kept, and it stays in m_searchView until
// removeSearchHistoryView's animation ends. It starts just below the screen, so the animation
// slides it up to y 64.
void SeekFriendsViewController::addSearchHistroyView()
{
    const kit::Rect screen = screenBounds();
    if (!m_searchView) {
        m_searchView = UserSearchView::create({ 0, screen.height(), screen.width(), screen.height() - 64 });
        m_searchView->setDelegate(self<SeekFriendsViewController>());
        view()->addSubview(m_searchView);
    }
    auto table = baseTableView();
    std::weak_ptr<SeekFriendsViewController> weak = self<SeekFriendsViewController>();
    // The table fills the screen, the header grows to 64 with the bar at y 20, and the header is
    // set again so the table lays out its new height.
    kit::Animation::animateWithDuration(
        kSearchAnimation,
        [this, table, screen] {
            table->setFrame({ 0, 0, screen.width(), screen.height() });
            m_tableHeadView->setFrame({ 0, 0, screen.width(), 64 });
            m_searchBar->setFrame({ 0, 20, screen.width(), kit::SearchBar::kHeight });
            table->setTableHeaderView(m_tableHeadView);
            m_searchView->setFrame({ 0, 64, screen.width(), screen.height() - 64 });
        },
        [weak](bool) {
            // The completion holds the screen weakly and does nothing if the screen is gone;
            // scrolling stays off while the search view covers the table.
            if (auto strong = weak.lock())
                if (auto shown = strong->baseTableView())
                    shown->setScrollEnabled(false);
        });
}

void SeekFriendsViewController::removeSearchHistoryView()
{
    // Without a search view, search mode is not shown and there is nothing to slide away.
    if (!m_searchView)
        return;
    const kit::Rect screen = screenBounds();
    auto table = baseTableView();
    // The view is copied so that the completion removes the view this call animated, even if
    // m_searchView has changed meanwhile.
    auto searchView = m_searchView;
    std::weak_ptr<SeekFriendsViewController> weak = self<SeekFriendsViewController>();
    // Reverses addSearchHistroyView: the header goes back to 44, the bar to its top, and the
    // search view slides below the screen.
    kit::Animation::animateWithDuration(
        kSearchAnimation,
        [this, table, screen, searchView] {
            table->setFrame({ 0, static_cast<double>(origin_Y()) + 87, screen.width(), screen.height() - 107 });
            m_tableHeadView->setFrame({ 0, 0, screen.width(), 44 });
            m_searchBar->setFrame({ 0, 0, screen.width(), kit::SearchBar::kHeight });
            table->setTableHeaderView(m_tableHeadView);
            searchView->setFrame({ 0, screen.height(), screen.width(), screen.height() - 64 });
        },
        [weak, searchView](bool) {
            auto strong = weak.lock();
            // The view is taken off its superview even when the screen itself is gone.
            searchView->removeFromSuperview();
            if (!strong)
                return;
            if (auto shown = strong->baseTableView())
                shown->setScrollEnabled(true);
            // A new search mode that began meanwhile keeps its own view.
            if (strong->m_searchView == searchView)
                strong->m_searchView.reset();
        });
}

void SeekFriendsViewController::textDidChange(kit::SearchBar&, const std::string& searchText)
{
    // Typing only refreshes the search view's rows; no request is sent until a search is made.
    if (m_searchView)
        m_searchView->searchBarTextDidChange(searchText);
}

void SeekFriendsViewController::searchBarSearchButtonClicked(kit::SearchBar& searchBar)
{
    const std::string text = searchBar.text();
    // The text is recorded in the history before the results screen is pushed.
    if (m_searchView)
        m_searchView->searchBarDidSearch(text);
    beginSearchWithText(text);
}

void SeekFriendsViewController::searchBarCancelButtonClicked(kit::SearchBar& searchBar)
{
    searchBar.setShowsCancelButton(false, true);
    searchBar.setPlaceholder("Search");
    searchBar.resignFirstResponder();
    searchBar.setText("");
    // Passing nullopt drops the view back to its history-only section before it slides away.
    if (m_searchView)
        m_searchView->searchBarTextDidChange(std::nullopt);
    removeSearchHistoryView();
}

void SeekFriendsViewController::beginSearchWithText(const std::string& text)
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    std::shared_ptr<kit::ViewController> results;
    // A set maker decides the screen alone; if it returns null, nothing is pushed.
    if (const auto& maker = searchResultsMaker()) {
        results = maker(text);
    } else {
        auto users = SearchResultViewController::create();
        users->setSearchType(SearchResultViewController::kUsers);
        users->setKeywords(text);
        results = users;
    }
    if (!results)
        return;
    results->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(results, true);
}

void SeekFriendsViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // A user's page may have changed a follow state in an item of a list.
    if (m_friendsObj || m_addressObj)
        reloadTable();
}

void SeekFriendsViewController::reloadTable()
{
    if (auto table = baseTableView())
        table->reloadData();
}

void SeekFriendsViewController::selectedSegmentAction(kit::Control& sender)
{
    // A sender that is not a SegmentedControl is ignored.
    auto* strip = dynamic_cast<kit::SegmentedControl*>(&sender);
    if (!strip)
        return;
    m_sourceType = strip->selectedSegmentIndex();
    // Switching while typing closes the keyboard and hides the cancel button.
    if (m_searchBar && m_searchBar->isEditing()) {
        m_searchBar->setShowsCancelButton(false, true);
        m_searchBar->resignFirstResponder();
    }
    // Each list is requested only while none is kept. The sequence is set to its first page before
    // getFriendsRecommendBySys reads currentPage().
    if (m_sourceType == 0 && !m_friendsObj) {
        (void)m_recommendPages.firstPage();
        getFriendsRecommendBySys();
    } else if (m_sourceType == 1 && !m_addressObj) {
        // While m_addressObj is null the book is read again, so a refused or empty read is retried
        // the next time the tab is chosen.
        readAddressPeoples();
    }
    // The footer belongs to the recommendation alone.
    if (m_sourceType == 0 && m_recommendPages.hasMorePages())
        addRefreshTableFootView();
    else
        removeRefreshTableFootView();
    // Shows the kept list of the chosen tab, which stays empty until its answer arrives.
    reloadTable();
}

void SeekFriendsViewController::getFriendsRecommendBySys()
{
    // The page is captured at request time, so the answer is matched with the page it asked for
    // even after loadmoreData has moved on.
    const auto page = m_recommendPages.currentPage();
    const auto& userid = Zun_Application::sharedApplication().userid();
    std::weak_ptr<SeekFriendsViewController> weak = self<SeekFriendsViewController>();
    // uid (empty when signed out), page number and page size all go in the URL; no body parameters
    // are passed.
    request<FriendsObject>(Endpoints::url(Endpoints::kFriendBySystem,
                               { { "uid", userid.value_or("") }, { "page", std::to_string(page.number) },
                                   { "limit", std::to_string(kPageSize) } }),
        std::nullopt, [weak, page](kit::Result<std::shared_ptr<FriendsObject>> answer) {
            auto strong = weak.lock();
            if (!strong)
                return;
            // A failed answer counts as a page of 0 items and is reported to m_recommendPages like
            // any other.
            std::shared_ptr<FriendsObject> friends = answer ? *answer : nullptr;
            const std::size_t count = friends && friends->body ? friends->body->size() : 0;
            // An answer for a recommendation asked for again since is dropped; the others are
            // kept in page order.
            strong->m_recommendPages.didLoadPage(page, count, [weak, page, friends] {
                if (auto screen = weak.lock())
                    screen->keepRecommendPage(page, friends);
            });
        });
}

void SeekFriendsViewController::keepRecommendPage(
    PageSequence::Page page, const std::shared_ptr<FriendsObject>& friends)
{
    // Only answers with code 1 are merged into m_friendsObj, at the place of their page number.
    // Other answers still update the footer below.
    if (friends && friends->code == 1)
        PageSequence::keep(m_friendsObj, friends, page.number);
    // On the address tab the page is kept but the footer and table are left alone;
    // selectedSegmentAction sets both when the tab is chosen again.
    if (m_sourceType != 0)
        return;
    if (m_recommendPages.hasMorePages())
        addRefreshTableFootView();
    else
        removeRefreshTableFootView();
    reloadTable();
}

void SeekFriendsViewController::loadmoreData()
{
    // Only the recommendation pages; on the address tab, loading more does nothing.
    if (m_sourceType != 0)
        return;
    (void)m_recommendPages.nextPage();
    getFriendsRecommendBySys();
}

// Worked example: a person whose first number is "12-34-56" gives "123456". First name "A" with
// last name "B" gives "AB" with no space. Only one of the two gives that one, and neither gives
// "".
SeekFriendsViewController::Collected SeekFriendsViewController::collectPeople(
    const std::vector<kit::AddressBookPerson>& people, const std::string& ownPhone)
{
    Collected collected;
    for (const auto& person : people) {
        if (person.phoneNumbers.empty())
            continue;
        std::string number = person.phoneNumbers.front();
        number.erase(std::remove(number.begin(), number.end(), '-'), number.end());
        // The own number is compared after dashes are removed; an empty own phone excludes nobody.
        if (!ownPhone.empty() && number == ownPhone)
            continue;
        collected.numbers.push_back(number);
        // Each name is pushed in the same step as its number, so names[i] belongs to numbers[i].
        if (person.firstName && person.lastName)
            collected.names.push_back(*person.firstName + *person.lastName);
        else
            collected.names.push_back(person.lastName.value_or(person.firstName.value_or("")));
    }
    return collected;
}

void SeekFriendsViewController::readAddressPeoples()
{
    // A read already running blocks a second access request from repeated taps; the flag is
    // cleared on the main thread when the read ends.
    if (!kit::AddressBook::isAvailable() || m_readingAddressBook)
        return;
    m_readingAddressBook = true;
    const auto& body = Zun_Application::sharedApplication().userbody();
    // The own phone is read before the background callback runs, and it is empty when the user
    // body has none.
    const std::string ownPhone = body && body->phone ? *body->phone : std::string();
    std::weak_ptr<SeekFriendsViewController> weak = self<SeekFriendsViewController>();
    kit::AddressBookAccess::requestAccess([weak, ownPhone](bool granted) {
        // The access answer comes on a background thread: the files are read here, and
        // everything that touches the screen goes to the main thread.
        auto collected = std::make_shared<Collected>();
        if (granted)
            *collected = collectPeople(kit::AddressBook::people(), ownPhone);
        kit::MainQueue::async([weak, collected] {
            auto strong = weak.lock();
            if (!strong)
                return;
            strong->m_readingAddressBook = false;
            // With no numbers (access refused, an empty book, or only the own number), no request
            // is sent and m_addressObj stays null.
            if (collected->numbers.empty())
                return;
            strong->m_nameList = collected->names;
            // For example, numbers "111", "222", "333" are joined as "111,222,333".
            std::string phoneStr;
            for (const auto& number : collected->numbers)
                phoneStr += phoneStr.empty() ? number : "," + number;
            strong->getAddressBookPeopleWithPhoneStr(phoneStr);
        });
    });
}

void SeekFriendsViewController::getAddressBookPeopleWithPhoneStr(const std::string& phoneStr)
{
    const auto& userid = Zun_Application::sharedApplication().userid();
    // Each request takes a new generation. An answer whose generation is no longer the latest is
    // dropped, so an older request answering late cannot replace a newer list.
    const std::uint64_t generation = ++m_addressGeneration;
    std::weak_ptr<SeekFriendsViewController> weak = self<SeekFriendsViewController>();
    request<AddressFriendsObject>(Endpoints::url(Endpoints::kFriendByPhone, {}),
        RequestTool::Parameters { { "uid", userid.value_or("") }, { "phonestr", phoneStr } },
        [weak, generation](kit::Result<std::shared_ptr<AddressFriendsObject>> answer) {
            auto strong = weak.lock();
            if (!strong || generation != strong->m_addressGeneration)
                return;
            // On failure or a code other than 1, the previous list stays and the table is not
            // reloaded.
            if (!answer || !*answer || (*answer)->code != 1)
                return;
            strong->m_addressObj = *answer;
            // The list is stored even off the address tab and shows when that tab is chosen.
            if (strong->m_sourceType == 1)
                strong->reloadTable();
        });
}

std::shared_ptr<FriendsItem> SeekFriendsViewController::friendAt(long row) const
{
    // Returns null for a missing list or a row outside it, so handlers with an outdated tag do
    // nothing.
    if (!m_friendsObj || !m_friendsObj->body || row < 0 || static_cast<std::size_t>(row) >= m_friendsObj->body->size())
        return nullptr;
    return (*m_friendsObj->body)[static_cast<std::size_t>(row)];
}

std::shared_ptr<AddressFriendsItem> SeekFriendsViewController::addressAt(long row) const
{
    if (!m_addressObj || !m_addressObj->body || row < 0 || static_cast<std::size_t>(row) >= m_addressObj->body->size())
        return nullptr;
    return (*m_addressObj->body)[static_cast<std::size_t>(row)];
}

void SeekFriendsViewController::follow(kit::Control& sender, std::int32_t actionType)
{
    // The row comes from the tag set in cellForRowAtIndexPath, and it is looked up in the list of
    // the tab shown now.
    const long row = sender.tag();
    std::string uid;
    std::function<void()> setRela;
    if (m_sourceType == 0) {
        auto item = friendAt(row);
        if (!item)
            return;
        uid = item->uid.value_or("");
        // The closure holds the tapped item itself, so the new state lands on that item even if
        // the list is replaced before the answer. Action 1 sets rela 1; any other action sets 0.
        setRela = [item, actionType] { item->rela = actionType == 1 ? 1 : 0; };
    } else {
        auto item = addressAt(row);
        if (!item)
            return;
        uid = item->uid.value_or("");
        setRela = [item, actionType] { item->rela = actionType == 1 ? 1 : 0; };
    }
    const std::int32_t source = m_sourceType;
    std::weak_ptr<SeekFriendsViewController> weak = self<SeekFriendsViewController>();
    // The state is set even if the screen has closed. The row is redrawn only while the same tab
    // is shown, because the row number belongs to that tab's list.
    followUid(uid, actionType, [weak, setRela, row, source] {
        setRela();
        auto strong = weak.lock();
        if (!strong || strong->m_sourceType != source)
            return;
        if (auto table = strong->baseTableView())
            table->reloadRowsAtIndexPaths(
                { kit::IndexPath { 0, static_cast<int>(row) } }, kit::TableViewRowAnimation::None);
    });
}

void SeekFriendsViewController::followAction(kit::Control& sender)
{
    follow(sender, 1);
}

void SeekFriendsViewController::cancelFollowAction(kit::Control& sender)
{
    follow(sender, 0);
}

std::string SeekFriendsViewController::invitationBody(const std::string& zunNumber)
{
    // For zun number "123": "我在zun，我的zun号:123。#总有新奇在身边#" followed by the webSiteURL setting.
    return "我在zun，我的zun号:" + zunNumber + "。#总有新奇在身边#" + kit::Settings::string("webSiteURL");
}

void SeekFriendsViewController::inviteAction(kit::Control& sender)
{
    auto item = addressAt(sender.tag());
    // Nothing happens for a row that no longer exists or on a device that cannot send texts.
    if (!item || !kit::MessageComposeViewController::canSendText())
        return;
    const auto& body = Zun_Application::sharedApplication().userbody();
    auto composer = kit::MessageComposeViewController::create();
    // The zun number is empty when the user body has none.
    composer->setBody(invitationBody(body && body->zuno_no ? *body->zuno_no : std::string()));
    composer->setRecipients({ item->phone.value_or("") });
    composer->setMessageComposeDelegate(self<SeekFriendsViewController>());
    presentViewController(composer, true);
}

void SeekFriendsViewController::didFinishWithResult(
    kit::MessageComposeViewController& controller, kit::MessageComposeResult result)
{
    // The result is only logged; the composer is dismissed for every outcome.
    kit::log("invitation message finished: ", static_cast<int>(result));
    controller.dismissViewControllerAnimated(true);
}

int SeekFriendsViewController::numberOfRowsInSection(kit::TableView&, int)
{
    // One section, whose row count comes from the shown tab's list and is 0 until that list is
    // loaded.
    if (m_sourceType == 0)
        return m_friendsObj && m_friendsObj->body ? static_cast<int>(m_friendsObj->body->size()) : 0;
    return m_addressObj && m_addressObj->body ? static_cast<int>(m_addressObj->body->size()) : 0;
}

std::optional<double> SeekFriendsViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return m_sourceType == 0 ? 75 : 40;
}

std::shared_ptr<kit::TableViewCell> SeekFriendsViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto target = self<SeekFriendsViewController>();
    if (m_sourceType == 0) {
        // A dequeued cell that is not a PeopleListCell is replaced by a new one.
        auto cell = std::dynamic_pointer_cast<PeopleListCell>(tableView.dequeueReusableCellWithIdentifier(kPeopleCell));
        if (!cell)
            cell = PeopleListCell::create(kit::TableViewCellStyle::Default, kPeopleCell);
        auto item = friendAt(indexPath.row);
        if (!item)
            return cell;
        cell->updateCellInfoWithItem(item);
        // The button carries the row as its tag. Followed rows wire cancelFollowAction and the
        // others wire followAction.
        if (PeopleListCell::isFollowedRela(item->rela))
            cell->setFollowButton(true, target, &SeekFriendsViewController::cancelFollowAction, indexPath.row);
        else
            cell->setFollowButton(false, target, &SeekFriendsViewController::followAction, indexPath.row);
        return cell;
    }
    auto cell = tableView.dequeueReusableCellWithIdentifier(kAddressCell);
    if (!cell)
        cell = kit::TableViewCell::create(kit::TableViewCellStyle::Default, kAddressCell);
    const auto row = static_cast<std::size_t>(indexPath.row);
    // An answer with more items than names sent shows an empty title for the extra rows.
    cell->textLabel()->setText(row < m_nameList.size() ? m_nameList[row] : std::string());
    auto item = addressAt(indexPath.row);
    if (!item)
        return cell;
    // An is_register of 1 gets a follow accessory whose image, title and colour all follow rela.
    // Every other value gets the invite button.
    if (item->is_register == 1) {
        auto button = CellAccessoryTools::setAccessoryButtonWithImageName(*cell,
            PeopleListCell::isFollowedRela(item->rela) ? "followed" : "unfollow", indexPath.row,
            PeopleListCell::isFollowedRela(item->rela) ? PeopleListCell::kUnfollowTitle : PeopleListCell::kFollowTitle,
            PeopleListCell::isFollowedRela(item->rela) ? PeopleListCell::accentColor() : kit::Color::white(0.5));
        if (PeopleListCell::isFollowedRela(item->rela))
            button->addTarget(target, &SeekFriendsViewController::cancelFollowAction, kit::ControlEvent::TouchUpInside);
        else
            button->addTarget(target, &SeekFriendsViewController::followAction, kit::ControlEvent::TouchUpInside);
    } else {
        CellAccessoryTools::setAccessoryButtonWithTitle(*cell, "邀请", target, &SeekFriendsViewController::inviteAction,
            indexPath.row, 14, PeopleListCell::accentColor());
    }
    return cell;
}

void SeekFriendsViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto navigation = navigationController();
    if (!navigation)
        return;
    // The page is created first but only pushed once a valid item has filled it.
    auto page = OthersInfoViewController::create();
    if (m_sourceType == 0) {
        auto item = friendAt(indexPath.row);
        if (!item)
            return;
        page->setFriendsItem(item);
        page->setUid(item->uid.value_or(""));
        page->setNickname(item->nickname.value_or(""));
    } else {
        auto item = addressAt(indexPath.row);
        if (!item)
            return;
        if (item->is_register != 1) {
            // A row without an account invites, as its button does.
            auto button = kit::Control::create();
            button->setTag(indexPath.row);
            inviteAction(*button);
            return;
        }
        page->setAddressItem(item);
        page->setUid(item->uid.value_or(""));
        page->setNickname(item->nickname.value_or(""));
    }
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
}

}

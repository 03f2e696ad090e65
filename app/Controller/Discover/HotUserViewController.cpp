/*
 * Loads the hot games, builds the sideways strip from them, then loads the ranking for the game
 * chosen in the strip and shows it in the table below. The segment index, the index into the games
 * list and each game's gid are tied together: selectedSegmentAction reads the game at the selected
 * index and passes its gid to getHotUsersWithGid. Rows come from the current ranking through
 * itemAt. Each follow button carries its row in its tag, which follow uses to find the item and
 * later redraw it.
 */
#include "Controller/Discover/HotUserViewController.h"

#include "Common/CustomTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/Zun_Application.h"
#include "Controller/User/OthersInfoViewController.h"
#include "Model/Game/HotGameObject.h"
#include "Model/Game/HotUserObject.h"
#include "View/Cell/PeopleListCell.h"
#include "View/CustomView/TabSegmentControl.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"

namespace zun {

namespace {

constexpr const char* kHotUserCell = "HotUserCell";
constexpr double kRowHeight = 75;
// Used both as the strip's height and as the distance the table moves down, so the two stay flush.
constexpr double kHotUserStripHeight = 30;

}

std::shared_ptr<HotUserViewController> HotUserViewController::create()
{
    return kit::ViewController::make<HotUserViewController>();
}

void HotUserViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("红人榜");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    auto table = baseTableView();
    // The table moves down and shrinks by the strip's height: a frame at y 64 and 504 high becomes
    // y 94 and 474 high.
    kit::Rect frame = table->frame();
    table->setFrame(
        { frame.x(), frame.y() + kHotUserStripHeight, frame.width(), frame.height() - kHotUserStripHeight });
    getHotGames();
}

void HotUserViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // A user's page may have changed a follow state in an item of the list.
    if (m_hotUserObj)
        if (auto table = baseTableView())
            table->reloadData();
}

void HotUserViewController::getHotGames()
{
    std::weak_ptr<HotUserViewController> weak = self<HotUserViewController>();
    request<HotGameObject>(Endpoints::url(Endpoints::kHotGames, {}), std::nullopt,
        [weak](kit::Result<std::shared_ptr<HotGameObject>> answer) {
            auto strong = weak.lock();
            if (!strong)
                return;
            // A failed request clears the games, and any code other than 1 builds no strip, so no
            // ranking is requested and the table stays empty.
            strong->m_hotGameObj = answer ? *answer : nullptr;
            if (strong->m_hotGameObj && strong->m_hotGameObj->code == 1)
                strong->addSegment();
        });
}

void HotUserViewController::addSegment()
{
    std::vector<std::string> titles;
    // A game without a title still gets an empty title, so title i matches game i of the list,
    // which selectedSegmentAction relies on.
    if (m_hotGameObj && m_hotGameObj->body)
        for (const auto& game : *m_hotGameObj->body)
            titles.push_back(game && game->title ? *game->title : std::string());
    const double width = kit::Screen::mainScreen().bounds().width();
    const kit::Rect stripFrame { 0, static_cast<double>(origin_Y()) + 44, width, kHotUserStripHeight };
    // A second call replaces the strip instead of stacking another one over it.
    if (m_segmentHolder)
        m_segmentHolder->removeFromSuperview();
    m_segmentHolder = kit::View::create(stripFrame);
    m_segmentHolder->setBackgroundColor(
        kit::Color::patternImage(CustomTools::getLocalImageWithName("dis_hotuser_seg_bg")));
    m_segmentScroll = kit::ScrollView::create(kit::Rect { 0, 0, width, kHotUserStripHeight });
    m_segmentScroll->setShowsHorizontalScrollIndicator(false);
    m_segmentScroll->setShowsVerticalScrollIndicator(false);
    m_segmentHolder->addSubview(m_segmentScroll);
    m_segment = getSegmentControlWithItems(titles, &HotUserViewController::selectedSegmentAction);
    m_segmentScroll->addSubview(m_segment);
    // The content is as wide as the segment control, so the strip can scroll sideways when the
    // games are wider than the screen.
    m_segmentScroll->setContentSize({ m_segment->frame().width(), kHotUserStripHeight });
    m_segmentScroll->setContentOffset({ 0, 0 });
    view()->addSubview(m_segmentHolder);
    // Selecting the first game loads its ranking; without games nothing is chosen.
    if (!titles.empty())
        m_segment->setSelectedSegmentIndex(0);
}

void HotUserViewController::selectedSegmentAction(kit::Control& sender)
{
    auto* strip = dynamic_cast<kit::SegmentedControl*>(&sender);
    // Any other control, a missing games list or an index outside it stops here without a request;
    // a game without a gid is requested with an empty gid.
    if (!strip || !m_hotGameObj || !m_hotGameObj->body)
        return;
    const int index = strip->selectedSegmentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= m_hotGameObj->body->size())
        return;
    const auto& game = (*m_hotGameObj->body)[static_cast<std::size_t>(index)];
    getHotUsersWithGid(game && game->gid ? *game->gid : std::string());
}

void HotUserViewController::getHotUsersWithGid(const std::string& gid)
{
    const auto& userid = Zun_Application::sharedApplication().userid();
    // If game A is chosen (generation 1) and then B (generation 2) before A answers, A's answer
    // carries 1, not 2, and is dropped.
    const std::uint64_t generation = ++m_rankingGeneration;
    std::weak_ptr<HotUserViewController> weak = self<HotUserViewController>();
    request<HotUserObject>(Endpoints::url(Endpoints::kUserRanking, { { "gid", gid }, { "uid", userid.value_or("") } }),
        std::nullopt, [weak, generation](kit::Result<std::shared_ptr<HotUserObject>> answer) {
            auto strong = weak.lock();
            // A ranking for a game chosen before the last one is dropped.
            if (!strong || generation != strong->m_rankingGeneration)
                return;
            // A failed answer or a code other than 1 keeps the ranking already shown.
            if (!answer || !*answer || (*answer)->code != 1)
                return;
            strong->m_hotUserObj = *answer;
            if (auto table = strong->baseTableView())
                table->reloadData();
        });
}

std::shared_ptr<HotUserItem> HotUserViewController::itemAt(long row) const
{
    // Returns null for a missing list or any row outside it; cellForRowAtIndexPath,
    // didSelectRowAtIndexPath and follow read rows only through this.
    if (!m_hotUserObj || !m_hotUserObj->body || row < 0 || static_cast<std::size_t>(row) >= m_hotUserObj->body->size())
        return nullptr;
    return (*m_hotUserObj->body)[static_cast<std::size_t>(row)];
}

void HotUserViewController::follow(kit::Control& sender, std::int32_t actionType)
{
    // The row is the tag that cellForRowAtIndexPath set on the follow button.
    const long row = sender.tag();
    auto item = itemAt(row);
    if (!item)
        return;
    std::weak_ptr<HotUserViewController> weak = self<HotUserViewController>();
    std::weak_ptr<HotUserItem> weakItem = item;
    followUid(item->uid.value_or(""), actionType, [weak, weakItem, row, actionType] {
        auto strong = weak.lock();
        auto followed = weakItem.lock();
        if (!strong || !followed)
            return;
        // The item changes even when its row is not redrawn; actionType 1 sets is_follow to 1, any
        // other value sets it to 0.
        followed->is_follow = actionType == 1 ? 1 : 0;
        // The list may have been replaced meanwhile: redraw the row only if it still shows the item.
        if (strong->itemAt(row) != followed)
            return;
        // Reached only when row 3, say, still holds the followed item; if a new ranking had put
        // another user there, the row would be left as it is.
        if (auto table = strong->baseTableView())
            table->reloadRowsAtIndexPaths(
                { kit::IndexPath { 0, static_cast<int>(row) } }, kit::TableViewRowAnimation::None);
    });
}

void HotUserViewController::followAction(kit::Control& sender)
{
    follow(sender, 1);
}

void HotUserViewController::cancelFollowAction(kit::Control& sender)
{
    follow(sender, 0);
}

int HotUserViewController::numberOfRowsInSection(kit::TableView&, int)
{
    return m_hotUserObj && m_hotUserObj->body ? static_cast<int>(m_hotUserObj->body->size()) : 0;
}

std::optional<double> HotUserViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return kRowHeight;
}

std::shared_ptr<kit::TableViewCell> HotUserViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    // A dequeued cell of another class fails the cast, and a new PeopleListCell is made.
    auto cell = std::dynamic_pointer_cast<PeopleListCell>(tableView.dequeueReusableCellWithIdentifier(kHotUserCell));
    if (!cell)
        cell = PeopleListCell::create(kit::TableViewCellStyle::Default, kHotUserCell);
    auto item = itemAt(indexPath.row);
    if (!item)
        return cell;
    cell->updateCellInfoWithItem(item);
    auto target = self<HotUserViewController>();
    // A nonzero is_follow gives the button that cancels, and 0 gives the one that follows; both
    // carry the row as their tag.
    if (item->is_follow != 0)
        cell->setFollowButton(true, target, &HotUserViewController::cancelFollowAction, indexPath.row);
    else
        cell->setFollowButton(false, target, &HotUserViewController::followAction, indexPath.row);
    return cell;
}

void HotUserViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto item = itemAt(indexPath.row);
    auto navigation = navigationController();
    if (!item || !navigation)
        return;
    auto page = OthersInfoViewController::create();
    // The page receives the item itself, and viewWillAppear reloads the table on return, so
    // changes made to the item there show here.
    page->setHotuserItem(item);
    page->setUid(item->uid.value_or(""));
    page->setNickname(item->nickname.value_or(""));
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
}

}

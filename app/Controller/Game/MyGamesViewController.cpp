/*
 * Lists games in one of two modes chosen by m_keywords: the signed-in user's played games, or
 * search results for the words. startRequest picks the endpoint by mode, didLoadPage gets the
 * answer, and keepPage merges it into m_hotGameObj. In the follow mode, search rows carry a mark
 * button whose tag is the row. markGame sends that change, guards it with m_marking, and updates
 * the game and the app count. In the choose mode, a row tap writes the game into the form two
 * screens below on the navigation stack and pops back to it.
 */
#include "Controller/Game/MyGamesViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/Zun_Application.h"
#include "Controller/Game/AddGamesViewController.h"
#include "Controller/Game/GameChoiceReceiver.h"
#include "Controller/Game/GameStoreViewController.h"
#include "Controller/Game/PlayedGames.h"
#include "Model/Game/HotGameObject.h"
#include "Model/Record/RecordObject.h"
#include "View/Cell/MyGameListCell.h"
#include "kit/ui/NavigationController.h"

namespace zun {

namespace {

constexpr const char* kMyGamesCell = "Cell";
constexpr double kMyGamesRowHeight = 75;

}

std::shared_ptr<MyGamesViewController> MyGamesViewController::create()
{
    return kit::ViewController::make<MyGamesViewController>();
}

void MyGamesViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    addPullRefreshTableHeadView();
    // Search words switch the screen to choosing: the title changes and no add button is added,
    // and addAction also refuses in this mode.
    if (m_keywords) {
        setNavigationBarTitle("选择游戏");
    } else {
        setNavigationBarTitle("我的游戏");
        addNavBarAddButton();
    }
    reloadData();
}

std::int32_t MyGamesViewController::currentPage() const
{
    return pagedTable() ? pagedTable()->currentPage().number : 0;
}

void MyGamesViewController::reloadData()
{
    startRequest(pagedTable()->firstPage());
}

void MyGamesViewController::loadmoreData()
{
    startRequest(pagedTable()->nextPage());
}

void MyGamesViewController::startRequest(PagedTable::Page page)
{
    const auto userid = Zun_Application::sharedApplication().userid().value_or("");
    const auto number = std::to_string(page.number);
    const auto limit = std::to_string(kPageSize);
    // With search words, the search endpoint also gets the keyword; without them, the user's
    // played-games endpoint is asked. Both send the page number and kPageSize.
    auto address = m_keywords
        ? Endpoints::url(Endpoints::kSearchGames,
            { { "keyword", *m_keywords }, { "uid", userid }, { "page", number }, { "limit", limit } })
        : Endpoints::url(Endpoints::kUserPlayGames, { { "uid", userid }, { "page", number }, { "limit", limit } });
    std::weak_ptr<MyGamesViewController> weak = self<MyGamesViewController>();
    request<HotGameObject>(address, std::nullopt, [weak, page](kit::Result<std::shared_ptr<HotGameObject>> answer) {
        auto strong = weak.lock();
        if (!strong)
            return;
        std::shared_ptr<HotGameObject> games = answer ? *answer : nullptr;
        // A failed answer, or one without a body, counts as zero items.
        std::size_t count = games && games->body ? games->body->size() : 0;
        // An answer for a page asked before the latest refresh belongs to a list no longer
        // shown; the others are kept in page order.
        strong->pagedTable()->didLoadPage(page, count, [weak, page, games, count] {
            if (auto screen = weak.lock())
                screen->keepPage(page, games, count);
        });
    });
}

void MyGamesViewController::keepPage(
    PagedTable::Page page, const std::shared_ptr<HotGameObject>& games, std::size_t count)
{
    bool accepted = games && games->code == 1;
    // The first page replaces the list whatever came back. Later pages are added only when
    // accepted, meaning code 1.
    if (page.number == 1) {
        // A failed first page empties the list.
        m_hotGameObj = games;
        // Only the user's own list sets the app's played-games count, never a search, and it sets
        // it to the size of this first page: 7 games in the answer set it to 7.
        if (accepted && !m_keywords)
            Zun_Application::sharedApplication().setMyGamesCount(static_cast<std::uint32_t>(count));
    } else if (accepted) {
        PageSequence::keep(m_hotGameObj, games, page.number);
    }
    baseTableView()->reloadData();
}

std::shared_ptr<GameItem> MyGamesViewController::gameAt(std::size_t row) const
{
    // Returns null for a row beyond the list, or while no list has arrived.
    if (!m_hotGameObj || !m_hotGameObj->body || row >= m_hotGameObj->body->size())
        return nullptr;
    return (*m_hotGameObj->body)[row];
}

int MyGamesViewController::numberOfRowsInSection(kit::TableView&, int)
{
    return m_hotGameObj && m_hotGameObj->body ? static_cast<int>(m_hotGameObj->body->size()) : 0;
}

std::optional<double> MyGamesViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return kMyGamesRowHeight;
}

std::shared_ptr<kit::TableViewCell> MyGamesViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<MyGameListCell>(tableView.dequeueReusableCellWithIdentifier(kMyGamesCell));
    if (!cell)
        cell = MyGameListCell::create(kit::TableViewCellStyle::Default, kMyGamesCell);
    auto game = gameAt(static_cast<std::size_t>(indexPath.row));
    cell->updateCellWithGameItem(game);
    // Mark buttons appear only on search results in the follow mode, and only when the row has a
    // game. is_play picks the remove or the add action, and the row rides along as the button's
    // tag.
    if (m_sourcetype == 0 && m_keywords && game) {
        auto me = self<MyGamesViewController>();
        const auto accent = kit::Color::rgb255(154, 26, 17);
        if (game->is_play != 0)
            CellAccessoryTools::setAccessoryButtonWithTitle(
                *cell, "取消在玩", me, &MyGamesViewController::removePlayGame, indexPath.row, 14, accent);
        else
            CellAccessoryTools::setAccessoryButtonWithTitle(
                *cell, "我要玩", me, &MyGamesViewController::addPlayGame, indexPath.row, 14, accent);
    } else {
        // Every other row shows the plain accessory image.
        CellAccessoryTools::setAccessoryViewWithImageName(*cell, "accessory");
    }
    return cell;
}

void MyGamesViewController::addPlayGame(kit::Control& sender)
{
    markGame(sender.tag(), true);
}

void MyGamesViewController::removePlayGame(kit::Control& sender)
{
    markGame(sender.tag(), false);
}

void MyGamesViewController::markGame(int row, bool add)
{
    // A negative tag finds no game.
    auto game = row >= 0 ? gameAt(static_cast<std::size_t>(row)) : nullptr;
    // A game already waiting on an answer is ignored; the set is keyed by the record's address.
    if (!game || m_marking.contains(game.get()))
        return;
    m_marking.insert(game.get());
    auto change = add ? PlayedGames::Change::Add : PlayedGames::Change::Del;
    std::weak_ptr<MyGamesViewController> weak = self<MyGamesViewController>();
    request<BaseObject>(PlayedGames::markAddress(*game, change), std::nullopt,
        [weak, game, change, add](kit::Result<std::shared_ptr<BaseObject>> answer) {
            auto strong = weak.lock();
            // The game leaves m_marking before the code is checked, so a failed change can be
            // tapped again.
            if (strong)
                strong->m_marking.erase(game.get());
            if (!answer || (*answer)->code != 1)
                return;
            // The record and the app count change even when the screen is gone; only the row
            // reload needs the screen.
            game->is_play = add ? 1 : 0;
            PlayedGames::countAccepted(change);
            if (!strong)
                return;
            // The row of the game may have moved since the tap (a refresh), so find it again.
            const auto& body = strong->m_hotGameObj ? strong->m_hotGameObj->body : std::nullopt;
            if (!body)
                return;
            // Matching is by pointer: a row is reloaded only if this very record is still in the
            // list.
            for (std::size_t index = 0; index < body->size(); ++index) {
                if ((*body)[index] == game) {
                    strong->baseTableView()->reloadRowsAtIndexPaths(
                        { kit::IndexPath { 0, static_cast<int>(index) } }, kit::TableViewRowAnimation::None);
                    break;
                }
            }
        });
}

void MyGamesViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, false);
    auto game = gameAt(static_cast<std::size_t>(indexPath.row));
    if (!game)
        return;
    // Source type 1 chooses the game and 0 opens its page; any other value does nothing.
    if (m_sourcetype == 1) {
        chooseGame(*game);
    } else if (m_sourcetype == 0) {
        auto navigation = navigationController();
        if (!navigation)
            return;
        auto page = GameStoreViewController::create();
        page->setGame(game);
        page->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(page, true);
    }
}

void MyGamesViewController::chooseGame(const GameItem& game)
{
    // The upload form lies under the chooser, which lies under these results.
    auto navigation = navigationController();
    if (!navigation)
        return;
    const auto& stack = navigation->viewControllers();
    // With fewer than three controllers, no form lies below the chooser.
    if (stack.size() < 3)
        return;
    auto form = stack[stack.size() - 3];
    auto receiver = std::dynamic_pointer_cast<GameChoiceReceiver>(form);
    // The form must be a GameChoiceReceiver with a record to fill, or nothing happens.
    auto record = receiver ? receiver->recordVideoObj() : nullptr;
    if (!record)
        return;
    record->ccid = game.gid;
    record->gameName = game.title;
    // This strong reference keeps the screen alive for the rest of the call while the pop removes
    // it from the stack.
    auto keep = self<MyGamesViewController>();
    navigation->popToViewController(form, true);
}

void MyGamesViewController::addAction()
{
    if (m_keywords)
        return;
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto chooser = AddGamesViewController::create();
    chooser->setSourceType(0);
    chooser->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(chooser, true);
}

}

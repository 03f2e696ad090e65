/*
 * Shows the last registration step as a table of two one-row sections: hot users first, hot games
 * second. One shared cell type draws each section from whatever model has loaded. Both lists are
 * fetched separately on load, and each reply reloads the whole table. The begin button turns the
 * items marked in the models (is_follow, is_play) into two comma-joined requests. It then signs
 * the user in with the uid and nickname the previous screen set, and dismisses the flow.
 */
#include "Controller/Login/Reg_SelectInterestsViewController.h"

#include "Common/CustomTools.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/Zun_Application.h"
#include "Controller/BaseViewController/ScreenRequests.h"
#include "Model/Game/HotGameObject.h"
#include "Model/Game/HotUserObject.h"
#include "View/Cell/Reg_SelectInterestsCell.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"

#include <nlohmann/json.hpp>

namespace zun {

namespace {

// Section 0 is the users; every other section shows the games, so the height and cell choice below
// test only this value.
constexpr int kUsersSection = 0;
constexpr double kSectionFooterHeight = 10;

// The ids of the chosen items, in list order, joined with ",".
template<typename Items, typename Chosen, typename Id> std::string joinedIds(const Items& items, Chosen chosen, Id id)
{
    // Items is an optional list of pointers. An absent list, null items or no chosen item all give
    // an empty string, which the callers treat as nothing to send. For example, items "3" chosen,
    // null, "7" chosen and "9" not chosen give "3,7".
    std::string joined;
    if (!items)
        return joined;
    for (const auto& item : *items) {
        if (!item || !chosen(*item))
            continue;
        if (!joined.empty())
            joined += ',';
        // A chosen item without an id still adds its comma: chosen ids "3", none, "7" give "3,,7".
        joined += id(*item).value_or("");
    }
    return joined;
}

}

std::shared_ptr<Reg_SelectInterestsViewController> Reg_SelectInterestsViewController::create()
{
    return kit::ViewController::make<Reg_SelectInterestsViewController>();
}

Reg_SelectInterestsViewController::Reg_SelectInterestsViewController() = default;

void Reg_SelectInterestsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    double width = kit::Screen::mainScreen().bounds().width();
    setNavigationBarTitle("资料设置");
    addNavBarReturnButton();
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);

    // The footer is 60 high and the button sits 20 in from the sides and top with height 40, so it
    // reaches the footer's bottom; on a 375-wide screen it is 335 wide.
    auto footer = kit::View::create({ 0, 0, width, 60 });
    m_beginButton = CustomTools::allocButtonWithFrame(
        { 20, 20, width - 40, 40 }, nullptr, nullptr, "开始Zun", kit::Color::whiteColor(), 18);
    m_beginButton->setBackgroundColor(kit::Color::rgb255(222, 61, 41));
    m_beginButton->setCornerRadius(5);
    m_beginButton->addTarget(self<Reg_SelectInterestsViewController>(),
        &Reg_SelectInterestsViewController::beginZunAction, kit::ControlEvent::TouchUpInside);
    footer->addSubview(m_beginButton);
    baseTableView()->setTableFooterView(footer);

    // The two requests may answer in either order; each writes only its own model and reloads the
    // table.
    getHotGames();
    getHotUsers();
}

void Reg_SelectInterestsViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // From the verification on, only the back button goes back.
    view()->removeGestureRecognizers(kit::GestureKind::Swipe);
}

void Reg_SelectInterestsViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // The navigation controller adds its swipe after the push began; it goes here too.
    view()->removeGestureRecognizers(kit::GestureKind::Swipe);
}

void Reg_SelectInterestsViewController::getHotGames()
{
    std::weak_ptr<Reg_SelectInterestsViewController> weak = self<Reg_SelectInterestsViewController>();
    request<HotGameObject>(Endpoints::url(Endpoints::kRegisterHotGames), std::nullopt,
        [weak](kit::Result<std::shared_ptr<HotGameObject>> answer) {
            auto strong = weak.lock();
            // On a failed reply the model stays null, and its section's cell is given null.
            if (!strong || !answer || (*answer)->code != 1)
                return;
            strong->m_hotGameObj = *answer;
            strong->baseTableView()->reloadData();
        });
}

void Reg_SelectInterestsViewController::getHotUsers()
{
    std::weak_ptr<Reg_SelectInterestsViewController> weak = self<Reg_SelectInterestsViewController>();
    request<HotUserObject>(Endpoints::url(Endpoints::kRegisterHotUsers), std::nullopt,
        [weak](kit::Result<std::shared_ptr<HotUserObject>> answer) {
            auto strong = weak.lock();
            if (!strong || !answer || (*answer)->code != 1)
                return;
            strong->m_hotUserObj = *answer;
            strong->baseTableView()->reloadData();
        });
}

void Reg_SelectInterestsViewController::beginZunAction()
{
    // keep holds a strong reference so this controller stays alive through every step below,
    // whatever those calls release.
    auto keep = self<Reg_SelectInterestsViewController>();
    // Both requests are only sent here; the sign-in below goes ahead without looking at their
    // replies.
    addHotGame();
    followHotUser();
    auto& app = Zun_Application::sharedApplication();
    // m_uid is 0 unless the previous screen set it, and then the app stores "0".
    app.setUserid(std::to_string(m_uid));
    app.setNickname(m_nickname);
    app.setIsLogin(true);
    getUserInfo();
    LoginManager::sharedInstance().uploadDeviceToken();
    SocketIOManager::sharedManager().connectSocket();
    // Dismissing the navigation controller closes the whole login flow this screen was pushed in.
    if (auto navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
}

void Reg_SelectInterestsViewController::addHotGame()
{
    // A null model or absent body yields an empty string, and then no request goes out.
    auto gids = joinedIds(
        m_hotGameObj ? m_hotGameObj->body : std::nullopt, [](const GameItem& game) { return game.is_play != 0; },
        [](const GameItem& game) { return game.gid; });
    if (gids.empty())
        return;
    // With uid 42 and games "3" and "7" marked, this sends uid "42", gid "3,7" and type "add".
    RequestTool::Parameters form { { "uid", std::to_string(m_uid) }, { "gid", gids }, { "type", "add" } };
    getCurrentDataWithUrl(Endpoints::url(Endpoints::kAddOrDelGame), form, std::nullopt, nullptr);
}

void Reg_SelectInterestsViewController::followHotUser()
{
    auto fids = joinedIds(
        m_hotUserObj ? m_hotUserObj->body : std::nullopt, [](const HotUserItem& user) { return user.is_follow != 0; },
        [](const HotUserItem& user) { return user.uid; });
    if (fids.empty())
        return;
    RequestTool::Parameters form { { "uid", std::to_string(m_uid) }, { "type", "1" }, { "fid", fids } };
    // Only a follow answered with code 1 refreshes the profile; the error argument is not read.
    getCurrentDataWithUrl(Endpoints::url(Endpoints::kFollow), form, std::nullopt,
        [](const RequestTool::Answer& result, const std::optional<kit::Error>&) {
            // The new follows show in the profile once it is fetched again.
            if (ScreenRequests::answerCode(*result.json) == 1)
                LoginManager::sharedInstance().getUserInfo();
        });
}

int Reg_SelectInterestsViewController::numberOfSectionsInTableView(kit::TableView& tableView)
{
    (void)tableView;
    // Fixed at two sections, users and games, whether or not their lists have loaded.
    return 2;
}

int Reg_SelectInterestsViewController::numberOfRowsInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    return 1;
}

std::optional<double> Reg_SelectInterestsViewController::heightForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    // Each section's row height comes from the shared cell type, so the row fits that cell's
    // strip.
    return indexPath.section == kUsersSection ? Reg_SelectInterestsCell::kUsersRowHeight
                                              : Reg_SelectInterestsCell::kGamesRowHeight;
}

std::optional<double> Reg_SelectInterestsViewController::heightForFooterInSection(
    kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    // Every section, users and games alike, ends in a 10-point gap.
    return kSectionFooterHeight;
}

std::shared_ptr<kit::View> Reg_SelectInterestsViewController::viewForFooterInSection(
    kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    // A blank gap; each section gets its own, as a view lies in one place only.
    auto gap = kit::View::create();
    gap->setBackgroundColor(kit::Color::clear());
    return gap;
}

std::shared_ptr<kit::TableViewCell> Reg_SelectInterestsViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    // Both sections share one reuse identifier, so a dequeued cell may have shown the other list;
    // one of the two setters below refills it every time.
    auto cell = std::dynamic_pointer_cast<Reg_SelectInterestsCell>(tableView.dequeueReusableCellWithIdentifier("Cell"));
    if (!cell) {
        cell = Reg_SelectInterestsCell::create(kit::TableViewCellStyle::Default, "Cell");
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    }
    if (indexPath.section == kUsersSection)
        cell->setZunHotUsersWithItem(m_hotUserObj);
    else
        cell->setZunHotGamesWithItem(m_hotGameObj);
    return cell;
}

void Reg_SelectInterestsViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    // Rows only hold the strips; a tap on a row itself is cleared at once and does nothing else.
    tableView.deselectRowAtIndexPath(indexPath, false);
}

}

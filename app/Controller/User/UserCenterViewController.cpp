/*
 * Builds the signed-in user's tab: a grouped table of eight sections whose first section holds a
 * profile row and a follows/fans counts row, followed by menu rows that each open a screen. Every
 * row below section 0 maps through menuIndex to one number, which picks its icon, its text and its
 * screen alike, so the three must stay in the same order. The profile comes from the application's
 * shared user body; when it is missing while signed in, reloadData fetches it and redraws the
 * table. Most screens open through the login check, but history, recordings and settings are
 * pushed directly.
 */
#include "Controller/User/UserCenterViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Common/CustomTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/Zun_Application.h"
#include "Controller/Discover/SeekFriendsViewController.h"
#include "Controller/Dynamic/DynamicViewController.h"
#include "Controller/Game/MyGamesViewController.h"
#include "Controller/Settings/SettingsViewController.h"
#include "Controller/User/MyFollowsOrFansViewController.h"
#include "Controller/User/PersonalInfoViewController.h"
#include "Controller/Video/HistoryViewController.h"
#include "Controller/Video/MyCollectsViewController.h"
#include "Controller/Video/MyRecordsViewController.h"
#include "Controller/Video/MyUploadsViewController.h"
#include "Model/User/UserBody.h"
#include "Model/User/UserInfoObject.h"
#include "View/Cell/Follows_FansCell.h"
#include "View/Cell/UserInfoCell.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"

namespace zun {

namespace {

constexpr const char* kProfileCell = "Cell1";
constexpr const char* kCountsCell = "Cell2";
constexpr const char* kMenuCell = "Cell";
// Sections 0 and 4 hold two rows and every other section holds one, so the table shows ten rows.
constexpr int kSections = 8;

// The menu entry of a row below section 0: sections 1 to 4 count their rows (section 4
// holds the recordings and the uploads), the later sections one row each.
std::size_t menuIndex(kit::IndexPath indexPath)
{
    // Section 4 row 1 gives 4 + 1 - 1 = 4, the uploads, and section 3 gives 2, the dynamics.
    // Sections 5 to 7 give their own number, so the indexes run 0 to 7 with none skipped.
    if (indexPath.section <= 4)
        return static_cast<std::size_t>(indexPath.section + indexPath.row - 1);
    return static_cast<std::size_t>(indexPath.section);
}

// The feed shows the signed-in user's own dynamics when it is given source 1. The feed's
// own feature adds that setter; until then the feed opens as it is.
template<typename Feed> void showOwnDynamics(Feed& feed)
{
    // The requires-expression is settled at compile time: for a feed type without setDynType(int),
    // this compiles to nothing.
    if constexpr (requires { feed.setDynType(1); })
        feed.setDynType(1);
}

}

std::shared_ptr<UserCenterViewController> UserCenterViewController::create()
{
    return kit::ViewController::make<UserCenterViewController>();
}

std::shared_ptr<kit::View> UserCenterViewController::sectionHeadView()
{
    // A view has one parent, so every header and footer gets an empty view of its own.
    auto view = kit::View::create();
    view->setBackgroundColor(kit::Color::clear());
    return view;
}

void UserCenterViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addNavBarLeftIcon_Zun();
    setNavigationBarTitle("我");
    addNavBarMessageButton();
    // The screen lives as long as the app, so the red dot is followed for good.
    addMessageKVO();
    addTableView(TableStyle::Grouped, SeparatorStyle::SingleLine, TabBarSpace::Shown);
    observe(Zun_Application::sharedApplication().isLoginObservable(), &UserCenterViewController::isLoginDidChange);
}

void UserCenterViewController::isLoginDidChange(bool oldValue, bool newValue)
{
    (void)oldValue;
    // New fans belong to the account that was announced them: a sign-out forgets them
    // and takes the tab's badge away.
    if (newValue || m_newFansNum == 0)
        return;
    m_newFansNum = 0;
    kit::NotificationCenter::defaultCenter().post("removeNewFansTag", nullptr);
}

void UserCenterViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    auto& app = Zun_Application::sharedApplication();
    // Scrolling to the top keeps the profile row in view. A signed-in user whose profile is not
    // loaded yet triggers a fetch that redraws the whole table when it answers. Otherwise only
    // section 0 is redrawn, which is enough to pick up profile and count changes made on other
    // screens.
    if (auto table = baseTableView()) {
        table->scrollToRowAtIndexPath({ 0, 0 }, kit::TableViewScrollPosition::Top, false);
        if (app.isLogin() && !app.userbody())
            reloadData();
        else
            table->reloadSections({ 0 }, kit::TableViewRowAnimation::None);
    }
    // Nobody may stay on this tab signed out: the shell goes back to the games tab and
    // presents the login screen.
    if (!app.isLogin())
        kit::NotificationCenter::defaultCenter().post("LogoutBySystemNotification", nullptr);
}

void UserCenterViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    auto& app = Zun_Application::sharedApplication();
    // The flag is cleared only once a push can happen. Without a navigation controller it stays
    // set and is tried again at the next appearance, and clearing it before the push makes the
    // jump happen once.
    if (!app.autoEnterMyRecords() || !navigationController())
        return;
    app.setAutoEnterMyRecords(false);
    push(MyRecordsViewController::create());
}

void UserCenterViewController::reloadData()
{
    auto& app = Zun_Application::sharedApplication();
    // A missing user id sends an empty value. The callback holds the screen weakly, so an answer
    // that arrives after the screen is gone does nothing. A failed request, or a code other than
    // 1, leaves the profile and the table untouched.
    auto url = Endpoints::url(Endpoints::kUserInfo, { { "value", app.userid().value_or("") } });
    std::weak_ptr<UserCenterViewController> weak = self<UserCenterViewController>();
    request<UserInfoObject>(url, std::nullopt, [weak](kit::Result<std::shared_ptr<UserInfoObject>> answer) {
        auto strong = weak.lock();
        if (!strong || !answer || (*answer)->code != 1)
            return;
        Zun_Application::sharedApplication().setUserbody((*answer)->body);
        if (auto table = strong->baseTableView())
            table->reloadData();
    });
}

void UserCenterViewController::push(const std::shared_ptr<kit::ViewController>& screen)
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    // Every screen opened from this tab hides the tab bar while it is on top. With no navigation
    // controller, nothing opens.
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

void UserCenterViewController::myFollowsAction()
{
    std::weak_ptr<UserCenterViewController> weak = self<UserCenterViewController>();
    checkWhetherLoginWithBlock([weak] {
        auto strong = weak.lock();
        if (!strong)
            return;
        auto list = MyFollowsOrFansViewController::create();
        // Type 1 opens the follows list and type 2, below, the fans list, both for the signed-in
        // user's id.
        list->setType(1);
        list->setUid(Zun_Application::sharedApplication().userid().value_or(""));
        strong->push(list);
    });
}

void UserCenterViewController::myFansAction()
{
    std::weak_ptr<UserCenterViewController> weak = self<UserCenterViewController>();
    checkWhetherLoginWithBlock([weak] {
        auto strong = weak.lock();
        if (!strong)
            return;
        auto& app = Zun_Application::sharedApplication();
        // The new fans are in the list about to open: they join the count, and the list
        // takes the tab's badge away when it shows.
        if (const auto& profile = app.userbody())
            profile->fans_count += strong->m_newFansNum;
        // For example, 12 fans and 3 new ones make 15, and the new count drops to 0. Without a
        // loaded profile the new ones are still zeroed but are not added anywhere.
        strong->m_newFansNum = 0;
        auto list = MyFollowsOrFansViewController::create();
        list->setType(2);
        list->setUid(app.userid().value_or(""));
        strong->push(list);
    });
}

int UserCenterViewController::numberOfSectionsInTableView(kit::TableView&)
{
    return kSections;
}

int UserCenterViewController::numberOfRowsInSection(kit::TableView&, int section)
{
    return section == 0 || section == 4 ? 2 : 1;
}

std::optional<double> UserCenterViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath indexPath)
{
    return indexPath.section == 0 && indexPath.row == 0 ? 80 : 40;
}

std::optional<double> UserCenterViewController::heightForHeaderInSection(kit::TableView&, int)
{
    return 10;
}

std::optional<double> UserCenterViewController::heightForFooterInSection(kit::TableView&, int section)
{
    // Footers of 0.01 keep the sections apart only by their 10-point headers, and the last section
    // ends with a 10-point gap.
    return section == kSections - 1 ? 10 : 0.01;
}

std::shared_ptr<kit::View> UserCenterViewController::viewForHeaderInSection(kit::TableView&, int)
{
    return sectionHeadView();
}

std::shared_ptr<kit::View> UserCenterViewController::viewForFooterInSection(kit::TableView&, int)
{
    return sectionHeadView();
}

std::shared_ptr<kit::TableViewCell> UserCenterViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto& app = Zun_Application::sharedApplication();
    // The profile is used only while signed in, so a user body left over after sign-out still
    // shows as empty cells.
    const UserBody* profile = app.isLogin() ? app.userbody().get() : nullptr;
    if (indexPath.section == 0 && indexPath.row == 0) {
        auto cell = std::dynamic_pointer_cast<UserInfoCell>(tableView.dequeueReusableCellWithIdentifier(kProfileCell));
        if (!cell) {
            cell = UserInfoCell::create(kit::TableViewCellStyle::Default, kProfileCell);
            cell->setBackgroundColor(kit::Color::whiteColor());
            CellAccessoryTools::setAccessoryViewWithImageName(*cell, "accessory");
        }
        cell->showProfile(profile);
        return cell;
    }
    if (indexPath.section == 0) {
        auto cell
            = std::dynamic_pointer_cast<Follows_FansCell>(tableView.dequeueReusableCellWithIdentifier(kCountsCell));
        if (!cell) {
            cell = Follows_FansCell::create(kit::TableViewCellStyle::Default, kCountsCell);
            cell->setBackgroundColor(kit::Color::whiteColor());
            // Targets are added only when a cell is created, so a reused cell never gets a second
            // target per button; both buttons call this screen.
            auto me = self<UserCenterViewController>();
            cell->follow()->addTarget(me, &UserCenterViewController::myFollowsAction, kit::ControlEvent::TouchUpInside);
            cell->fans()->addTarget(me, &UserCenterViewController::myFansAction, kit::ControlEvent::TouchUpInside);
        }
        // Signed out, all three counts show zero. The new-fans count goes to the cell next to the
        // stored totals.
        if (profile)
            cell->setFollows(profile->follows_count, profile->fans_count, m_newFansNum);
        else
            cell->setFollows(0, 0, 0);
        return cell;
    }
    auto cell = tableView.dequeueReusableCellWithIdentifier(kMenuCell);
    if (!cell) {
        cell = kit::TableViewCell::create(kit::TableViewCellStyle::Default, kMenuCell);
        cell->setBackgroundColor(kit::Color::whiteColor());
        CellAccessoryTools::setAccessoryViewWithImageName(*cell, "accessory");
    }
    auto index = menuIndex(indexPath);
    // kIconList and kTextList are read with at(), so each needs at least eight entries in menu
    // order, or drawing a row throws.
    cell->imageView()->setImage(CustomTools::getLocalImageWithName(kIconList.at(index)));
    cell->textLabel()->setText(kTextList.at(index));
    return cell;
}

void UserCenterViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, false);
    openMenuRow(indexPath);
}

void UserCenterViewController::openMenuRow(kit::IndexPath indexPath)
{
    // Screens are built lazily. make runs only at the moment of the push, so a gated row whose
    // login check never runs its block builds nothing.
    std::function<std::shared_ptr<kit::ViewController>()> make;
    bool gated = true;
    if (indexPath.section == 0) {
        // Both rows of section 0 open the profile editor; the counts row's follow and fans buttons
        // have their own actions.
        make = [] { return PersonalInfoViewController::create(); };
    } else {
        switch (menuIndex(indexPath)) {
        case 0:
            make = [] { return SeekFriendsViewController::create(); };
            break;
        case 1:
            make = [] { return HistoryViewController::create(); };
            gated = false;
            break;
        case 2:
            make = [] {
                auto feed = DynamicViewController::create();
                showOwnDynamics(*feed);
                return feed;
            };
            break;
        case 3:
            make = [] { return MyRecordsViewController::create(); };
            gated = false;
            break;
        case 4:
            make = [] { return MyUploadsViewController::create(); };
            break;
        case 5:
            make = [] { return MyGamesViewController::create(); };
            break;
        case 6:
            make = [] { return MyCollectsViewController::create(); };
            break;
        default:
            make = [] { return SettingsViewController::create(); };
            gated = false;
            break;
        }
    }
    if (!gated) {
        push(make());
        return;
    }
    std::weak_ptr<UserCenterViewController> weak = self<UserCenterViewController>();
    // make is copied into the block and the screen is held weakly, so a block that runs after the
    // tab is gone pushes nothing.
    checkWhetherLoginWithBlock([weak, make] {
        if (auto strong = weak.lock())
            strong->push(make());
    });
}

}

#include "Controller/User/UserCenterViewController.h"

#include "Common/Zun_Application.h"
#include "Controller/Video/MyRecordsViewController.h"
#include "Model/User/UserBody.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/NavigationController.h"

namespace zun {

namespace {

constexpr const char* kProfileCell = "Cell1";
constexpr const char* kCountsCell = "Cell2";

}

std::shared_ptr<UserCenterViewController> UserCenterViewController::create()
{
    return kit::ViewController::make<UserCenterViewController>();
}

void UserCenterViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("我");
    addTableView(1, 1, false);
}

void UserCenterViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (auto table = baseTableView())
        table->reloadSections({ 0 }, kit::TableViewRowAnimation::None);
    // Nobody may stay on this tab signed out: the shell goes back to the games tab and
    // presents the login screen.
    if (!Zun_Application::sharedApplication().isLogin())
        kit::NotificationCenter::defaultCenter().post("LogoutBySystemNotification", nullptr);
}

void UserCenterViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    auto& app = Zun_Application::sharedApplication();
    auto navigation = navigationController();
    if (!app.autoEnterMyRecords() || !navigation)
        return;
    app.setAutoEnterMyRecords(false);
    auto records = MyRecordsViewController::create();
    records->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(records, true);
}

int UserCenterViewController::numberOfRowsInSection(kit::TableView&, int section)
{
    return section == 0 ? 2 : 0;
}

std::optional<double> UserCenterViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath indexPath)
{
    return indexPath.section == 0 && indexPath.row == 0 ? 80 : 40;
}

std::shared_ptr<kit::TableViewCell> UserCenterViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto& app = Zun_Application::sharedApplication();
    const auto& profile = app.isLogin() ? app.userbody() : nullptr;
    if (indexPath.row == 0) {
        auto cell = tableView.dequeueReusableCellWithIdentifier(kProfileCell);
        if (!cell)
            cell = kit::TableViewCell::create(kit::TableViewCellStyle::Default, kProfileCell);
        cell->textLabel()->setText(profile && profile->nickname ? *profile->nickname : std::string("未登录"));
        return cell;
    }
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCountsCell);
    if (!cell)
        cell = kit::TableViewCell::create(kit::TableViewCellStyle::Value1, kCountsCell);
    // The counts are the signed-in profile's; the new fans join them as "+n".
    std::uint32_t follows = profile ? profile->follows_count : 0;
    std::uint32_t fans = profile ? profile->fans_count : 0;
    std::uint32_t newFans = profile ? m_newFansNum : 0;
    cell->textLabel()->setText("关注(" + std::to_string(follows) + ")");
    auto fansText = "粉丝(" + std::to_string(fans) + ")";
    if (newFans >= 1)
        fansText += "+" + std::to_string(newFans);
    cell->detailTextLabel()->setText(fansText);
    return cell;
}

}

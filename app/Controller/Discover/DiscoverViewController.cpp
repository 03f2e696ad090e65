/*
 * Builds the discover menu from three parallel lists, with one section per entry and one row per
 * section, and opens the screen named by the tapped section's class name. Rows 1 and 2 go through
 * checkWhetherLoginWithBlock first; the others open at once. When the view loads, it starts its
 * own location manager and stores the fix as floats, and the nearby row hands that fix to the
 * screen it builds. DiscoverLocation holds the manager setup and the services-off alert, and the
 * nearby screen reuses both.
 */
#include "Controller/Discover/DiscoverViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Common/CustomTools.h"
#include "Controller/Discover/ActivityViewController.h"
#include "Controller/Discover/HotUserViewController.h"
#include "Controller/Discover/NearbyUserViewController.h"
#include "Controller/Discover/SeekFriendsViewController.h"
#include "Controller/Game/TopGameViewController.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"

namespace zun {

namespace {

// All five rows share one identifier; a cell gets its accessory image only when it is first made,
// and reused cells keep it.
constexpr const char* kCell = "DiscoverCell";

// The screens of the rows by their class names; the nearby row is built by hand, since it
// receives the position.
std::shared_ptr<BaseViewController> screenNamed(const std::string& name)
{
    if (name == "TopGameViewController")
        return TopGameViewController::create();
    if (name == "SeekFriendsViewController")
        return SeekFriendsViewController::create();
    if (name == "HotUserViewController")
        return HotUserViewController::create();
    if (name == "ActivityViewController")
        return ActivityViewController::create();
    // Any other name, "NearbyUserViewController" included, gives null, which push ignores.
    return nullptr;
}

}

// Both screens build their manager here, so the best accuracy and the distance filter
// (kDistanceFilter, 1000) are the same for the two; the delegate is passed as a weak pointer.
std::shared_ptr<kit::LocationManager> DiscoverLocation::makeManager(
    std::weak_ptr<kit::LocationManagerDelegate> delegate)
{
    auto manager = kit::LocationManager::create();
    manager->setDesiredAccuracy(kit::LocationManager::kAccuracyBest);
    manager->setDistanceFilter(kDistanceFilter);
    manager->setDelegate(std::move(delegate));
    return manager;
}

void DiscoverLocation::showServicesOffAlert(std::weak_ptr<kit::AlertViewDelegate> delegate)
{
    // The message is empty, "取消" is the cancel button and "确定" is the one other button, whose
    // index clickedButtonAtIndex compares with kOpenSettingsIndex.
    kit::AlertView::create(DiscoverViewController::kLocationOffTitle, "", std::move(delegate), "取消", { "确定" })
        ->show();
}

std::shared_ptr<DiscoverViewController> DiscoverViewController::create()
{
    return kit::ViewController::make<DiscoverViewController>();
}

// Entry i of each list belongs to section i: section 3 is "dis_icon_nearbyuser", "附近的玩家" and
// "NearbyUserViewController". This order must match the case numbers in didSelectRowAtIndexPath.
DiscoverViewController::DiscoverViewController()
    : m_iconList { "dis_icon_topgame", "dis_icon_addfriends", "dis_icon_hotuser", "dis_icon_nearbyuser",
        "dis_icon_activity" }
    , m_textList { "热门游戏榜", "添加好友", "红人榜", "附近的玩家", "活动" }
    , m_classList { "TopGameViewController", "SeekFriendsViewController", "HotUserViewController",
        "NearbyUserViewController", "ActivityViewController" }
{
}

void DiscoverViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addNavBarLeftIcon_Zun();
    setNavigationBarTitle("发现");
    addNavBarMessageButton();
    addMessageKVO();
    addTableView(TableStyle::Grouped, SeparatorStyle::SingleLine, TabBarSpace::Shown);

    // The manager is made before the services check, so it exists even when services are off and
    // no update was started.
    m_locationManager = DiscoverLocation::makeManager(self<DiscoverViewController>());
    if (kit::LocationManager::locationServicesEnabled()) {
        m_locationManager->requestWhenInUseAuthorization();
        m_locationManager->startUpdatingLocation();
    } else {
        DiscoverLocation::showServicesOffAlert(self<DiscoverViewController>());
    }
}

// The double coordinates are narrowed to float here, and these floats are what the nearby row
// passes on.
void DiscoverViewController::didUpdateLocation(kit::LocationManager& manager, const kit::Coordinate& location)
{
    // Where the user is stays out of the console: a log is no place for it.
    kit::log("discover: position found");
    m_latitude = static_cast<float>(location.latitude);
    m_longitude = static_cast<float>(location.longitude);
    manager.stopUpdatingLocation();
}

// After a failure the position stays 0, 0; the nearby screen reads that as no fix and finds a
// position itself.
void DiscoverViewController::didFailWithError(kit::LocationManager& manager, const kit::Error& error)
{
    kit::log("error:", error.description());
    manager.stopUpdatingLocation();
    CustomTools::showTipViewWithText(kNoPositionText);
}

void DiscoverViewController::clickedButtonAtIndex(kit::AlertView&, long buttonIndex)
{
    // The cancel button does nothing here, and the menu stays without a position.
    if (buttonIndex == DiscoverLocation::kOpenSettingsIndex)
        kit::Application::sharedApplication().openURL(kit::LocationManager::kSettingsURL);
}

int DiscoverViewController::numberOfSectionsInTableView(kit::TableView&)
{
    return static_cast<int>(m_textList.size());
}

int DiscoverViewController::numberOfRowsInSection(kit::TableView&, int)
{
    return 1;
}

std::optional<double> DiscoverViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return 40;
}

std::optional<double> DiscoverViewController::heightForHeaderInSection(kit::TableView&, int)
{
    return 10;
}

std::optional<double> DiscoverViewController::heightForFooterInSection(kit::TableView&, int)
{
    return 0.01;
}

std::shared_ptr<kit::TableViewCell> DiscoverViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCell);
    if (!cell) {
        cell = kit::TableViewCell::create(kit::TableViewCellStyle::Default, kCell);
        CellAccessoryTools::setAccessoryViewWithImageName(*cell, "accessory");
    }
    // A section past the end of the lists gets a bare cell instead of reading out of range.
    const auto section = static_cast<std::size_t>(indexPath.section);
    if (section < m_textList.size()) {
        cell->imageView()->setImage(CustomTools::getLocalImageWithName(m_iconList[section]));
        cell->textLabel()->setText(m_textList[section]);
    }
    return cell;
}

void DiscoverViewController::push(const std::shared_ptr<kit::ViewController>& screen)
{
    auto navigation = navigationController();
    // A null screen, which screenNamed gives for unknown names, or a missing navigation controller
    // makes the tap do nothing.
    if (!screen || !navigation)
        return;
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

void DiscoverViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    const auto section = static_cast<std::size_t>(indexPath.section);
    if (section >= m_classList.size())
        return;
    // The login closure holds only a weak pointer and a copy of the name, so if the menu is gone
    // by then, nothing is pushed.
    std::weak_ptr<DiscoverViewController> weak = self<DiscoverViewController>();
    const std::string name = m_classList[section];
    switch (indexPath.section) {
    case 1:
    case 2:
        checkWhetherLoginWithBlock([weak, name] {
            if (auto strong = weak.lock())
                strong->push(screenNamed(name));
        });
        break;
    case 3: {
        // The fix may still be 0, 0 here; the nearby screen then asks for a position itself.
        auto nearby = NearbyUserViewController::create();
        nearby->setLatitude(m_latitude);
        nearby->setLongitude(m_longitude);
        push(nearby);
        break;
    }
    default:
        push(screenNamed(name));
        break;
    }
}

}

/*
 * Lists nearby players page by page for one position, either handed in by the menu before the view
 * loads or found by the screen's own location manager. load builds the request from the position,
 * the page and the login state, and the paged table decides through didLoadPage whether an answer
 * is kept. keepPage then replaces the list for page 1 or adds a later page to it. Rows are
 * GamePlayerCell with the readable distance as accessory text, and tapping a row acts as a tap on
 * its head picture.
 */
#include "Controller/Discover/NearbyUserViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Common/CustomTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/Zun_Application.h"
#include "Controller/Discover/DiscoverViewController.h"
#include "Controller/Discover/GamePlayerCell.h"
#include "Model/User/NearbyUserObject.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Application.h"

#include <cstdio>

namespace zun {

namespace {

constexpr const char* kNearbyUserCell = "GamePlayerCell";

// Six decimals, as the server has always been sent them.
std::string degrees(float value)
{
    char text[64];
    // "%f" prints six decimals, so 121.5 becomes "121.500000".
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

}

std::shared_ptr<NearbyUserViewController> NearbyUserViewController::create()
{
    return kit::ViewController::make<NearbyUserViewController>();
}

void NearbyUserViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("附近的玩家");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    addPullRefreshTableHeadView();

    // A coordinate of exactly 0 means that the menu had no fix yet.
    if (m_latitude != 0 && m_longitude != 0) {
        reloadData();
        return;
    }
    // Reached when either coordinate is 0; without location services, the alert asks the user to
    // turn them on instead.
    if (kit::LocationManager::locationServicesEnabled()) {
        // The manager is made only on this path; when a fix was handed in, no manager exists.
        m_locationManager = DiscoverLocation::makeManager(self<NearbyUserViewController>());
        m_locationManager->requestWhenInUseAuthorization();
        m_locationManager->startUpdatingLocation();
    } else {
        DiscoverLocation::showServicesOffAlert(self<NearbyUserViewController>());
    }
}

void NearbyUserViewController::didUpdateLocation(kit::LocationManager& manager, const kit::Coordinate& location)
{
    kit::log("nearby: position found");
    m_latitude = static_cast<float>(location.latitude);
    m_longitude = static_cast<float>(location.longitude);
    // Updates stop at the first fix, which then loads page 1; later reloads reuse this same
    // position.
    manager.stopUpdatingLocation();
    reloadData();
}

void NearbyUserViewController::didFailWithError(kit::LocationManager& manager, const kit::Error& error)
{
    kit::log("error:", error.description());
    CustomTools::showTipViewWithText(DiscoverViewController::kNoPositionText);
    // Updates go on, so that a later fix still loads the list.
    (void)manager;
}

void NearbyUserViewController::clickedButtonAtIndex(kit::AlertView&, long buttonIndex)
{
    // The settings button opens the system page; any other button, cancel included, leaves the
    // screen, since without a position the list has nothing to load.
    if (buttonIndex == DiscoverLocation::kOpenSettingsIndex)
        kit::Application::sharedApplication().openURL(kit::LocationManager::kSettingsURL);
    else
        returnAction();
}

void NearbyUserViewController::reloadData()
{
    // m_currentPage keeps step with the paged table: it is 1 here and goes up by one with each
    // loadmoreData.
    m_currentPage = 1;
    load(pagedTable()->firstPage());
}

void NearbyUserViewController::loadmoreData()
{
    ++m_currentPage;
    load(pagedTable()->nextPage());
}

void NearbyUserViewController::startRequest()
{
    // Asks again for the page the paged table is on, without moving it.
    load(pagedTable()->currentPage());
}

void NearbyUserViewController::load(PagedTable::Page page)
{
    auto& app = Zun_Application::sharedApplication();
    const std::string latitude = degrees(m_latitude);
    const std::string longitude = degrees(m_longitude);
    const std::string number = std::to_string(page.number);
    const std::string limit = std::to_string(kPageSize);
    std::string url;
    // The uid is sent only when the user is logged in; a logged-in user without a userid sends an
    // empty uid.
    if (app.isLogin())
        url = Endpoints::url(Endpoints::kNearPerson,
            { { Endpoints::kLatitude, latitude }, { Endpoints::kLongitude, longitude }, { "page", number },
                { "limit", limit }, { "uid", app.userid().value_or("") } });
    else
        url = Endpoints::url(Endpoints::kNearPerson,
            { { Endpoints::kLatitude, latitude }, { Endpoints::kLongitude, longitude }, { "page", number },
                { "limit", limit } });
    std::weak_ptr<NearbyUserViewController> weak = self<NearbyUserViewController>();
    request<NearbyUserObject>(url, std::nullopt, [weak, page](kit::Result<std::shared_ptr<NearbyUserObject>> answer) {
        auto strong = weak.lock();
        // Worked out before the screen is checked; a failed answer or a missing body counts as 0
        // rows.
        std::shared_ptr<NearbyUserObject> players = answer ? *answer : nullptr;
        const std::size_t count = players && players->body ? players->body->size() : 0;
        if (!strong)
            return;
        // An answer overtaken by a newer first page is dropped; the others are kept in
        // page order.
        strong->pagedTable()->didLoadPage(page, count, [weak, page, players] {
            // The closure holds the answer itself, so keepPage gets this request's players
            // whenever didLoadPage runs it; if the screen is gone by then, nothing is kept.
            if (auto screen = weak.lock())
                screen->keepPage(page, players);
        });
    });
}

void NearbyUserViewController::keepPage(PagedTable::Page page, const std::shared_ptr<NearbyUserObject>& players)
{
    auto table = baseTableView();
    // With a null answer, numberOfRowsInSection gives 0.
    if (page.number == 1) {
        // A failed first page replaces the list too, and the table follows, so that it
        // never shows rows the list no longer has.
        m_nearUserObj = players;
        if (table)
            table->reloadData();
    } else if (players && players->code == 1) {
        // A later page is kept only with code 1; PageSequence::keep gets the page number to add it
        // to the list.
        PageSequence::keep(m_nearUserObj, players, page.number);
        if (table)
            table->reloadData();
    }
}

std::shared_ptr<NearbyUserItem> NearbyUserViewController::itemAt(long row) const
{
    // Returns null for a missing list or any row outside it, so stale rows fall back to a height
    // of 70 and a bare cell.
    if (!m_nearUserObj || !m_nearUserObj->body || row < 0
        || static_cast<std::size_t>(row) >= m_nearUserObj->body->size())
        return nullptr;
    return (*m_nearUserObj->body)[static_cast<std::size_t>(row)];
}

int NearbyUserViewController::numberOfRowsInSection(kit::TableView&, int)
{
    return m_nearUserObj && m_nearUserObj->body ? static_cast<int>(m_nearUserObj->body->size()) : 0;
}

std::optional<double> NearbyUserViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath indexPath)
{
    auto item = itemAt(indexPath.row);
    // A row without an item gets 70, the height of a row without games.
    return item ? GamePlayerCell::getCellHeightWithItem(*item) : 70;
}

std::shared_ptr<kit::TableViewCell> NearbyUserViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<GamePlayerCell>(tableView.dequeueReusableCellWithIdentifier(kNearbyUserCell));
    if (!cell)
        cell = GamePlayerCell::create(kit::TableViewCellStyle::Default, kNearbyUserCell);
    if (auto item = itemAt(indexPath.row)) {
        cell->updateCellInfoWithItem(*item);
        // Set on every fill, because a reused cell still shows the previous player's distance.
        CellAccessoryTools::setAccessoryViewWithText(*cell, CustomTools::getReadableDistance(item->distance), 12);
    }
    return cell;
}

void NearbyUserViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto cell = std::dynamic_pointer_cast<GamePlayerCell>(tableView.cellForRowAtIndexPath(indexPath));
    // Passes an empty touch set and a null event, so the row does whatever a tap on the head
    // picture does.
    if (cell && cell->headView())
        cell->headView()->touchesEnded({}, nullptr);
}

}

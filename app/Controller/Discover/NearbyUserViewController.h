#pragma once
// The players near the device ("附近的玩家"), 20 a page, nearest first as the server sends
// them, each with its distance. The menu hands over its position; without one the screen
// asks for its own. A pull reloads page 1 with the position it has. A page answer that
// arrives after a newer first page was asked for is dropped.

#include "Controller/BaseViewController/BaseViewController.h"
#include "kit/services/LocationManager.h"
#include "kit/ui/AlertView.h"

#include <cstdint>
#include <memory>

namespace zun {

class NearbyUserItem;
class NearbyUserObject;

class NearbyUserViewController : public BaseViewController,
                                 public kit::LocationManagerDelegate,
                                 public kit::AlertViewDelegate {
public:
    [[nodiscard]] static std::shared_ptr<NearbyUserViewController> create();

    void viewDidLoad() override;

    [[nodiscard]] float latitude() const { return m_latitude; }
    void setLatitude(float latitude) { m_latitude = latitude; }
    [[nodiscard]] float longitude() const { return m_longitude; }
    void setLongitude(float longitude) { m_longitude = longitude; }
    [[nodiscard]] std::int32_t currentPage() const { return m_currentPage; }
    [[nodiscard]] const std::shared_ptr<NearbyUserObject>& nearUserObj() const { return m_nearUserObj; }
    [[nodiscard]] const std::shared_ptr<kit::LocationManager>& locationManager() const { return m_locationManager; }

    void reloadData() override;
    void loadmoreData() override;
    void startRequest();

    void didUpdateLocation(kit::LocationManager& manager, const kit::Coordinate& location) override;
    void didFailWithError(kit::LocationManager& manager, const kit::Error& error) override;
    void clickedButtonAtIndex(kit::AlertView& alertView, long buttonIndex) override;

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    NearbyUserViewController() = default;

private:
    [[nodiscard]] std::shared_ptr<NearbyUserItem> itemAt(long row) const;
    void load(PagedTable::Page page);
    // Puts an answered page into the list, in page order.
    void keepPage(PagedTable::Page page, const std::shared_ptr<NearbyUserObject>& players);

    std::int32_t m_currentPage = 1;
    float m_latitude = 0;
    float m_longitude = 0;
    std::shared_ptr<NearbyUserObject> m_nearUserObj;
    std::shared_ptr<kit::LocationManager> m_locationManager;
};

}

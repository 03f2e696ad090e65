#pragma once
// The discover tab ("发现"), the root screen of the fourth tab: five rows that open the
// game rankings, friend finding, the hot-user ranking, the players nearby and the
// activities. The menu asks for the device's position as soon as it loads, so that the
// nearby list can open with a position at once; only the first fix counts.

#include "Controller/BaseViewController/BaseViewController.h"
#include "kit/services/LocationManager.h"
#include "kit/ui/AlertView.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zun {

class DiscoverViewController : public BaseViewController,
                               public kit::LocationManagerDelegate,
                               public kit::AlertViewDelegate {
public:
    [[nodiscard]] static std::shared_ptr<DiscoverViewController> create();

    void viewDidLoad() override;

    [[nodiscard]] const std::vector<std::string>& iconList() const { return m_iconList; }
    [[nodiscard]] const std::vector<std::string>& textList() const { return m_textList; }
    [[nodiscard]] const std::vector<std::string>& classList() const { return m_classList; }
    // The first fix, 0 until one arrives.
    [[nodiscard]] float latitude() const { return m_latitude; }
    [[nodiscard]] float longitude() const { return m_longitude; }
    [[nodiscard]] const std::shared_ptr<kit::LocationManager>& locationManager() const { return m_locationManager; }

    void didUpdateLocation(kit::LocationManager& manager, const kit::Coordinate& location) override;
    void didFailWithError(kit::LocationManager& manager, const kit::Error& error) override;
    void clickedButtonAtIndex(kit::AlertView& alertView, long buttonIndex) override;

    int numberOfSectionsInTableView(kit::TableView& tableView) override;
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForFooterInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

    static constexpr const char* kLocationOffTitle = "请打开您的定位功能";
    static constexpr const char* kNoPositionText = "无法获取您的位置信息";

protected:
    friend class kit::ViewController;
    DiscoverViewController();

private:
    void push(const std::shared_ptr<kit::ViewController>& screen);

    std::vector<std::string> m_iconList;
    std::vector<std::string> m_textList;
    std::vector<std::string> m_classList;
    float m_latitude = 0;
    float m_longitude = 0;
    std::shared_ptr<kit::LocationManager> m_locationManager;
};

// Shared by the menu and the nearby screen: the location manager as both set it up, and
// the alert shown when the device offers no positions.
struct DiscoverLocation {
    [[nodiscard]] static std::shared_ptr<kit::LocationManager> makeManager(
        std::weak_ptr<kit::LocationManagerDelegate> delegate);
    static void showServicesOffAlert(std::weak_ptr<kit::AlertViewDelegate> delegate);
    // The alert's "确定" opens the location-services page of the system settings.
    static constexpr long kOpenSettingsIndex = 1;
    static constexpr double kDistanceFilter = 1000;
};

}

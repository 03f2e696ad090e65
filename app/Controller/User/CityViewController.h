#pragma once
// The second place picker: the cities of the province chosen before. A tapped city
// becomes the profile's "address" at once and both pickers go, back to the screen that
// opened the province list; the server is told meanwhile, and should it refuse, the
// profile gets its former city back.

#include "Controller/BaseViewController/BaseViewController.h"

#include <string>
#include <vector>

namespace zun {

class CityViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<CityViewController> create();

    [[nodiscard]] const std::vector<std::string>& cityArray() const { return m_cityArray; }
    void setCityArray(std::vector<std::string> cities) { m_cityArray = std::move(cities); }

    void viewDidLoad() override;
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    CityViewController() = default;

private:
    std::vector<std::string> m_cityArray;
};

}

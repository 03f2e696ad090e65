#pragma once
// The first of the two place pickers of the own profile's "城市" row: the provinces of
// the bundle's place list "area.plist", in the numeric order of its top-level keys. A
// tapped province pushes the city picker with that province's cities.
//
// The place list: a dictionary whose keys are whole numbers written as text; each value
// holds one key, the province's name, whose value is a dictionary of dictionaries whose
// keys are the city names.

#include "Controller/BaseViewController/BaseViewController.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zun {

class ProvinceViewController : public BaseViewController {
public:
    // Reads the place list at once; a missing or unreadable list gives no provinces.
    [[nodiscard]] static std::shared_ptr<ProvinceViewController> create();

    void parseProvinceInfo();
    // The cities of the province at the index into cityArray.
    void parseCityInfoWithIndexOfProvince(std::size_t index);

    [[nodiscard]] const std::vector<std::string>& provinceArray() const { return m_provinceArray; }
    [[nodiscard]] const std::vector<std::string>& cityArray() const { return m_cityArray; }

    void viewDidLoad() override;
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    ProvinceViewController() = default;

private:
    nlohmann::json m_areaDict;
    std::vector<std::string> m_proKeyArray;
    std::vector<std::string> m_provinceArray;
    std::vector<std::string> m_cityArray;
};

}

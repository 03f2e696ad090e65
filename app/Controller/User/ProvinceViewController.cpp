/*
 * Loads the bundle's place list into a dictionary once, at creation, and keeps two parallel lists:
 * the top-level keys and the province names, at the same positions, so one row index names both. A
 * tapped row rebuilds the city list from that province's entry and hands it to a newly made city
 * picker. Both levels are walked in numeric key order through numericKeys, so the dictionary's own
 * key order never decides the rows.
 */
#include "Controller/User/ProvinceViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Controller/User/CityViewController.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace zun {

namespace {

std::optional<long long> wholeNumber(const std::string& text)
{
    long long value = 0;
    // from_chars must consume the whole text: "12a" stops at 'a' and gives nothing, and so does an
    // empty text or one that starts with '+' or a space.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The keys of a dictionary in numeric order; keys that are no whole number follow in text order.
std::vector<std::string> numericKeys(const nlohmann::json& dictionary)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : dictionary.items())
        keys.push_back(key);
    // The sort is stable and calls two non-numbers equal, so they keep the order the dictionary
    // hands them over in. Numbers are compared by value: keys arriving as "10", "2", "9" leave as
    // 2, 9, 10.
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        auto x = wholeNumber(a), y = wholeNumber(b);
        if (x && y)
            return *x < *y;
        return x.has_value() && !y.has_value();
    });
    return keys;
}

}

std::shared_ptr<ProvinceViewController> ProvinceViewController::create()
{
    auto screen = kit::ViewController::make<ProvinceViewController>();
    screen->parseProvinceInfo();
    return screen;
}

void ProvinceViewController::parseProvinceInfo()
{
    // Both lists are cleared first, so a failed read leaves no provinces and a second call never
    // doubles the rows.
    m_proKeyArray.clear();
    m_provinceArray.clear();
    auto list = kit::Bundle::main().propertyList("area");
    if (!list || !list->is_object()) {
        kit::log("area list: ", list ? std::string("not a dictionary") : list.error().message);
        m_areaDict = nlohmann::json::object();
        return;
    }
    m_areaDict = std::move(*list);
    for (const auto& key : numericKeys(m_areaDict)) {
        const auto& entry = m_areaDict[key];
        // An entry without a province name is left out rather than shown blank.
        if (!entry.is_object() || entry.empty())
            continue;
        m_proKeyArray.push_back(key);
        // The province name is the entry's first key; an entry with several keys shows whichever
        // the dictionary iterates first.
        m_provinceArray.push_back(entry.begin().key());
    }
}

void ProvinceViewController::parseCityInfoWithIndexOfProvince(std::size_t index)
{
    // The list is cleared before the range check, so an index past the provinces gives no cities
    // rather than the previous province's.
    m_cityArray.clear();
    if (index >= m_proKeyArray.size())
        return;
    const auto& province = m_areaDict[m_proKeyArray[index]][m_provinceArray[index]];
    if (!province.is_object())
        return;
    // Each numbered group's own keys are the city names. They are added group by group, in numeric
    // group order.
    for (const auto& key : numericKeys(province)) {
        const auto& cities = province[key];
        if (!cities.is_object())
            continue;
        for (const auto& [city, value] : cities.items())
            m_cityArray.push_back(city);
    }
}

void ProvinceViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("省份");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
}

int ProvinceViewController::numberOfRowsInSection(kit::TableView&, int)
{
    return static_cast<int>(m_provinceArray.size());
}

std::optional<double> ProvinceViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return 40;
}

std::shared_ptr<kit::TableViewCell> ProvinceViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = kit::TableViewCell::create(kit::TableViewCellStyle::Default, "Cell");
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::Gray);
        CellAccessoryTools::setAccessoryViewWithImageName(*cell, "accessory");
    }
    cell->textLabel()->setText(m_provinceArray.at(static_cast<std::size_t>(indexPath.row)));
    return cell;
}

void ProvinceViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, false);
    parseCityInfoWithIndexOfProvince(static_cast<std::size_t>(indexPath.row));
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto cities = CityViewController::create();
    cities->setCityArray(m_cityArray);
    cities->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(cities, true);
}

}

/*
 * Lists the cities handed over by setCityArray in one plain section. A tapped city is written into
 * the shared profile, the stack pops back to the screen three from its top, and the change is sent
 * to the server. The local write follows the start of the request, so the screen leaves at once.
 * The completion handler acts only on a refusal or a failure: it restores the earlier address and
 * reloads the opener's table, provided the profile has not changed since.
 */
#include "Controller/User/CityViewController.h"

#include "Common/RequestTool/Endpoints.h"
#include "Common/Zun_Application.h"
#include "Model/User/UserBody.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"

#include <nlohmann/json.hpp>

namespace zun {

std::shared_ptr<CityViewController> CityViewController::create()
{
    return kit::ViewController::make<CityViewController>();
}

void CityViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("城市");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
}

int CityViewController::numberOfRowsInSection(kit::TableView&, int)
{
    return static_cast<int>(m_cityArray.size());
}

std::optional<double> CityViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return 40;
}

std::shared_ptr<kit::TableViewCell> CityViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = kit::TableViewCell::create(kit::TableViewCellStyle::Default, "Cell");
        // The selection style is set only at creation; every dequeued cell was made here with it.
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::Gray);
    }
    cell->textLabel()->setText(m_cityArray.at(static_cast<std::size_t>(indexPath.row)));
    return cell;
}

void CityViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, false);
    // A row outside the list is ignored after clearing the highlight.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= m_cityArray.size())
        return;
    const std::string city = m_cityArray[static_cast<std::size_t>(indexPath.row)];
    auto& app = Zun_Application::sharedApplication();
    auto navigation = navigationController();
    // The screen that opened the province list, under both pickers.
    std::shared_ptr<kit::ViewController> opener;
    // With a stack of [opener, province list, city list] the opener sits at size - 3, so a stack
    // of 5 gives index 2; a shorter stack leaves opener empty, and then nothing is popped.
    if (navigation && navigation->viewControllers().size() >= 3)
        opener = navigation->viewControllers()[navigation->viewControllers().size() - 3];

    std::shared_ptr<UserBody> profile = app.userbody();
    // The earlier address is captured before it is overwritten, so that a rollback can restore it;
    // without a profile it is nullopt.
    std::optional<std::string> former = profile ? profile->address : std::nullopt;
    RequestTool::Parameters parameters { { "uid", app.userid().value_or("") },
        { "fields", nlohmann::json { { "address", city } }.dump(4) } };
    // A weak reference, so that the pending request does not keep the opener alive.
    std::weak_ptr<kit::ViewController> weakOpener = opener;
    request<BaseObject>(Endpoints::url(Endpoints::kUpdateUserInfo), parameters,
        [profile, former, city, weakOpener](kit::Result<std::shared_ptr<BaseObject>> answer) {
            // Only a parsed answer with code 1 counts as accepted; a failed request or any other
            // code falls through to the rollback.
            if (answer && (*answer)->code == 1)
                return;
            // The city was shown before the answer; a refusal takes it back, unless the
            // profile has moved on since (another city chosen, another profile fetched).
            if (!profile || profile != Zun_Application::sharedApplication().userbody() || profile->address != city)
                return;
            profile->address = former;
            if (auto shown = std::dynamic_pointer_cast<BaseViewController>(weakOpener.lock()))
                if (auto table = shown->baseTableView())
                    table->reloadData();
        });
    // Without a profile, nothing is written locally, but the request is still sent.
    if (profile)
        profile->address = city;
    if (navigation && opener)
        navigation->popToViewController(opener, true);
}

}

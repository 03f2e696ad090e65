#pragma once
// The push settings: one switch for each kind of push alert (messages, follows, dynamics,
// comments, flowers). Each switch writes its setting at once.

#include "Controller/BaseViewController/BaseViewController.h"

namespace kit {
class Control;
}

namespace zun {

class SetPushViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<SetPushViewController> create();
    ~SetPushViewController() override;

    void viewDidLoad() override;

    // Any switch: its tag (0 to 4) names the setting.
    void pushSet(kit::Control& sender);

    int numberOfSectionsInTableView(kit::TableView& tableView) override;
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForFooterInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    SetPushViewController() = default;
};

}

#pragma once
// Account and security: the signed-in user's Zun number and phone number, the QQ number
// and the e-mail address (each opens the profile editor), and the password change. The
// values come from the profile in the state object and are read again each time the
// screen is about to appear, so a value saved in the editor shows at once.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class AccountSafeViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<AccountSafeViewController> create();
    ~AccountSafeViewController() override;

    // The tag of the value label each row carries.
    static constexpr int kValueLabelTag = 296;
    // The profile keys the editor takes for the QQ number and the e-mail address.
    static constexpr int kQQAttribute = 11;
    static constexpr int kEmailAttribute = 12;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(kit::TableView& tableView) override;
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForFooterInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    AccountSafeViewController() = default;

private:
    void openEditor(const std::string& title, int attribute);
};

}

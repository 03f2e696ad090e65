#pragma once
// The settings list of the me tab: the push settings and, for a signed-in user, account
// and security; the warning before playing on a mobile network and the high-definition
// switch; the about screen; clearing the caches; and the logout button. The rows and the
// logout button follow who was signed in when the screen was made and loaded.

#include "Controller/BaseViewController/BaseViewController.h"

#include <string>
#include <vector>

namespace kit {
class Button;
class Control;
class Switch;
}

namespace zun {

class SettingsViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<SettingsViewController> create();
    ~SettingsViewController() override;

    void viewDidLoad() override;

    // The switch of "非WIFI网络下使用提醒" and of "高清视频".
    void notificationSet(kit::Control& sender);
    void videoQulitySet(kit::Control& sender);
    // The logout button.
    void exitLoginAction();
    // Empties the picture cache, the temporary directory and the cache directory, keeping
    // the directories, and shows "清理完全!".
    void clearCaches();

    [[nodiscard]] const std::shared_ptr<kit::Button>& logoutButton() const { return m_logoutButton; }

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
    SettingsViewController() = default;
    void didCreate() override;

private:
    std::vector<std::vector<std::string>> m_rows;
    std::shared_ptr<kit::Button> m_logoutButton;
};

}

#pragma once
// The last step of the registration: the community's top players and the hot games in two
// paged strips. The user marks players to follow and games he plays, then "开始Zun" sends
// the choices, signs the new user in for this run of the app (the saved login is left as
// it was), registers the device, connects the chat channel and closes the login flow.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>
#include <string>

namespace kit {
class Button;
}

namespace zun {

class HotGameObject;
class HotUserObject;

class Reg_SelectInterestsViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<Reg_SelectInterestsViewController> create();

    [[nodiscard]] std::uint64_t uid() const { return m_uid; }
    void setUid(std::uint64_t uid) { m_uid = uid; }
    [[nodiscard]] const std::string& nickname() const { return m_nickname; }
    void setNickname(std::string nickname) { m_nickname = std::move(nickname); }
    [[nodiscard]] const std::shared_ptr<HotGameObject>& hotGameObj() const { return m_hotGameObj; }
    [[nodiscard]] const std::shared_ptr<HotUserObject>& hotUserObj() const { return m_hotUserObj; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& beginButton() const { return m_beginButton; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    void getHotGames();
    void getHotUsers();
    // The button "开始Zun".
    void beginZunAction();
    void addHotGame();
    void followHotUser();

    int numberOfSectionsInTableView(kit::TableView& tableView) override;
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> heightForFooterInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::View> viewForFooterInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    Reg_SelectInterestsViewController();

private:
    std::uint64_t m_uid = 0;
    std::string m_nickname;
    std::shared_ptr<HotGameObject> m_hotGameObj;
    std::shared_ptr<HotUserObject> m_hotUserObj;
    std::shared_ptr<kit::Button> m_beginButton;
};

}

#pragma once
// The user centre, the root screen of the "我" tab, made once by the shell and kept for
// the life of the app. Its table: the own profile row and the follows and fans counts,
// then one row each for finding friends, the play history, the own dynamics, the
// recordings and uploads, the own games, the collections and the settings. Each
// appearance scrolls to the top and refreshes the profile rows (fetching the profile
// first when a signed-in user has none yet); while nobody is signed in it asks the shell
// to go back to the login flow. After a recording was saved it opens the recordings.

#include "Controller/BaseViewController/BaseViewController.h"

#include <array>
#include <cstdint>
#include <string>

namespace zun {

class UserCenterViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<UserCenterViewController> create();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // The new fans announced by pushes since the fans list was last opened from here; the
    // shell raises it and shows its badge while it is above 0. Signing out sets it back
    // to 0, so that the next account does not inherit the previous one's new fans.
    [[nodiscard]] std::uint32_t newFansNum() const { return m_newFansNum; }
    void setNewFansNum(std::uint32_t value) { m_newFansNum = value; }

    // Fetches the signed-in user's profile into the state object, then redraws.
    void reloadData() override;

    // The two buttons of the counts row; both pass the login gate first.
    void myFollowsAction();
    void myFansAction();

    // The rows of the menu below the profile, in order.
    static constexpr std::array<const char*, 8> kTextList { "查找好友", "播放历史", "我的动态", "我的录制", "我的上传",
        "我的游戏", "我的收藏", "设置" };
    static constexpr std::array<const char*, 8> kIconList { "my_icon_seekfriends", "my_icon_history", "my_icon_dynamic",
        "my_icon_record", "my_icon_upload", "my_icon_game", "my_icon_collect", "my_icon_set" };

    int numberOfSectionsInTableView(kit::TableView& tableView) override;
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForFooterInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::View> viewForFooterInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    UserCenterViewController() = default;

private:
    void isLoginDidChange(bool oldValue, bool newValue);
    // Pushes the screen with the bottom bar hidden, animated.
    void push(const std::shared_ptr<kit::ViewController>& screen);
    // Pushes what the menu row opens, behind the login gate when the row needs one.
    void openMenuRow(kit::IndexPath indexPath);

    // The empty, clear view of every section header and footer.
    [[nodiscard]] static std::shared_ptr<kit::View> sectionHeadView();

    std::uint32_t m_newFansNum = 0;
};

}

#pragma once
// The user centre, the root screen of the "我" tab, made once by the shell and kept by it.
// Its own feature fills it; for now it has what the shell relies on: the count of new
// fans announced by push, shown in section 0 of its table, which the shell reloads; the
// return to the login flow when it is about to appear with nobody signed in; and the
// recordings list opened after a recording was saved.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>

namespace zun {

class UserCenterViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<UserCenterViewController> create();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // The new fans announced by pushes since the fans list was last opened; the shell
    // raises it and shows its badge while it is above 0.
    [[nodiscard]] std::uint32_t newFansNum() const { return m_newFansNum; }
    void setNewFansNum(std::uint32_t value) { m_newFansNum = value; }

    // Section 0: the profile row and the follows and fans row.
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    UserCenterViewController() = default;

private:
    std::uint32_t m_newFansNum = 0;
};

}

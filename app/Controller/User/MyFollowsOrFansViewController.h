#pragma once
// A paged list of users: those a user follows (type 1) or those who follow the user
// (type 2), the signed-in user's own or another user's. Each row has a follow or
// unfollow button; a tapped row opens that user's page, which writes a follow made
// there into the row's entry, so the list redraws whenever it shows again. The own
// lists also correct the profile's follows or fans count once the last page is in.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zun {

class FriendsObject;

class MyFollowsOrFansViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<MyFollowsOrFansViewController> create();

    // 1 the users that uid follows, 2 the users that follow uid; set before the push.
    [[nodiscard]] std::int32_t type() const { return m_type; }
    void setType(std::int32_t type) { m_type = type; }
    [[nodiscard]] const std::string& uid() const { return m_uid; }
    void setUid(std::string uid) { m_uid = std::move(uid); }

    // The first page with the later pages' entries appended.
    [[nodiscard]] const std::shared_ptr<FriendsObject>& followsOrfansObj() const { return m_followsOrfansObj; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void reloadData() override;
    void loadmoreData() override;

    // The row's follow button (its tag is the row).
    void followAction(kit::Control& sender);
    void cancelFollowAction(kit::Control& sender);

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    MyFollowsOrFansViewController() = default;

private:
    void startRequest(PagedTable::Page page);
    void didLoad(PagedTable::Page page, const kit::Result<std::shared_ptr<FriendsObject>>& answer);
    // Puts an answered page into the list, in page order.
    void keepPage(PagedTable::Page page, const std::shared_ptr<FriendsObject>& model, std::size_t count);
    void follow(int row, std::int32_t actionType);
    [[nodiscard]] std::size_t entryCount() const;

    std::int32_t m_type = 1;
    std::string m_uid;
    std::shared_ptr<FriendsObject> m_followsOrfansObj;
    bool m_announcedFansSeen = false;
};

}

#pragma once
// The results of a search for a keyword, paged 20 at a time with pull-to-refresh and the
// load-more footer: game videos (search type 1) or users (any other type), each user with
// a follow button. A page asked for before a refresh is dropped when it arrives late.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zun {

class FriendsObject;
class VideoObject;

class SearchResultViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<SearchResultViewController> create();

    static constexpr std::int32_t kGameVideos = 1;
    static constexpr std::int32_t kUsers = 0;

    [[nodiscard]] std::int32_t searchType() const { return m_searchType; }
    void setSearchType(std::int32_t type) { m_searchType = type; }
    [[nodiscard]] const std::string& keywords() const { return m_keywords; }
    void setKeywords(std::string keywords) { m_keywords = std::move(keywords); }
    [[nodiscard]] std::int32_t currentPage() const;
    [[nodiscard]] const std::shared_ptr<VideoObject>& videoObj() const { return m_videoObj; }
    [[nodiscard]] const std::shared_ptr<FriendsObject>& friendsObj() const { return m_friendsObj; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void reloadData() override;
    void loadmoreData() override;
    void followAction(kit::Control& sender);
    void cancelFollowAction(kit::Control& sender);

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    SearchResultViewController() = default;

private:
    void startRequest(PagedTable::Page page);
    void searchGameVideo(PagedTable::Page page);
    void searchUser(PagedTable::Page page);
    void setFollow(int row, std::int32_t actionType);

    std::int32_t m_searchType = kUsers;
    std::string m_keywords;
    std::shared_ptr<VideoObject> m_videoObj;
    std::shared_ptr<FriendsObject> m_friendsObj;
};

}

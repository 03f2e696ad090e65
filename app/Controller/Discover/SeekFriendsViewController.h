#pragma once
// Friend finding ("查找好友"): users the server recommends, paged 20 at a time, and the
// people of the address book who have an account, with an SMS invitation for those who
// have none. The address book is read on the background thread that the access answer
// comes on; the names, the request and the table are handled on the main thread. Each
// list is asked for once and kept; an answer that arrives for a list asked for before a
// newer request of the same list is dropped.

#include "Controller/BaseViewController/BaseViewController.h"
#include "Controller/Discover/UserSearchView.h"
#include "kit/ui/MessageComposeViewController.h"
#include "kit/ui/SearchBar.h"

#include <functional>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {
struct AddressBookPerson;
}

namespace zun {

class AddressFriendsItem;
class AddressFriendsObject;
class FriendsItem;
class FriendsObject;
class TabSegmentControl;

class SeekFriendsViewController : public BaseViewController,
                                  public kit::MessageComposeViewControllerDelegate,
                                  public kit::SearchBarDelegate,
                                  public UserSearchViewDelegate {
public:
    // Makes the screen that a user search pushes for its keywords (tests replace it);
    // without one a search pushes the search results screen for users.
    using SearchResultsMaker = std::function<std::shared_ptr<kit::ViewController>(const std::string& keywords)>;
    static void setSearchResultsMaker(SearchResultsMaker maker);

    [[nodiscard]] static std::shared_ptr<SeekFriendsViewController> create();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    [[nodiscard]] std::int32_t sourceType() const { return m_sourceType; }
    [[nodiscard]] std::int32_t currentPage() const { return m_recommendPages.currentPage().number; }
    [[nodiscard]] const PageSequence& recommendPages() const { return m_recommendPages; }
    [[nodiscard]] const std::vector<std::string>& nameList() const { return m_nameList; }
    [[nodiscard]] const std::shared_ptr<FriendsObject>& friendsObj() const { return m_friendsObj; }
    [[nodiscard]] const std::shared_ptr<AddressFriendsObject>& addressObj() const { return m_addressObj; }
    [[nodiscard]] const std::shared_ptr<TabSegmentControl>& segmentControl() const { return m_segment; }

    void selectedSegmentAction(kit::Control& sender);
    void getFriendsRecommendBySys();
    void loadmoreData() override;
    void readAddressPeoples();
    void getAddressBookPeopleWithPhoneStr(const std::string& phoneStr);
    void followAction(kit::Control& sender);
    void cancelFollowAction(kit::Control& sender);
    void inviteAction(kit::Control& sender);

    // The numbers and names sent for the people of an address book: the first number of
    // each person with every "-" removed, leaving out people without numbers and the
    // signed-in user's own number; the names line up with the numbers.
    struct Collected {
        std::vector<std::string> numbers;
        std::vector<std::string> names;
    };
    [[nodiscard]] static Collected collectPeople(
        const std::vector<kit::AddressBookPerson>& people, const std::string& ownPhone);
    // The SMS invitation's text for the user's zun number.
    [[nodiscard]] static std::string invitationBody(const std::string& zunNumber);

    // Search mode.
    [[nodiscard]] const std::shared_ptr<kit::SearchBar>& searchBar() const { return m_searchBar; }
    [[nodiscard]] const std::shared_ptr<UserSearchView>& searchView() const { return m_searchView; }
    void initSearch();
    void addSearchHistroyView();
    void removeSearchHistoryView();
    void updateSearchBarCancelButtonTitle();
    void beginSearchWithText(const std::string& text) override;
    bool searchBarShouldBeginEditing(kit::SearchBar& searchBar) override;
    void textDidChange(kit::SearchBar& searchBar, const std::string& searchText) override;
    void searchBarSearchButtonClicked(kit::SearchBar& searchBar) override;
    void searchBarCancelButtonClicked(kit::SearchBar& searchBar) override;

    void didFinishWithResult(kit::MessageComposeViewController& controller, kit::MessageComposeResult result) override;

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    SeekFriendsViewController() = default;

private:
    [[nodiscard]] std::shared_ptr<FriendsItem> friendAt(long row) const;
    [[nodiscard]] std::shared_ptr<AddressFriendsItem> addressAt(long row) const;
    void follow(kit::Control& sender, std::int32_t actionType);
    void reloadTable();
    // Puts an answered recommendation page into the list, in page order.
    void keepRecommendPage(PageSequence::Page page, const std::shared_ptr<FriendsObject>& friends);

    std::int32_t m_sourceType = 0;
    // The recommendation's pages; the address book is read whole.
    PageSequence m_recommendPages { kPageSize };
    std::vector<std::string> m_nameList;
    std::shared_ptr<FriendsObject> m_friendsObj;
    std::shared_ptr<AddressFriendsObject> m_addressObj;
    std::shared_ptr<TabSegmentControl> m_segment;
    std::shared_ptr<kit::SearchBar> m_searchBar;
    std::shared_ptr<kit::View> m_tableHeadView;
    std::shared_ptr<UserSearchView> m_searchView;
    std::uint64_t m_addressGeneration = 0;
    bool m_readingAddressBook = false;
};

}

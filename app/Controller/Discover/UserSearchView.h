#pragma once
// The search history under the user search box: the saved searches ("userSearchHistoyList",
// oldest first, no duplicates), a "搜索:" row for the text being typed, and a button that
// clears the history. A tap hands the chosen text to the delegate.

#include "kit/ui/TableView.h"
#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class Button;
}

namespace zun {

class UserSearchViewDelegate {
public:
    virtual ~UserSearchViewDelegate() = default;
    virtual void beginSearchWithText(const std::string& text) = 0;
};

class UserSearchView : public kit::View, public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    [[nodiscard]] static std::shared_ptr<UserSearchView> create(kit::Rect frame);

    [[nodiscard]] const std::shared_ptr<kit::TableView>& tableView() const { return m_tableView; }
    [[nodiscard]] const std::vector<std::string>& searchHistoryList() const { return m_searchHistoryList; }
    [[nodiscard]] const std::optional<std::string>& currentSearchText() const { return m_currentSearchText; }
    [[nodiscard]] int numOfSection() const { return m_numOfSection; }
    [[nodiscard]] const std::shared_ptr<kit::View>& tableFootView() const { return m_tableFootView; }
    void setDelegate(std::weak_ptr<UserSearchViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // The box's text, or none.
    void searchBarTextDidChange(const std::optional<std::string>& text);
    // A search was started with the text: it joins the history unless it is there already.
    void searchBarDidSearch(const std::string& text);
    void clearSearchHistory();

    static constexpr const char* kHistoryName = "userSearchHistoyList";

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
    friend class kit::View;
    explicit UserSearchView(kit::Rect frame);
    void didCreate() override;

private:
    void initSectionHead();
    void getSearchHistory();
    void addTableFootView();
    void saveSearchHistoryList();
    [[nodiscard]] bool isHistorySection(int section) const { return section == m_numOfSection - 1; }

    std::shared_ptr<kit::TableView> m_tableView;
    std::vector<std::string> m_searchHistoryList;
    std::optional<std::string> m_currentSearchText;
    std::shared_ptr<kit::View> m_sectionHead;
    int m_numOfSection = 1;
    std::shared_ptr<kit::View> m_tableFootView;
    std::weak_ptr<UserSearchViewDelegate> m_delegate;
};

}

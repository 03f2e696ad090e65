#pragma once
// The videos watched on this device ("播放历史"), read from the local history once when
// the screen loads and split into those watched in the 24 hours before that moment
// ("今天") and all older ones ("更早"). Each appearance redraws the rows, so counts that
// the video page changed in the records show at once; a row opens its video.

#include "Controller/BaseViewController/BaseViewController.h"

#include <memory>
#include <vector>

namespace zun {

class HistoryObject;

class HistoryViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<HistoryViewController> create();

    // A record watched less than this many seconds before the screen loaded is today's.
    static constexpr double kRecentSeconds = 86400;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    [[nodiscard]] const std::vector<std::shared_ptr<HistoryObject>>& dataList1() const { return m_dataList1; }
    [[nodiscard]] const std::vector<std::shared_ptr<HistoryObject>>& dataList2() const { return m_dataList2; }
    [[nodiscard]] const std::shared_ptr<kit::View>& recentView() const { return m_recentView; }
    [[nodiscard]] const std::shared_ptr<kit::View>& oldView() const { return m_oldView; }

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
    HistoryViewController() = default;
    void didCreate() override;

private:
    struct Section {
        const std::vector<std::shared_ptr<HistoryObject>>* records;
        std::shared_ptr<kit::View> header;
    };
    // The sections shown: the lists that hold records, today's first.
    [[nodiscard]] std::vector<Section> sections() const;
    void loadHistory();

    std::vector<std::shared_ptr<HistoryObject>> m_dataList1;
    std::vector<std::shared_ptr<HistoryObject>> m_dataList2;
    std::shared_ptr<kit::View> m_recentView;
    std::shared_ptr<kit::View> m_oldView;
};

}

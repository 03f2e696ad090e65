#pragma once
// The system notices: flowers and comments that other users gave to the user's videos
// and dynamics, newest first. A notice about a video opens the video page, one about a
// dynamic opens that dynamic; a swipe deletes a notice.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class SystemNotiViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<SystemNotiViewController> create();

    void viewDidLoad() override;
    void returnAction() override;
    void updateTable();

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    [[nodiscard]] bool answersCommitEditingStyle() const override { return true; }
    void commitEditingStyle(
        kit::TableView& tableView, kit::TableViewCellEditingStyle style, kit::IndexPath indexPath) override;
    std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;

    static constexpr const char* kTitle = "系统消息";

protected:
    friend class kit::ViewController;
    SystemNotiViewController() = default;
};

}

#pragma once
// "我的上传": the videos the signed-in user has uploaded, as the server lists them in one
// answer (the list has no further pages). A tap opens a video's page; a swipe deletes a
// video from the server, and its row goes at once, before the server answers. The user
// centre pushes it behind its login gate.

#include "Controller/BaseViewController/BaseViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace zun {

class VideoObject;

class MyUploadsViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<MyUploadsViewController> create();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // The last accepted answer; none until the first.
    [[nodiscard]] const std::shared_ptr<VideoObject>& videoObj() const { return m_videoObj; }

    // Asks for the whole list; a late answer of an earlier request is dropped.
    void reloadData() override;
    // Asks the server to delete the video; only a refused answer shows (its error text).
    void deleteVideo(const std::string& vid);
    void returnAction() override;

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

protected:
    friend class kit::ViewController;
    MyUploadsViewController() = default;

private:
    [[nodiscard]] std::size_t count() const;

    std::shared_ptr<VideoObject> m_videoObj;
};

}

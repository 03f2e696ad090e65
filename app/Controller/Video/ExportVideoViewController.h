#pragma once
// "导出视频到相册": copies chosen recordings into the photo album. The recordings list
// presents it in a navigation controller of its own and hands over its own list; each row
// has a switch that stands for the recording's export mark (kept in memory only, so it
// shows again when the screen is opened anew from the same list). "全选" switches every row
// on, "反选" every row off, and "保存" copies the marked movies into the album one after
// another under a progress indicator, clears their marks, reports a movie that could not
// be copied (missing, or no room) and closes. A failed copy never touches the recording.

#include "Controller/BaseViewController/BaseViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class Button;
class ImageView;
}

namespace zun {

class RecordObject;

class ExportVideoViewController : public BaseViewController {
public:
    using RecordList = std::vector<std::shared_ptr<RecordObject>>;

    [[nodiscard]] static std::shared_ptr<ExportVideoViewController> create();

    void viewDidLoad() override;

    [[nodiscard]] const std::shared_ptr<RecordList>& dataList() const { return m_dataList; }
    void setDataList(std::shared_ptr<RecordList> list) { m_dataList = std::move(list); }
    [[nodiscard]] const std::shared_ptr<kit::ImageView>& bottom() const { return m_bottom; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& saveButton() const { return m_saveButton; }
    [[nodiscard]] bool isExporting() const { return m_exporting; }

    void sureAction();
    void selectAllAction();
    void unselectallAction();
    void selectAction(kit::Control& sender);
    // Back: closes the screen; the marks stay.
    void returnAction() override;
    // Gives a row its switch, whose tag is the row number.
    void setCellAccessorySwitchView(kit::TableViewCell& cell, int tag);

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    ExportVideoViewController();

private:
    void exportNext();
    void showProgress(std::uint64_t copied, std::uint64_t total);
    void finishExport();
    void markAll(std::int32_t mark);

    std::shared_ptr<kit::ImageView> m_bottom;
    std::shared_ptr<RecordList> m_dataList;
    std::shared_ptr<kit::Button> m_saveButton;
    // The export under way: the movies in order, the next one, and what went wrong.
    bool m_exporting = false;
    std::vector<std::string> m_movies;
    std::size_t m_next = 0;
    std::vector<kit::Error> m_errors;
};

}

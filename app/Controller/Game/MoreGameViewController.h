#pragma once
// All videos of one featured video class of the games home, two to a row, paged 20 at a
// time with pull-to-refresh and the load-more footer. The opener names the class; a tap
// on a video opens it.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zun {

class VideoItem;
class VideoObject;

class MoreGameViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<MoreGameViewController> create();

    void viewDidLoad() override;

    // The video class; set before the push. Its name is the bar's title.
    [[nodiscard]] std::int32_t class_id() const { return m_class_id; }
    void setClass_id(std::int32_t classId) { m_class_id = classId; }
    [[nodiscard]] const std::optional<std::string>& class_name() const { return m_class_name; }
    void setClass_name(std::optional<std::string> name) { m_class_name = std::move(name); }
    // The videos of every page loaded; none before the first accepted answer.
    [[nodiscard]] const std::shared_ptr<VideoObject>& videoObj() const { return m_videoObj; }
    [[nodiscard]] std::int32_t currentPage() const;

    void reloadData() override;
    void loadmoreData() override;
    void startRequest(PagedTable::Page page);

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    MoreGameViewController() = default;

private:
    // Puts an answered page into the list, in page order.
    void keepPage(PagedTable::Page page, const std::shared_ptr<VideoObject>& videos);
    [[nodiscard]] std::shared_ptr<VideoItem> videoAt(std::size_t index) const;

    std::int32_t m_class_id = 0;
    std::optional<std::string> m_class_name;
    std::shared_ptr<VideoObject> m_videoObj;
};

}

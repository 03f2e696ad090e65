#pragma once
// The videos the signed-in user collected ("我的收藏"), asked from the server each time
// the screen is about to appear and on pull-to-refresh. The server gives the whole list
// in one answer. Only the answer to the latest request counts, and a refused or failed
// one leaves the list shown as it was. A row opens its video.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>
#include <memory>

namespace zun {

class CollectionObject;

class MyCollectsViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<MyCollectsViewController> create();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // None until the first accepted answer.
    [[nodiscard]] const std::shared_ptr<CollectionObject>& collectionObj() const { return m_collectionObj; }

    void reloadData() override;

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    MyCollectsViewController() = default;

private:
    std::shared_ptr<CollectionObject> m_collectionObj;
    // Moves on with each request, so that an answer overtaken by a newer request is dropped.
    std::uint64_t m_generation = 0;
};

}

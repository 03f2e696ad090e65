#pragma once
// The about screen: the app's icon and version, the welcome pages and the check for a new
// version, and a one-line notice at the bottom.

#include "Controller/BaseViewController/BaseViewController.h"

namespace kit {
class Label;
}

namespace zun {

class AboutUsViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<AboutUsViewController> create();
    ~AboutUsViewController() override;

    void viewDidLoad() override;

    [[nodiscard]] const std::shared_ptr<kit::Label>& versionLabel() const { return m_versionLabel; }

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    AboutUsViewController() = default;

private:
    std::shared_ptr<kit::Label> m_versionLabel;
};

}

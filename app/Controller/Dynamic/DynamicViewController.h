#pragma once
// The dynamics feed: a paged list of dynamics, each a DynamicCell with its comment thread,
// where a signed-in user comments, answers other comments and deletes their own. One
// screen class serves three sources chosen before it shows: the feed of the second tab
// (0), the signed-in user's own dynamics (1) and one dynamic named by its id (2). The
// comment input and requests are a DynamicCommentHost's.
//
// The feed of the tab lives as long as the app, so it follows the signed-in user: a
// sign-out empties it and another user's sign-in loads that user's feed.

#include "Controller/BaseViewController/BaseViewController.h"
#include "View/CustomView/CommentLabel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zun {

class DynamicCommentHost;
class DynamicItem;
class DynamicObject;

class DynamicViewController : public BaseViewController, public CommentLabelTarget {
public:
    static constexpr int kFeed = 0;
    static constexpr int kOwnDynamics = 1;
    static constexpr int kOneDynamic = 2;

    [[nodiscard]] static std::shared_ptr<DynamicViewController> create();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    [[nodiscard]] int dynType() const { return m_dynType; }
    void setDynType(int type) { m_dynType = type; }
    [[nodiscard]] const std::optional<std::string>& did() const { return m_did; }
    void setDid(std::optional<std::string> did) { m_did = std::move(did); }
    [[nodiscard]] const std::shared_ptr<DynamicObject>& dynamic() const { return m_dynamic; }
    void setDynamic(std::shared_ptr<DynamicObject> dynamic) { m_dynamic = std::move(dynamic); }
    [[nodiscard]] int commentType() const;
    void setCommentType(int type);
    [[nodiscard]] const std::shared_ptr<DynamicCommentHost>& commentHost() const { return m_commentHost; }

    // The first page (first load and pull-to-refresh) and the next page (the footer).
    void reloadData() override;
    void loadmoreData() override;
    void startRequest(PagedTable::Page page);

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> estimatedHeightForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

    void commentAction(kit::Control& sender);
    void commentGestureRegAction(CommentLabel& line) override;

protected:
    friend class kit::ViewController;
    DynamicViewController() = default;

private:
    // The dynamic of a row, none for a row the list does not have.
    [[nodiscard]] DynamicItem* itemAt(int row) const;
    // Puts an answered page into the list, in page order.
    void keepPage(PagedTable::Page page, const std::shared_ptr<DynamicObject>& model);
    void isLoginDidChange(bool oldValue, bool newValue);
    // The signed-in user now; none while nobody is signed in.
    [[nodiscard]] static std::optional<std::string> currentUser();
    void followSignedInUser();

    int m_dynType = kFeed;
    std::optional<std::string> m_did;
    std::shared_ptr<DynamicObject> m_dynamic;
    std::shared_ptr<DynamicCommentHost> m_commentHost;
    // The user whose list is held or asked for.
    std::optional<std::string> m_listUser;
};

}

#pragma once
// The base of every screen of the app. It draws the screen's own navigation bar (title,
// back button with an unread count, logo, message button with its red dot, add button),
// offers the standard table with pull-to-refresh and the load-more footer, the two tab
// strips and the right swipe that goes back, keeps the screen in portrait with a light
// status bar and reports its page to the analytics kit. Its services send server
// requests and show the error text of a failed answer, gate actions behind login, follow
// users, present the login and record screens, and take the real-time channel's
// callbacks while this screen is the one that appeared last.
//
// Screens derive from it, run the base's viewDidLoad first, and override the hooks
// reloadData (first page), loadmoreData (next page), returnAction and addAction.
// BaseViewController.cpp holds the frame, BaseViewControllerServices.cpp the services.

#include "Common/RequestTool/RequestTool.h"
#include "Common/SocketManager/SocketIOManagerCallBack.h"
#include "Controller/BaseViewController/RefreshTableFootView.h"
#include "kit/ui/RefreshTableHeaderView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
class Button;
class Control;
class Image;
struct Notification;
}

namespace zun {

class MessageItem;
class TabSegmentControl;

class BaseViewController : public kit::ViewController,
                           public kit::TableViewDataSource,
                           public kit::TableViewDelegate,
                           public kit::RefreshTableHeaderDelegate,
                           public RefreshTableFootViewDelegate,
                           public SocketIOManagerCallBack {
public:
    using Block = RequestTool::Block;
    using SegmentAction = std::function<void(kit::Control& sender)>;

    // The bare screen (the shell's middle tab stands on one).
    [[nodiscard]] static std::shared_ptr<BaseViewController> create();
    ~BaseViewController() override;

    // The tag of the red dot inside the message button.
    static constexpr int kNewMessageTag = 296;
    // The page size of every paged list: a page of exactly this many items may have a next.
    static constexpr int kPageSize = 20;

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    [[nodiscard]] bool shouldAutorotate() const override { return false; }
    [[nodiscard]] unsigned supportedInterfaceOrientations() const override
    {
        return kit::InterfaceOrientationMask::Portrait;
    }
    [[nodiscard]] kit::StatusBarStyle preferredStatusBarStyle() const override
    {
        return kit::StatusBarStyle::LightContent;
    }

    // The screen's class name without its namespace ("ChatViewController"), under which
    // the analytics kit counts the screen.
    [[nodiscard]] std::string className() const;

    // Hook with an empty body; the games home and the about screen call it.
    virtual void addGuideView() { }

    // The red dot follows the state object's unread flag from addMessageKVO to
    // removeMessageKVO.
    void addMessageKVO();
    void removeMessageKVO();
    // An observed value changed; screens that observe more run the base first.
    virtual void observeValueForKeyPath(std::string_view keyPath, std::int64_t oldValue, std::int64_t newValue);

    // The right swipe that goes back; the navigation controller adds it to pushed screens.
    void addSwipeGesture();

    // The standard table: style 0 plain or 1 grouped, separator style 0 none or 1 line.
    void addTableView(int style, int separatorStyle, bool tabBarHidden);

    // The bar.
    void setNavigationBarTitle(const std::string& title);
    void addNavBarReturnButton();
    // Shows an unread count on the back button: 0 changes nothing, below 100 "(n)", else
    // "(n+)"; the button's tag keeps n.
    void updateReturnButtonTitle(std::int32_t count);
    // Hook: goes back. A request already sent still completes.
    virtual void returnAction();
    void addNavBarLeftIcon_Zun();
    void addNavBarMessageButton();
    void SNSAction();
    void addNavBarNewMessageTag();
    void removeNewMessgaeTag();
    void addNavBarAddButton();
    void removeNavAddButton();
    // Hook with an empty body.
    virtual void addAction() { }

    // The full-width tab strip under the bar: added to the view, index 0 selected at once
    // (which runs the action). An empty list adds nothing.
    std::shared_ptr<TabSegmentControl> addSegmentSelectedControlWithItems(
        const std::vector<std::string>& items, SegmentAction selectAction);
    template<typename T>
    std::shared_ptr<TabSegmentControl> addSegmentSelectedControlWithItems(
        const std::vector<std::string>& items, void (T::*selectAction)(kit::Control&))
    {
        return addSegmentSelectedControlWithItems(items, boundAction(selectAction));
    }
    // The compact tab strip for the screen to place; nothing selected yet.
    [[nodiscard]] std::shared_ptr<TabSegmentControl> getSegmentControlWithItems(
        const std::vector<std::string>& items, SegmentAction selectAction);
    template<typename T>
    [[nodiscard]] std::shared_ptr<TabSegmentControl> getSegmentControlWithItems(
        const std::vector<std::string>& items, void (T::*selectAction)(kit::Control&))
    {
        return getSegmentControlWithItems(items, boundAction(selectAction));
    }

    // Paging hooks: the next page and the first page. The base only shows "由子类实现!".
    virtual void loadmoreData();
    virtual void reloadData();

    // Services.
    // Sends the request through RequestTool (a GET without parameters, a form POST with
    // them), shows the error text of an answer whose code is not 1, runs the block, then
    // ends a running pull-to-refresh. The block keeps this screen alive until it has run.
    void getCurrentDataWithUrl(const std::string& url, const std::optional<RequestTool::Parameters>& parameter,
        const std::optional<std::string>& objectClassName, Block block);
    // The multipart picture upload; the block gets the answer unchanged.
    void uploadImageWithUrl(const std::string& url, const std::optional<RequestTool::Parameters>& parameter,
        const std::shared_ptr<const kit::Image>& image, const std::optional<std::string>& objectClassName, Block block);
    // Refreshes the signed-in user's profile in the state object.
    virtual void getUserInfo();
    // Fetches the head picture of a new chat partner ("getUserPhoto").
    void getUserHead(const kit::Notification& notification);
    // Follows (1) or unfollows (0) the user; the block runs only after a successful answer.
    void followUid(const std::string& uid, std::int32_t actionType, std::function<void()> block);
    void presentLoginVC();
    // Runs the block at once while signed in; otherwise presents the login screen and
    // drops the block.
    void checkWhetherLoginWithBlock(const std::function<void()>& block);
    void presentRecordScreenVC();

    // The load-more footer.
    void addRefreshTableFootView();
    void removeRefreshTableFootView();
    void refreshTableFootDidRefresh(RefreshTableFootView& view) override;

    // Pull-to-refresh.
    void addPullRefreshTableHeadView();
    void reloadTableViewDataSource();
    void doneLoadingTableViewData();
    void refreshTableHeaderDidTriggerRefresh(kit::RefreshTableHeaderView& view) override;
    [[nodiscard]] bool refreshTableHeaderDataSourceIsLoading(kit::RefreshTableHeaderView& view) override;
    [[nodiscard]] std::optional<double> refreshTableHeaderDataSourceLastUpdated(
        kit::RefreshTableHeaderView& view) override;

    // Scrolling of the standard table.
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;

    // Table hooks.
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;

    // The real-time channel's callbacks.
    void SocketIOManagerDidReceiveMessage(const nlohmann::json& message) override;
    void SocketIOManagerDidSendMessage(const nlohmann::json& message) override;
    void SocketIOManagerFailSendMessage(const nlohmann::json& message) override;
    [[nodiscard]] bool respondsToDidReceiveMessage() const override { return true; }
    // Vibrates, then plays the short message alert.
    void playNewMessageAudio();

    // Accessors.
    [[nodiscard]] std::uint32_t origin_Y() const { return m_origin_Y; }
    [[nodiscard]] const std::shared_ptr<kit::View>& navBarBgImgView() const { return m_navBarBgImgView; }
    void setNavBarBgImgView(std::shared_ptr<kit::View> view) { m_navBarBgImgView = std::move(view); }
    [[nodiscard]] const std::shared_ptr<kit::TableView>& baseTableView() const { return m_baseTableView; }
    void setBaseTableView(std::shared_ptr<kit::TableView> table) { m_baseTableView = std::move(table); }
    [[nodiscard]] const std::shared_ptr<kit::Button>& returnBtn() const { return m_returnBtn; }
    void setReturnBtn(std::shared_ptr<kit::Button> button) { m_returnBtn = std::move(button); }
    [[nodiscard]] const std::shared_ptr<kit::Button>& messageBtn() const { return m_messageBtn; }
    void setMessageBtn(std::shared_ptr<kit::Button> button) { m_messageBtn = std::move(button); }
    [[nodiscard]] const std::shared_ptr<kit::Button>& moreBtn() const { return m_moreBtn; }
    [[nodiscard]] const std::shared_ptr<kit::RefreshTableHeaderView>& refreshHeaderView() const
    {
        return m_refreshHeaderView;
    }
    [[nodiscard]] const std::shared_ptr<RefreshTableFootView>& refreshFootView() const { return m_refreshFootView; }
    [[nodiscard]] bool isReloading() const { return m_reloading; }

protected:
    BaseViewController() = default;

private:
    template<typename T> SegmentAction boundAction(void (T::*action)(kit::Control&))
    {
        std::weak_ptr<T> weak = self<T>();
        return [weak, action](kit::Control& sender) {
            if (auto strong = weak.lock())
                ((*strong).*action)(sender);
        };
    }
    // Stores the send status (3 sent, 2 failed) of a sent message and updates its open chat.
    void reportDelivery(const nlohmann::json& message, std::int32_t status);

    std::uint32_t m_origin_Y = 0;
    std::shared_ptr<kit::RefreshTableHeaderView> m_refreshHeaderView;
    bool m_reloading = false;
    std::shared_ptr<RefreshTableFootView> m_refreshFootView;
    std::shared_ptr<kit::Button> m_moreBtn;
    std::shared_ptr<kit::View> m_navBarBgImgView;
    std::shared_ptr<kit::TableView> m_baseTableView;
    std::shared_ptr<kit::Button> m_returnBtn;
    std::shared_ptr<kit::Button> m_messageBtn;
    std::uint64_t m_messageObservation = 0;
};

}

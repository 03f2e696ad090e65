#pragma once
// The base of every screen of the app. A screen is put together from small parts that it
// holds: its own navigation bar (ScreenNavigationBar: title, back button with an unread
// count, logo, message button with its red dot, add button), one paged list part per list
// (PagedTable: table, pull-to-refresh, load-more footer, its own page state) and its
// requests (ScreenRequests: error text, typed requests, login gate, following, the login
// and record screens). This class is the facade over those parts and keeps the operation
// names every screen calls. It also offers the two tab strips and the right swipe that
// goes back, keeps the screen in portrait with a light status bar, reports its page to
// the analytics kit, and hears the message inbox's news while it is the screen that
// appeared last.
//
// A new screen is short (GameViewController is the example to copy):
//
//     class HotVideosViewController : public BaseViewController {
//         void viewDidLoad() override
//         {
//             BaseViewController::viewDidLoad();           // always first
//             setNavigationBarTitle("热门");
//             addNavBarReturnButton();
//             addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
//             addPullRefreshTableHeadView();
//             auto& app = Zun_Application::sharedApplication();
//             observe(app.isLoginObservable(), &HotVideosViewController::loginChanged);
//             reloadData();
//         }
//         void loginChanged(bool oldValue, bool newValue) { ... }
//         void reloadData() override { load(pagedTable()->firstPage()); }
//         void loadmoreData() override { load(pagedTable()->nextPage()); }
//         void load(PagedTable::Page page)
//         {
//             std::weak_ptr<HotVideosViewController> weak = self<HotVideosViewController>();
//             auto url = Endpoints::url(Endpoints::kHotVideos, { { "page", std::to_string(page.number) } });
//             request<VideoObject>(url, std::nullopt, [weak, page](kit::Result<std::shared_ptr<VideoObject>> answer) {
//                 auto strong = weak.lock();   // the error text is already shown
//                 if (!strong)
//                     return;
//                 auto videos = answer ? *answer : nullptr;
//                 std::size_t count = videos && videos->body ? videos->body->size() : 0;
//                 // Kept in page order; an answer for a list refreshed since is dropped.
//                 strong->pagedTable()->didLoadPage(page, count, [weak, page, videos] {
//                     if (auto screen = weak.lock())
//                         ...PageSequence::keep(screen->m_videos, videos, page.number), reload
//                 });
//             });
//         }
//     };
//
// Screens run the base's viewDidLoad first and override the hooks reloadData (first
// page), loadmoreData (next page), returnAction and addAction.

#include "Common/RequestTool/RequestTool.h"
#include "Common/SocketManager/MessageInbox.h"
#include "Controller/BaseViewController/PagedTable.h"
#include "Controller/BaseViewController/ScreenNavigationBar.h"
#include "Controller/BaseViewController/ScreenRequests.h"
#include "kit/foundation/Observable.h"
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
class MessageObject;
class TabSegmentControl;

class BaseViewController : public kit::ViewController,
                           public kit::TableViewDataSource,
                           public kit::TableViewDelegate,
                           public MessageInboxListener {
public:
    using Block = RequestTool::Block;
    using SegmentAction = std::function<void(kit::Control& sender)>;

    // The bare screen (the shell's middle tab stands on one).
    [[nodiscard]] static std::shared_ptr<BaseViewController> create();
    ~BaseViewController() override;

    // The tag of the red dot inside the message button.
    static constexpr int kNewMessageTag = ScreenNavigationBar::kNewMessageTag;
    // The page size of every paged list: a page of exactly this many items may have a next.
    static constexpr int kPageSize = PagedTable::kDefaultPageSize;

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

    // Calls method(oldValue, newValue) of this screen on every set of the observable, for
    // as long as the screen lives: the observation holds the screen weakly and ends with
    // it. Returns the observation's id for an earlier removeObserver.
    template<class T, class Value, class Old, class New>
    std::uint64_t observe(kit::Observable<Value>& observable, void (T::*method)(Old, New))
    {
        std::weak_ptr<T> weak = self<T>();
        return observable.observe(
            std::weak_ptr<const void>(weak), [weak, method](const Value& oldValue, const Value& newValue) {
                if (auto strong = weak.lock())
                    ((*strong).*method)(oldValue, newValue);
            });
    }

    // The red dot follows the state object's unread flag from addMessageKVO to
    // removeMessageKVO.
    void addMessageKVO();
    void removeMessageKVO();
    // An observed value changed; screens that observe more run the base first.
    virtual void observeValueForKeyPath(std::string_view keyPath, std::int64_t oldValue, std::int64_t newValue);

    // The right swipe that goes back; the navigation controller adds it to pushed screens
    // that take it. A screen whose own gestures a swipe would disturb takes none.
    void addSwipeGesture();
    [[nodiscard]] virtual bool takesSwipeBackGesture() const { return true; }

    // The standard table under the bar, down to the tab bar or the bottom of the screen;
    // the screen is its data source and delegate. Its part is pagedTable().
    void addTableView(TableStyle style, SeparatorStyle separatorStyle, TabBarSpace tabBar);
    // The same with the app's numbers: style 0 plain or 1 grouped, separator style 0 none
    // or 1 line, and whether the tab bar is hidden.
    void addTableView(int style, int separatorStyle, bool tabBarHidden);
    // Another list on the screen, with its own paging; the screen is its data source and
    // delegate, and the part runs the actions set on it.
    std::shared_ptr<PagedTable> addPagedTable(kit::Rect frame, TableStyle style, SeparatorStyle separatorStyle);
    // The part of the standard table, none before addTableView.
    [[nodiscard]] const std::shared_ptr<PagedTable>& pagedTable() const { return m_table; }
    // The part whose table is the scroll view, if any.
    [[nodiscard]] std::shared_ptr<PagedTable> pagedTableFor(const kit::ScrollView& scrollView) const;

    // The bar.
    [[nodiscard]] ScreenNavigationBar* navigationBar() const { return m_navigationBar.get(); }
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

    // Paging hooks of the standard table: the next page and the first page. The base
    // only shows "由子类实现!".
    virtual void loadmoreData();
    virtual void reloadData();

    // Requests (the screen's ScreenRequests).
    [[nodiscard]] ScreenRequests& requests();
    // Sends the request through RequestTool (a GET without parameters, a form POST with
    // them), shows the error text of an answer whose code is not 1, runs the block, then
    // ends a running pull-to-refresh of the standard table. The block keeps this screen
    // alive until it has run.
    void getCurrentDataWithUrl(const std::string& url, const std::optional<RequestTool::Parameters>& parameter,
        const std::optional<std::string>& objectClassName, Block block);
    // The same for a model of class T: the block gets the model or an error.
    template<class T>
    void request(const std::string& url, const std::optional<RequestTool::Parameters>& parameters,
        RequestTool::ModelBlock<T> block)
    {
        requests().request<T>(url, parameters, std::move(block));
    }
    // The multipart picture upload; the block gets the answer unchanged.
    void uploadImageWithUrl(const std::string& url, const std::optional<RequestTool::Parameters>& parameter,
        const std::shared_ptr<const kit::Image>& image, const std::optional<std::string>& objectClassName, Block block);
    // Refreshes the signed-in user's profile in the state object (the login manager's).
    virtual void getUserInfo();
    // Fetches the head picture of a new chat partner ("getUserPhoto").
    void getUserHead(const kit::Notification& notification);
    // Hook: getUserHead has stored the picture of a chat partner. Empty in the base.
    virtual void didUpdateUserHead(const MessageObject& partner) { (void)partner; }
    // Follows (1) or unfollows (0) the user; the block runs only after a successful answer.
    void followUid(const std::string& uid, std::int32_t actionType, std::function<void()> block);
    void presentLoginVC();
    // Runs the block at once while signed in; otherwise presents the login screen and
    // drops the block.
    void checkWhetherLoginWithBlock(const std::function<void()>& block);
    void presentRecordScreenVC();

    // The load-more footer of the standard table.
    void addRefreshTableFootView();
    void removeRefreshTableFootView();
    void refreshTableFootDidRefresh(RefreshTableFootView& view);

    // Pull-to-refresh of the standard table.
    void addPullRefreshTableHeadView();
    void reloadTableViewDataSource();
    void doneLoadingTableViewData();
    void refreshTableHeaderDidTriggerRefresh(kit::RefreshTableHeaderView& view);
    [[nodiscard]] bool refreshTableHeaderDataSourceIsLoading(kit::RefreshTableHeaderView& view);
    [[nodiscard]] std::optional<double> refreshTableHeaderDataSourceLastUpdated(kit::RefreshTableHeaderView& view);

    // Scrolling of the screen's lists, handed to the part of the scrolled table.
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;

    // Table hooks.
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;

    // The real-time channel's callbacks, which the message inbox takes for the whole app
    // (the channel's delegate is the inbox, not a screen); these hand a message to it.
    void SocketIOManagerDidReceiveMessage(const nlohmann::json& message);
    void SocketIOManagerDidSendMessage(const nlohmann::json& message);
    void SocketIOManagerFailSendMessage(const nlohmann::json& message);
    // Vibrates, then plays the short message alert.
    void playNewMessageAudio();

    // Accessors.
    [[nodiscard]] std::uint32_t origin_Y() const { return m_origin_Y; }
    [[nodiscard]] std::shared_ptr<kit::View> navBarBgImgView() const;
    void setNavBarBgImgView(std::shared_ptr<kit::View> view);
    [[nodiscard]] std::shared_ptr<kit::TableView> baseTableView() const;
    // Makes the table the standard one, in a part of its own.
    void setBaseTableView(std::shared_ptr<kit::TableView> table);
    [[nodiscard]] std::shared_ptr<kit::Button> returnBtn() const;
    void setReturnBtn(std::shared_ptr<kit::Button> button);
    [[nodiscard]] std::shared_ptr<kit::Button> messageBtn() const;
    void setMessageBtn(std::shared_ptr<kit::Button> button);
    [[nodiscard]] std::shared_ptr<kit::Button> moreBtn() const;
    [[nodiscard]] std::shared_ptr<kit::RefreshTableHeaderView> refreshHeaderView() const;
    [[nodiscard]] std::shared_ptr<RefreshTableFootView> refreshFootView() const;
    [[nodiscard]] bool isReloading() const { return m_table && m_table->isReloading(); }

protected:
    friend class kit::ViewController;
    BaseViewController() = default;

    // An action that runs method on this screen while it lives (buttons hold it).
    template<typename T> std::function<void()> weakAction(void (T::*method)())
    {
        std::weak_ptr<T> weak = self<T>();
        return [weak, method] {
            if (auto strong = weak.lock())
                ((*strong).*method)();
        };
    }

private:
    template<typename T> SegmentAction boundAction(void (T::*action)(kit::Control&))
    {
        std::weak_ptr<T> weak = self<T>();
        return [weak, action](kit::Control& sender) {
            if (auto strong = weak.lock())
                ((*strong).*action)(sender);
        };
    }
    // Installs a list part: the screen becomes its table's data source and delegate.
    void adoptPagedTable(const std::shared_ptr<PagedTable>& part);
    void receiveRemoteNotDidChange(bool oldValue, bool newValue);

    std::uint32_t m_origin_Y = 0;
    std::unique_ptr<ScreenNavigationBar> m_navigationBar;
    std::shared_ptr<PagedTable> m_table;
    std::vector<std::shared_ptr<PagedTable>> m_pagedTables;
    std::optional<ScreenRequests> m_requests;
    std::uint64_t m_messageObservation = 0;
};

}

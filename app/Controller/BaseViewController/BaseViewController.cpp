/*
 * The base of the app's screens. On load it hides the system navigation bar, paints a grey
 * background and builds its own bar, 20 points down on system 7 and later. From viewWillAppear to
 * viewWillDisappear it logs a page view under its class name and listens for new chat partners,
 * and each time it appears it becomes the inbox's front listener. Every paged table it makes or
 * adopts takes it as delegate and data source, and it routes scroll events back to the table that
 * scrolled. The main table calls reloadData and loadmoreData, which subclasses override, and the
 * accessors return null before the bar or table exists.
 */
#include "Controller/BaseViewController/BaseViewController.h"

#include "Category/ImageTools.h"
#include "Common/CustomTools.h"
#include "Common/ScreenMetrics.h"
#include "Common/SocketManager/MessageInbox.h"
#include "Common/Zun_Application.h"
#include "Controller/SNS/MessageViewController.h"
#include "View/CustomView/TabSegmentControl.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/Image.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/SwipeGestureRecognizer.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace zun {

namespace {

// Zun_Application announces each newly added chat partner under this name; a screen hears it only
// while it is on show.
constexpr const char* kUserPhotoNotification = "getUserPhoto";
// The key path that receiveRemoteNotDidChange reports; observeValueForKeyPath ignores every other
// one.
constexpr const char* kReceiveRemoteNotKeyPath = "receiveRemoteNot";

}

std::shared_ptr<BaseViewController> BaseViewController::create()
{
    return kit::ViewController::make<BaseViewController>();
}

BaseViewController::~BaseViewController()
{
    // Drops every registration this object still holds, so the center keeps no callback for a
    // destroyed screen.
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

std::string BaseViewController::className() const
{
    // typeid of *this gives the dynamic type, so each subclass logs page views under its own name.
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, freed below; on failure status is nonzero and the
    // raw mangled name is used instead.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    // Keeps only what follows the last "::", e.g. "zun::SeekFriendsViewController" becomes
    // "SeekFriendsViewController".
    if (auto colon = name.rfind("::"); colon != std::string::npos)
        name.erase(0, colon + 2);
    return name;
}

void BaseViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    if (auto nav = navigationController())
        nav->setNavigationBarHidden(true);
    view()->setBackgroundColor(kit::Color::rgb255(228, 228, 228));
    // m_origin_Y has to be set before the bar is built, since the bar, the tables and the segment
    // controls are all placed from it.
    if (kit::Device::currentDevice().systemVersionNumber() >= 7)
        m_origin_Y = 20;
    // The add methods for title, return button, logo, message and add button use this bar without
    // checking, so a subclass calls them only after this viewDidLoad.
    m_navigationBar = std::make_unique<ScreenNavigationBar>(*view(), m_origin_Y);
}

void BaseViewController::viewWillAppear(bool animated)
{
    kit::ViewController::viewWillAppear(animated);
    kit::Analytics::beginLogPageView(className());
    auto& center = kit::NotificationCenter::defaultCenter();
    // Removing before adding keeps a single registration, so a second viewWillAppear does not make
    // getUserHead run twice for each notice.
    center.removeObserver(this, kUserPhotoNotification);
    // The closure holds the screen weakly, so the center never keeps it alive; once it is gone,
    // notices are ignored.
    std::weak_ptr<BaseViewController> weak = self<BaseViewController>();
    center.addObserver(this, kUserPhotoNotification, [weak](const kit::Notification& note) {
        if (auto strong = weak.lock())
            strong->getUserHead(note);
    });
}

void BaseViewController::viewWillDisappear(bool animated)
{
    kit::ViewController::viewWillDisappear(animated);
    kit::Analytics::endLogPageView(className());
    kit::NotificationCenter::defaultCenter().removeObserver(this, kUserPhotoNotification);
}

void BaseViewController::viewDidAppear(bool animated)
{
    kit::ViewController::viewDidAppear(animated);
    // The screen that appeared last is the one that shows what the inbox receives.
    MessageInbox::sharedInbox().setFrontListener(self<BaseViewController>());
}

void BaseViewController::addMessageKVO()
{
    // Removing first keeps at most one observation, so calling addMessageKVO twice does not show
    // the dot twice per change.
    removeMessageKVO();
    m_messageObservation = observe(Zun_Application::sharedApplication().receiveRemoteNotObservable(),
        &BaseViewController::receiveRemoteNotDidChange);
}

void BaseViewController::removeMessageKVO()
{
    // Zero means no observation is held, so a second call, or one before addMessageKVO, does
    // nothing.
    if (m_messageObservation == 0)
        return;
    Zun_Application::sharedApplication().receiveRemoteNotObservable().removeObserver(m_messageObservation);
    m_messageObservation = 0;
}

void BaseViewController::receiveRemoteNotDidChange(bool oldValue, bool newValue)
{
    // The bools arrive as 0 and 1 in the int64 parameters.
    observeValueForKeyPath(kReceiveRemoteNotKeyPath, oldValue, newValue);
}

void BaseViewController::observeValueForKeyPath(std::string_view keyPath, std::int64_t oldValue, std::int64_t newValue)
{
    // Observable announces every set, also unchanged ones, so equal values stop here: setting true
    // while already true adds no second dot.
    if (keyPath != kReceiveRemoteNotKeyPath || oldValue == newValue)
        return;
    if (Zun_Application::sharedApplication().receiveRemoteNot())
        addNavBarNewMessageTag();
    else
        removeNewMessgaeTag();
}

void BaseViewController::addSwipeGesture()
{
    // Swiping right leaves the screen the same way the return button does.
    auto swipe = kit::SwipeGestureRecognizer::create(self<BaseViewController>(), &BaseViewController::returnAction);
    swipe->setDirection(kit::SwipeGestureRecognizer::Right);
    view()->addGestureRecognizer(swipe);
}

void BaseViewController::addTableView(TableStyle style, SeparatorStyle separatorStyle, TabBarSpace tabBar)
{
    // With m_origin_Y at 20 the table starts at 64, so a height of screen height minus 64 ends it
    // at the screen's bottom; with the tab bar shown it stops 49 points higher, e.g. 504 or 455 on
    // a 568-point screen.
    double height = tabBar == TabBarSpace::Hidden ? screenHeight() - 64 : screenHeight() - 64 - 49;
    m_table = addPagedTable({ 0, m_origin_Y + 44.0, screenWidth(), height }, style, separatorStyle);
    // Only the main table is wired to the overridable reloadData and loadmoreData; tables made by
    // addPagedTable alone get no actions.
    m_table->setReloadAction(weakAction(&BaseViewController::reloadData));
    m_table->setLoadMoreAction(weakAction(&BaseViewController::loadmoreData));
}

void BaseViewController::addTableView(int style, int separatorStyle, bool tabBarHidden)
{
    // Style 1 means Grouped and any other value Plain; separator 0 means None and any other value
    // SingleLine.
    addTableView(style == 1 ? TableStyle::Grouped : TableStyle::Plain,
        separatorStyle == 0 ? SeparatorStyle::None : SeparatorStyle::SingleLine,
        tabBarHidden ? TabBarSpace::Hidden : TabBarSpace::Shown);
}

std::shared_ptr<PagedTable> BaseViewController::addPagedTable(
    kit::Rect frame, TableStyle style, SeparatorStyle separatorStyle)
{
    auto part = PagedTable::create(frame, style, separatorStyle);
    adoptPagedTable(part);
    view()->addSubview(part->tableView());
    part->tableView()->setTableFooterView(kit::View::create());
    return part;
}

void BaseViewController::adoptPagedTable(const std::shared_ptr<PagedTable>& part)
{
    auto me = self<BaseViewController>();
    // Table and scroll callbacks therefore come back to this controller, which routes the scroll
    // ones through pagedTableFor; m_pagedTables keeps the part alive.
    part->tableView()->setDelegate(std::static_pointer_cast<kit::TableViewDelegate>(me));
    part->tableView()->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(me));
    m_pagedTables.push_back(part);
}

std::shared_ptr<PagedTable> BaseViewController::pagedTableFor(const kit::ScrollView& scrollView) const
{
    // Matches the exact view object; a scroll view that was never adopted finds no part, and the
    // scroll callbacks then do nothing.
    for (const auto& part : m_pagedTables)
        if (static_cast<const kit::ScrollView*>(part->tableView().get()) == &scrollView)
            return part;
    return nullptr;
}

void BaseViewController::setNavigationBarTitle(const std::string& title)
{
    m_navigationBar->setTitle(title);
}

void BaseViewController::addNavBarReturnButton()
{
    m_navigationBar->addReturnButton(weakAction(&BaseViewController::returnAction));
}

void BaseViewController::updateReturnButtonTitle(std::int32_t count)
{
    // Unlike the add methods, this one does nothing before viewDidLoad has built the bar.
    if (m_navigationBar)
        m_navigationBar->updateReturnButtonTitle(count);
}

void BaseViewController::returnAction()
{
    // Holds a strong reference so the controller outlives the pop, which drops the navigation
    // stack's hold on it.
    auto keep = self<BaseViewController>();
    RequestTool::cancelCurrentRequest();
    if (auto nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void BaseViewController::addNavBarLeftIcon_Zun()
{
    m_navigationBar->addLogo();
}

void BaseViewController::addNavBarMessageButton()
{
    // The button starts out with the dot already shown when unread messages were flagged before
    // this screen opened.
    m_navigationBar->addMessageButton(
        weakAction(&BaseViewController::SNSAction), Zun_Application::sharedApplication().receiveRemoteNot());
}

void BaseViewController::SNSAction()
{
    std::weak_ptr<BaseViewController> weak = self<BaseViewController>();
    // The block may run later, so it holds the screen weakly and pushes nothing if the screen has
    // gone.
    checkWhetherLoginWithBlock([weak] {
        auto strong = weak.lock();
        if (!strong)
            return;
        auto list = MessageViewController::create();
        list->setHidesBottomBarWhenPushed(true);
        if (auto nav = strong->navigationController())
            nav->pushViewController(list, true);
    });
}

void BaseViewController::addNavBarNewMessageTag()
{
    if (m_navigationBar)
        m_navigationBar->addNewMessageDot();
}

void BaseViewController::removeNewMessgaeTag()
{
    if (m_navigationBar)
        m_navigationBar->removeNewMessageDot();
}

void BaseViewController::addNavBarAddButton()
{
    m_navigationBar->addAddButton(weakAction(&BaseViewController::addAction));
}

void BaseViewController::removeNavAddButton()
{
    if (m_navigationBar)
        m_navigationBar->removeAddButton();
}

std::shared_ptr<TabSegmentControl> BaseViewController::addSegmentSelectedControlWithItems(
    const std::vector<std::string>& items, SegmentAction selectAction)
{
    // An empty list gives null and adds nothing to the view.
    if (items.empty())
        return nullptr;
    auto control = TabSegmentControl::create(items);
    // The control spans m_origin_Y+44 to +87; the grey line added below is drawn over its last
    // point row, at +86.
    control->setFrame({ 0, m_origin_Y + 44.0, screenWidth(), 43 });
    control->setBackgroundColor(kit::Color::whiteColor());
    control->setColorSeparator(kit::Color::rgb255(231, 231, 231));
    control->setFont(kit::Font::systemFont(17));
    control->setSelectedItemColor(kit::Color::rgb255(154, 26, 17));
    control->setUnselectedItemColor(kit::Color::black());
    if (selectAction)
        control->addAction(std::move(selectAction), kit::ControlEvent::ValueChanged);
    control->setSelectedSegmentIndex(0);
    view()->addSubview(control);
    auto line = kit::ImageView::create(ImageTools::imageLineWithColor(kit::Color::rgb255(219, 219, 219)));
    line->setFrame({ 0, m_origin_Y + 86.0, screenWidth(), 1 });
    view()->addSubview(line);
    return control;
}

std::shared_ptr<TabSegmentControl> BaseViewController::getSegmentControlWithItems(
    const std::vector<std::string>& items, SegmentAction selectAction)
{
    // Each width is the title's width at 12 points plus 10: titles 24 and 36 wide give 34 and 46,
    // and a control 80 wide.
    std::vector<double> widths;
    double sum = 0;
    for (const auto& title : items) {
        widths.push_back(CustomTools::getSizeWithText(title, 12).width + 10);
        sum += widths.back();
    }
    // Unlike addSegmentSelectedControlWithItems it is added to no view and sits at the origin;
    // empty items give a zero-width control, not null.
    auto control = TabSegmentControl::create(items);
    control->setSegmentItem_widthList(widths);
    control->setFrame({ 0, 0, sum, 30 });
    control->setBackgroundColor(kit::Color::clear());
    control->setFont(kit::Font::systemFont(12));
    control->setSelectedItemColor(kit::Color::whiteColor());
    control->setUnselectedItemColor(kit::Color::whiteColor());
    control->setImgSelected(ImageTools::imageLineWithColor(kit::Color::rgb255(234, 59, 38)));
    if (selectAction)
        control->addAction(std::move(selectAction), kit::ControlEvent::ValueChanged);
    return control;
}

void BaseViewController::loadmoreData()
{
    // Shows a status message unless a subclass overrides it; the main table's load-more reaches
    // it.
    CustomTools::showWithStatus("由子类实现!");
}

void BaseViewController::reloadData()
{
    CustomTools::showWithStatus("由子类实现!");
}

void BaseViewController::addRefreshTableFootView()
{
    if (m_table)
        m_table->addRefreshTableFootView();
}

void BaseViewController::removeRefreshTableFootView()
{
    if (m_table)
        m_table->removeRefreshTableFootView();
}

void BaseViewController::refreshTableFootDidRefresh(RefreshTableFootView& view)
{
    if (m_table)
        m_table->refreshTableFootDidRefresh(view);
}

void BaseViewController::addPullRefreshTableHeadView()
{
    if (m_table)
        m_table->addPullRefreshTableHeadView();
}

void BaseViewController::reloadTableViewDataSource()
{
    // Without a main table it calls reloadData directly.
    if (m_table)
        m_table->reloadTableViewDataSource();
    else
        reloadData();
}

void BaseViewController::doneLoadingTableViewData()
{
    if (m_table)
        m_table->doneLoadingTableViewData();
}

void BaseViewController::refreshTableHeaderDidTriggerRefresh(kit::RefreshTableHeaderView& view)
{
    if (m_table)
        m_table->refreshTableHeaderDidTriggerRefresh(view);
}

bool BaseViewController::refreshTableHeaderDataSourceIsLoading(kit::RefreshTableHeaderView& view)
{
    // With no main table it reports not loading and, below, no last update time.
    return m_table && m_table->refreshTableHeaderDataSourceIsLoading(view);
}

std::optional<double> BaseViewController::refreshTableHeaderDataSourceLastUpdated(kit::RefreshTableHeaderView& view)
{
    return m_table ? m_table->refreshTableHeaderDataSourceLastUpdated(view) : std::nullopt;
}

void BaseViewController::scrollViewDidScroll(kit::ScrollView& scrollView)
{
    if (auto part = pagedTableFor(scrollView))
        part->scrollViewDidScroll(scrollView);
}

void BaseViewController::scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate)
{
    // Keeps the controller alive until the routed call returns, even if that call leads to its
    // release.
    auto keep = self<BaseViewController>();
    if (auto part = pagedTableFor(scrollView))
        part->scrollViewDidEndDragging(scrollView, willDecelerate);
}

void BaseViewController::scrollViewDidEndDecelerating(kit::ScrollView& scrollView)
{
    auto keep = self<BaseViewController>();
    if (auto part = pagedTableFor(scrollView))
        part->scrollViewDidEndDecelerating(scrollView);
}

int BaseViewController::numberOfRowsInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    // The defaults give one row as tall as the table, with a plain cell reused under "Cell".
    return 1;
}

std::optional<double> BaseViewController::heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)indexPath;
    return tableView.bounds().height();
}

std::shared_ptr<kit::TableViewCell> BaseViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)indexPath;
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell)
        cell = kit::TableViewCell::create(kit::TableViewCellStyle::Default, "Cell");
    return cell;
}

// These accessors pass through to the navigation bar or the main table and return null before
// either exists.
std::shared_ptr<kit::View> BaseViewController::navBarBgImgView() const
{
    return m_navigationBar ? m_navigationBar->background() : nullptr;
}

void BaseViewController::setNavBarBgImgView(std::shared_ptr<kit::View> view)
{
    if (m_navigationBar)
        m_navigationBar->setBackground(std::move(view));
}

std::shared_ptr<kit::TableView> BaseViewController::baseTableView() const
{
    return m_table ? m_table->tableView() : nullptr;
}

void BaseViewController::setBaseTableView(std::shared_ptr<kit::TableView> table)
{
    // The old main table leaves the routed list first, so its scroll events stop reaching this
    // controller; a null table leaves no main table, and reloadTableViewDataSource then falls back
    // to reloadData.
    std::erase(m_pagedTables, m_table);
    m_table.reset();
    if (!table)
        return;
    // Wraps an existing table view and wires it as addTableView does, but leaves it out of the
    // view hierarchy.
    m_table = PagedTable::withTable(std::move(table));
    adoptPagedTable(m_table);
    m_table->setReloadAction(weakAction(&BaseViewController::reloadData));
    m_table->setLoadMoreAction(weakAction(&BaseViewController::loadmoreData));
}

std::shared_ptr<kit::Button> BaseViewController::returnBtn() const
{
    return m_navigationBar ? m_navigationBar->returnButton() : nullptr;
}

void BaseViewController::setReturnBtn(std::shared_ptr<kit::Button> button)
{
    if (m_navigationBar)
        m_navigationBar->setReturnButton(std::move(button));
}

std::shared_ptr<kit::Button> BaseViewController::messageBtn() const
{
    return m_navigationBar ? m_navigationBar->messageButton() : nullptr;
}

void BaseViewController::setMessageBtn(std::shared_ptr<kit::Button> button)
{
    if (m_navigationBar)
        m_navigationBar->setMessageButton(std::move(button));
}

std::shared_ptr<kit::Button> BaseViewController::moreBtn() const
{
    return m_navigationBar ? m_navigationBar->addButton() : nullptr;
}

std::shared_ptr<kit::RefreshTableHeaderView> BaseViewController::refreshHeaderView() const
{
    return m_table ? m_table->refreshHeaderView() : nullptr;
}

std::shared_ptr<RefreshTableFootView> BaseViewController::refreshFootView() const
{
    return m_table ? m_table->refreshFootView() : nullptr;
}

}

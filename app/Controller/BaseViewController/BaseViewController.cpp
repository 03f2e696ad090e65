#include "Controller/BaseViewController/BaseViewController.h"

#include "Category/ImageTools.h"
#include "Common/CustomTools.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/Zun_Application.h"
#include "Controller/SNS/MessageViewController.h"
#include "View/CustomView/TabSegmentControl.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/Image.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/SwipeGestureRecognizer.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace zun {

namespace {

constexpr const char* kUserPhotoNotification = "getUserPhoto";
constexpr const char* kReceiveRemoteNotKeyPath = "receiveRemoteNot";

double screenWidth()
{
    return kit::Screen::mainScreen().bounds().width();
}
double screenHeight()
{
    return kit::Screen::mainScreen().bounds().height();
}

}

std::shared_ptr<BaseViewController> BaseViewController::create()
{
    return std::shared_ptr<BaseViewController>(new BaseViewController());
}

BaseViewController::~BaseViewController()
{
    if (m_baseTableView) {
        m_baseTableView->setDelegate(std::weak_ptr<kit::TableViewDelegate>());
        m_baseTableView->setDataSource(std::weak_ptr<kit::TableViewDataSource>());
        m_baseTableView.reset();
    }
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

std::string BaseViewController::className() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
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
    if (kit::Device::currentDevice().systemVersionNumber() >= 7)
        m_origin_Y = 20;
    m_navBarBgImgView = kit::View::create({ 0, 0, screenWidth(), m_origin_Y + 44.0 });
    m_navBarBgImgView->setBackgroundColor(kit::Color::patternImage(CustomTools::getLocalImageWithName("nav_bg_ios7")));
    view()->addSubview(m_navBarBgImgView);
}

void BaseViewController::viewWillAppear(bool animated)
{
    kit::ViewController::viewWillAppear(animated);
    kit::Analytics::beginLogPageView(className());
    auto& center = kit::NotificationCenter::defaultCenter();
    center.removeObserver(this, kUserPhotoNotification);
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
    auto& channel = SocketIOManager::sharedManager();
    channel.setDelegate(nullptr);
    channel.setDelegate(self<BaseViewController>());
}

void BaseViewController::addMessageKVO()
{
    removeMessageKVO();
    std::weak_ptr<BaseViewController> weak = self<BaseViewController>();
    m_messageObservation = Zun_Application::sharedApplication().receiveRemoteNotObservable().observe(
        std::weak_ptr<const void>(weak), [weak](bool oldValue, bool newValue) {
            if (auto strong = weak.lock())
                strong->observeValueForKeyPath(kReceiveRemoteNotKeyPath, oldValue, newValue);
        });
}

void BaseViewController::removeMessageKVO()
{
    if (m_messageObservation == 0)
        return;
    Zun_Application::sharedApplication().receiveRemoteNotObservable().removeObserver(m_messageObservation);
    m_messageObservation = 0;
}

void BaseViewController::observeValueForKeyPath(std::string_view keyPath, std::int64_t oldValue, std::int64_t newValue)
{
    if (keyPath != kReceiveRemoteNotKeyPath || oldValue == newValue)
        return;
    if (Zun_Application::sharedApplication().receiveRemoteNot())
        addNavBarNewMessageTag();
    else
        removeNewMessgaeTag();
}

void BaseViewController::addSwipeGesture()
{
    auto swipe = kit::SwipeGestureRecognizer::create(self<BaseViewController>(), &BaseViewController::returnAction);
    swipe->setDirection(kit::SwipeGestureRecognizer::Right);
    view()->addGestureRecognizer(swipe);
}

void BaseViewController::addTableView(int style, int separatorStyle, bool tabBarHidden)
{
    double height = tabBarHidden ? screenHeight() - 64 : screenHeight() - 64 - 49;
    m_baseTableView = kit::TableView::create({ 0, m_origin_Y + 44.0, screenWidth(), height },
        style == 1 ? kit::TableViewStyle::Grouped : kit::TableViewStyle::Plain);
    auto me = self<BaseViewController>();
    m_baseTableView->setDelegate(std::static_pointer_cast<kit::TableViewDelegate>(me));
    m_baseTableView->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(me));
    m_baseTableView->setBackgroundColor(kit::Color::clear());
    m_baseTableView->setBackgroundView(nullptr);
    m_baseTableView->setSeparatorStyle(
        separatorStyle == 0 ? kit::TableViewCellSeparatorStyle::None : kit::TableViewCellSeparatorStyle::SingleLine);
    view()->addSubview(m_baseTableView);
    m_baseTableView->setTableFooterView(kit::View::create());
}

void BaseViewController::setNavigationBarTitle(const std::string& title)
{
    auto font = kit::Font::boldSystemFont(18);
    double width = std::min(CustomTools::getSizeWithTextFont(title, font).width, screenWidth() - 80);
    auto label = kit::Label::create({ (screenWidth() - width) / 2, double(m_origin_Y), width, 44 });
    label->setFont(font);
    label->setTextColor(kit::Color::whiteColor());
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setNumberOfLines(1);
    label->setBackgroundColor(kit::Color::clear());
    label->setText(title);
    m_navBarBgImgView->addSubview(label);
}

void BaseViewController::addNavBarReturnButton()
{
    m_returnBtn = CustomTools::allocButtonWithImage(CustomTools::getLocalImageWithName("nav_return_up"),
        CustomTools::getLocalImageWithName("nav_return_down"), self<BaseViewController>(),
        &BaseViewController::returnAction, { 0, double(m_origin_Y) });
    m_returnBtn->setTag(0);
    m_navBarBgImgView->addSubview(m_returnBtn);
}

void BaseViewController::updateReturnButtonTitle(std::int32_t count)
{
    if (count == 0 || !m_returnBtn)
        return;
    std::string title = "(" + std::to_string(count) + (count < 100 ? ")" : "+)");
    m_returnBtn->setTitle(title, kit::ControlState::Normal);
    m_returnBtn->setTag(count);
}

void BaseViewController::returnAction()
{
    auto keep = self<BaseViewController>();
    RequestTool::cancelCurrentRequest();
    if (auto nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void BaseViewController::addNavBarLeftIcon_Zun()
{
    auto logo = CustomTools::allocImageViewWithImage(CustomTools::getLocalImageWithName("nav_logo"));
    logo->setFrame({ 10, m_origin_Y + 7.0, 30, 30 });
    m_navBarBgImgView->addSubview(logo);
}

void BaseViewController::addNavBarMessageButton()
{
    auto up = CustomTools::getLocalImageWithName("nav_sns_up");
    kit::Size size = up ? up->size() : kit::Size {};
    m_messageBtn = CustomTools::allocButtonWithImage(up, CustomTools::getLocalImageWithName("nav_sns_down"),
        self<BaseViewController>(), &BaseViewController::SNSAction,
        { screenWidth() - size.width, m_origin_Y + (44 - size.height) / 2 });
    m_navBarBgImgView->addSubview(m_messageBtn);
    if (Zun_Application::sharedApplication().receiveRemoteNot())
        addNavBarNewMessageTag();
}

void BaseViewController::SNSAction()
{
    std::weak_ptr<BaseViewController> weak = self<BaseViewController>();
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
    if (!m_messageBtn)
        return;
    auto dot = CustomTools::allocImageViewWithImage(CustomTools::getLocalImageWithName("nav_sns_new"), { 23.5, 3.5 });
    dot->setTag(kNewMessageTag);
    m_messageBtn->addSubview(dot);
}

void BaseViewController::removeNewMessgaeTag()
{
    if (!m_messageBtn)
        return;
    if (auto dot = m_messageBtn->viewWithTag(kNewMessageTag); dot && dot != m_messageBtn)
        dot->removeFromSuperview();
}

void BaseViewController::addNavBarAddButton()
{
    removeNavAddButton();
    auto up = CustomTools::getLocalImageWithName("nav_importVideo_up");
    double height = up ? up->size().height : 0;
    m_moreBtn = CustomTools::allocButtonWithImage(up, CustomTools::getLocalImageWithName("nav_importVideo_down"),
        self<BaseViewController>(), &BaseViewController::addAction,
        { screenWidth() - 80, m_origin_Y + (44 - height) / 2 });
    m_navBarBgImgView->addSubview(m_moreBtn);
}

void BaseViewController::removeNavAddButton()
{
    if (!m_moreBtn)
        return;
    m_moreBtn->removeFromSuperview();
    m_moreBtn.reset();
}

std::shared_ptr<TabSegmentControl> BaseViewController::addSegmentSelectedControlWithItems(
    const std::vector<std::string>& items, SegmentAction selectAction)
{
    if (items.empty())
        return nullptr;
    auto control = TabSegmentControl::create(items);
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
    std::vector<double> widths;
    double sum = 0;
    for (const auto& title : items) {
        widths.push_back(CustomTools::getSizeWithText(title, 12).width + 10);
        sum += widths.back();
    }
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
    CustomTools::showWithStatus("由子类实现!");
}

void BaseViewController::reloadData()
{
    CustomTools::showWithStatus("由子类实现!");
}

void BaseViewController::addRefreshTableFootView()
{
    if (!m_refreshFootView) {
        m_refreshFootView = RefreshTableFootView::create({ 0, 0, screenWidth(), 40 });
        m_refreshFootView->setDelegate(
            std::static_pointer_cast<RefreshTableFootViewDelegate>(self<BaseViewController>()));
    }
    if (m_baseTableView)
        m_baseTableView->setTableFooterView(m_refreshFootView);
}

void BaseViewController::removeRefreshTableFootView()
{
    if (m_baseTableView && m_baseTableView->tableFooterView() && m_refreshFootView)
        m_baseTableView->setTableFooterView(nullptr);
}

void BaseViewController::refreshTableFootDidRefresh(RefreshTableFootView& view)
{
    (void)view;
    if (m_baseTableView && m_baseTableView->tableFooterView())
        loadmoreData();
    else
        CustomTools::showTipViewWithText("已全部加载完了!");
}

void BaseViewController::addPullRefreshTableHeadView()
{
    if (!m_baseTableView)
        return;
    if (!m_refreshHeaderView) {
        double height = m_baseTableView->bounds().height();
        m_refreshHeaderView = kit::RefreshTableHeaderView::create({ 0, -height, view()->frame().width(), height });
        m_refreshHeaderView->setDelegate(
            std::static_pointer_cast<kit::RefreshTableHeaderDelegate>(self<BaseViewController>()));
        m_baseTableView->addSubview(m_refreshHeaderView);
    }
    m_refreshHeaderView->refreshLastUpdatedDate();
}

void BaseViewController::reloadTableViewDataSource()
{
    m_reloading = true;
    reloadData();
}

void BaseViewController::doneLoadingTableViewData()
{
    m_reloading = false;
    if (m_refreshHeaderView && m_baseTableView)
        m_refreshHeaderView->refreshScrollViewDataSourceDidFinishedLoading(*m_baseTableView);
}

void BaseViewController::refreshTableHeaderDidTriggerRefresh(kit::RefreshTableHeaderView& view)
{
    (void)view;
    auto keep = self<BaseViewController>();
    reloadTableViewDataSource();
}

bool BaseViewController::refreshTableHeaderDataSourceIsLoading(kit::RefreshTableHeaderView& view)
{
    (void)view;
    return m_reloading;
}

std::optional<double> BaseViewController::refreshTableHeaderDataSourceLastUpdated(kit::RefreshTableHeaderView& view)
{
    (void)view;
    return kit::Clock::current().now();
}

void BaseViewController::scrollViewDidScroll(kit::ScrollView& scrollView)
{
    if (m_refreshHeaderView)
        m_refreshHeaderView->refreshScrollViewDidScroll(scrollView);
}

void BaseViewController::scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate)
{
    auto keep = self<BaseViewController>();
    if (m_refreshHeaderView)
        m_refreshHeaderView->refreshScrollViewDidEndDragging(scrollView);
    if (!willDecelerate && m_refreshFootView)
        m_refreshFootView->refreshscrollViewDidEndDecelerating(scrollView);
}

void BaseViewController::scrollViewDidEndDecelerating(kit::ScrollView& scrollView)
{
    auto keep = self<BaseViewController>();
    if (m_refreshFootView)
        m_refreshFootView->refreshscrollViewDidEndDecelerating(scrollView);
}

int BaseViewController::numberOfRowsInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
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

}

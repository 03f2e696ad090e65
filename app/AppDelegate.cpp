/*
 * Runs the app's life cycle as the platform's delegate. On launch it starts a background cleanup,
 * analytics, the message inbox, the saved login, and the push and social kits. It then builds the
 * tab bar controller, with its own row of five picture buttons laid over the system bar. A button
 * tap goes through TabbarButtonPressed, which either presents a screen over the visible one or
 * switches tab through selectTab; selectTab keeps m_selectedTabBarIndex, the buttons' selected
 * state and the controller's selection in step. A remote notification either badges a tab button
 * or becomes a system notice on the shared state object. Pushes that come before the tabs exist
 * are kept and replayed by addMainTabBarView.
 */
#include "AppDelegate.h"

#include "Common/AudioManager.h"
#include "Common/CustomTools.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/LoginManager/QQManager.h"
#include "Common/LoginManager/SinaManager.h"
#include "Common/LoginManager/WeiXinManager.h"
#include "Common/RemoteNotificationPayload.h"
#include "Common/SocketManager/MessageInbox.h"
#include "Common/Zun_Application.h"
#include "Controller/CustomNavigationController.h"
#include "Controller/CustomTabBarController.h"
#include "Controller/Discover/DiscoverViewController.h"
#include "Controller/Dynamic/DynamicViewController.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/Record/RecordMyScreenViewController.h"
#include "Controller/User/OthersInfoViewController.h"
#include "Controller/User/PersonalInfoViewController.h"
#include "Controller/User/UserCenterViewController.h"
#include "Controller/Video/GameVideoPlayerViewController.h"
#include "View/Cell/GameVideoView.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/StartupTrace.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/media/SystemSound.h"
#include "kit/services/Analytics.h"
#include "kit/services/PushKit.h"
#include "kit/services/QQApi.h"
#include "kit/services/QQAuthorization.h"
#include "kit/services/WeChatKit.h"
#include "kit/services/WeiboKit.h"
#include "kit/ui/Application.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBar.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace zun {

namespace {

using json = nlohmann::json;

// Height of the custom bar background, and of any button whose picture fails to load.
constexpr double kBarHeight = 49;
// Titles under the five buttons, indexed by button tag; the middle (record) button has none.
const char* const kTitles[] = { "游戏", "动态", "", "发现", "我" };

// The suffix of the tab pictures drawn for the screen's width.
std::string widthSuffix()
{
    auto width = kit::Screen::mainScreen().bounds().width();
    // Example: a width of 390 gives "375", 414 or more gives "414", and anything under 375 gives
    // "320".
    if (width >= 414)
        return "414";
    if (width >= 375)
        return "375";
    return "320";
}

// The push service's access id: a 32-bit unsigned number. A setting that is not one
// starts the service with 0 and says so, without repeating the value: a key pasted into
// the wrong setting must not reach the console.
std::uint32_t pushAccessId()
{
    auto text = kit::Settings::string("pushAccessId");
    if (text.empty()) {
        kit::log("The setting pushAccessId is not set; the push service starts with access id 0");
        return 0;
    }
    std::uint32_t id = 0;
    // from_chars takes no sign, no leading space and no value past 32 bits, and the end check
    // refuses trailing text, so "123abc" gives 0 rather than 123.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size()) {
        kit::log("The setting pushAccessId is not a 32-bit unsigned number; the push service starts with access id 0");
        return 0;
    }
    return id;
}

}

AppDelegate::~AppDelegate()
{
    // Drops the observers that launch and addNewFansTag registered under this pointer.
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

namespace {

// The navigation controller of the selected tab, on which the shared views open pages.
std::shared_ptr<kit::NavigationController> selectedNavigation()
{
    // With no root tab bar controller, or when the selected tab is not a navigation controller
    // (the middle tab is a bare BaseViewController), the result is null and pushWithoutTabBar
    // opens nothing.
    auto tabs = CustomTabBarController::rootTabBarController();
    if (!tabs)
        return nullptr;
    return std::dynamic_pointer_cast<kit::NavigationController>(tabs->selectedViewController());
}

void pushWithoutTabBar(const std::shared_ptr<kit::ViewController>& page)
{
    auto navigation = selectedNavigation();
    if (!navigation)
        return;
    // The page covers the whole screen without the tab bar, and so without the custom button row
    // that is its subview.
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
}

void installViewOpeners()
{
    // The first callback runs the block only through the visible screen's login check; the second
    // opens a profile page from a head view tap.
    UserHeadView::setOpener({
        [](std::function<void()> block) {
            if (auto visible = CustomTabBarController::visibleScreen())
                visible->checkWhetherLoginWithBlock(block);
        },
        [](const std::string& uid, const std::string& nickname, bool own) {
            // The user's own page needs no uid or nickname; these only fill in another user's
            // page.
            if (own) {
                pushWithoutTabBar(PersonalInfoViewController::create());
                return;
            }
            auto page = OthersInfoViewController::create();
            page->setUid(uid);
            page->setNickname(nickname);
            pushWithoutTabBar(page);
        },
    });
    // Copies the four fields of the tapped video into a new player page.
    GameVideoView::setDefaultOpenVideoPage([](const GameVideoView::VideoPage& video) {
        auto page = GameVideoPlayerViewController::create();
        page->setVideoTitle(video.title);
        page->setVid(video.vid);
        page->setVideoUrl(video.videoUrl);
        page->setVObj(video.vObj);
        pushWithoutTabBar(page);
    });
}

}

bool AppDelegate::didFinishLaunchingWithOptions(kit::Application& application, const kit::LaunchOptions& options)
{
    // A run that was killed while writing a file left its temporary copy beside it; those
    // are cleared off the main thread, since the walk visits every file of the home.
    kit::BackgroundQueue::async([home = kit::Directories::home()] {
        (void)kit::removeLeftoverTemporaryFiles(home);
        (void)AudioManager::removeLeftoverTemporaryFiles();
    });
    // Fetching the state object here makes it before anything below uses it, as the first startup
    // mark records.
    auto& app = Zun_Application::sharedApplication();
    kit::startupMark("state object made");
    m_window = kit::ApplicationWindow::create(kit::Screen::mainScreen().bounds());
    // Only a launch payload that is an object with type 1 (new fans) is kept on the state object;
    // any other launch payload is dropped.
    if (options.remoteNotification && options.remoteNotification->is_object()
        && RemoteNotificationPayload::typeOf(*options.remoteNotification) == 1)
        app.setRemoteNotificationInfo(*options.remoteNotification);
    application.setNetworkActivityIndicatorVisible(true);
    auto& center = kit::NotificationCenter::defaultCenter();
    // Weak captures keep the notification centre's callbacks from holding the delegate alive; a
    // callback that fires after it is gone does nothing.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    center.addObserver(this, "RecordMyScreenComplete", [weak](auto const&) {
        if (auto self = weak.lock())
            self->recordMyScreenComplete();
    });
    center.addObserver(this, "LogoutBySystemNotification", [weak](auto const&) {
        if (auto self = weak.lock())
            self->logoutBySystem();
    });
    kit::Analytics::startWithAppkey(
        kit::Settings::string("analyticsAppKey"), 1, kit::Settings::string("analyticsChannelId"));
    kit::Analytics::setAppVersion(kit::Bundle::main().version());
    kit::Analytics::checkUpdate("有新版本了", "取消", "立即更新");
    // The inbox takes the channel's messages before the sign-in can connect it, whichever
    // screen shows or none.
    MessageInbox::sharedInbox().install();
    kit::startupMark("analytics and inbox started");
    // The shared views know no screen; what their taps open is decided here, once.
    installViewOpeners();
    // The saved login is read after the inbox install and the view openers, so both are in place
    // when a session comes back.
    LoginManager::sharedInstance().autoLogin();
    kit::startupMark("saved login read");
    // Push registration starts before the tabs exist; an early new-fans or dynamics push is kept
    // by addNewFansTag or addNewDynamicTag and drawn by addMainTabBarView.
    addPushService();
    kit::WeChatKit::registerApp(kit::Settings::string("weChatAppId"));
    kit::WeiboKit::enableDebugMode(false);
    kit::WeiboKit::registerApp(kit::Settings::string("weiboAppKey"));
    kit::startupMark("push and social kits registered");
    // The tabs are built last, just before the window shows, and replay any badge state gathered
    // so far.
    addMainTabBarView();
    kit::startupMark("tabs made");
    m_window->setBackgroundColor(kit::Color::black());
    m_window->makeKeyAndVisible();
    return true;
}

void AppDelegate::addMainTabBarView()
{
    // The user centre is kept so that new-fan counts can be written straight into it.
    m_userCenter = UserCenterViewController::create();
    // Index 2 is a bare BaseViewController: its button presents the record screen and never
    // selects this tab.
    std::vector<std::shared_ptr<kit::ViewController>> tabs {
        CustomNavigationController::create(GameViewController::create()),
        CustomNavigationController::create(DynamicViewController::create()),
        BaseViewController::create(),
        CustomNavigationController::create(DiscoverViewController::create()),
        CustomNavigationController::create(m_userCenter),
    };
    m_tabBarContrller = CustomTabBarController::create();
    m_tabBarContrller->setViewControllers(tabs);
    m_window->setRootViewController(m_tabBarContrller);

    auto width = kit::Screen::mainScreen().bounds().width();
    // The custom bar spans the screen's width on top of the system tab bar; its buttons carry tags
    // 0 to 4, by which tabButton finds them.
    m_tabBar_bg = kit::View::create({ 0, 0, width, kBarHeight });
    m_tabBarContrller->tabBar()->addSubview(m_tabBar_bg);
    auto suffix = widthSuffix();
    double x = 0;
    for (int index = 0; index < 5; ++index) {
        // Names join the width suffix and the 1-based position: index 0 on a 375-wide screen loads
        // "tabbar_icon_375_1" and "tabbar_icon_down_375_1".
        auto normal = CustomTools::getLocalImageWithName("tabbar_icon_" + suffix + "_" + std::to_string(index + 1));
        auto down = CustomTools::getLocalImageWithName("tabbar_icon_down_" + suffix + "_" + std::to_string(index + 1));
        auto button = kit::Button::create(kit::ButtonType::Custom);
        button->setTag(index);
        button->setTitle(std::string(kTitles[index]));
        button->setTitleEdgeInsets({ 0, 0, -30, 0 });
        button->setTitleColor(kit::Color::rgb255(154, 26, 17));
        button->titleLabel()->setFont(kit::Font::systemFont(10));
        button->setBackgroundImage(normal);
        // The pressed picture serves both selected and highlighted, so the current tab looks held
        // down.
        button->setBackgroundImage(down, kit::ControlState::Selected);
        button->setBackgroundImage(down, kit::ControlState::Highlighted);
        button->setBackgroundColor(kit::Color::clear());
        // Without the picture a button takes its fifth of the bar.
        kit::Size size = normal ? normal->size() : kit::Size { width / 5, kBarHeight };
        button->setFrame({ x, 0, size.width, size.height });
        // Buttons sit side by side from x = 0; with no pictures on a 375-wide screen each is 75
        // wide, at x = 0, 75, 150, 225 and 300.
        x += size.width;
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        button->addAction(
            [weak, index](kit::Control&) {
                if (auto self = weak.lock())
                    self->TabbarButtonPressed(index);
            },
            kit::ControlEvent::TouchUpInside);
        m_tabBar_bg->addSubview(button);
    }
    // Resetting to kNoTab lets the next call get past its early return, so button 0 is marked
    // selected even when 0 was already stored.
    m_selectedTabBarIndex = kNoTab;
    updateTabBarSelectItemStatus(0);
    // What pushes announced before the tabs existed shows on them now.
    for (; m_waitingNewFans > 0; --m_waitingNewFans)
        addNewFansTag();
    // A dynamics push before the tabs existed set the flag but drew nothing, because addBadge
    // found no button; the badge is drawn now.
    if (m_newDynamicNotification)
        addBadge(1);
}

std::shared_ptr<kit::View> AppDelegate::tabButton(int tag) const
{
    if (!m_tabBar_bg)
        return nullptr;
    // Searches the bar's subviews in order; the first view with the tag is returned.
    for (auto const& view : m_tabBar_bg->subviews())
        if (view->tag() == tag)
            return view;
    return nullptr;
}

void AppDelegate::updateTabBarSelectItemStatus(std::size_t index)
{
    // The same index changes nothing, and neither the buttons nor the controller are touched.
    if (index == m_selectedTabBarIndex)
        return;
    m_selectedTabBarIndex = index;
    for (auto const& view : m_tabBar_bg->subviews())
        if (auto button = std::dynamic_pointer_cast<kit::Button>(view))
            button->setSelected(static_cast<std::size_t>(button->tag()) == index);
}

void AppDelegate::selectTab(std::size_t index)
{
    updateTabBarSelectItemStatus(index);
    // The controller takes the stored index, so it shows the same tab the buttons mark.
    m_tabBarContrller->setSelectedIndex(m_selectedTabBarIndex);
}

void AppDelegate::TabbarButtonPressed(int tag)
{
    bool signedIn = Zun_Application::sharedApplication().isLogin();
    auto visible = CustomTabBarController::visibleScreen();
    // Tag 2 never switches tab. Tags 1 and 4 need a signed-in user and otherwise present login
    // over the visible screen. Tags 0 and 3 always switch.
    switch (tag) {
    case 2:
        if (visible)
            visible->presentRecordScreenVC();
        break;
    case 1:
    case 4:
        if (!signedIn) {
            if (visible)
                visible->presentLoginVC();
            break;
        }
        selectTab(static_cast<std::size_t>(tag));
        // Opening the dynamics tab resets the flag and takes its badge off, so the next dynamics
        // push can badge it again.
        if (tag == 1 && m_newDynamicNotification) {
            m_newDynamicNotification = false;
            removeNewDynamicTag();
        }
        break;
    default:
        selectTab(static_cast<std::size_t>(tag));
        break;
    }
}

void AppDelegate::addPushService()
{
    // The key is a secret: it goes to the kit and nowhere else.
    kit::PushKit::startApp(pushAccessId(), kit::Settings::string("pushAccessKey"));
    // The hook returns early when the kit reports itself unregistered; otherwise it picks the
    // registration call by the system's major version, below 8 or not.
    kit::PushKit::initForReregister([] {
        if (kit::PushKit::isUnregistered())
            return;
        if (kit::Device::currentDevice().systemVersionNumber() < 8)
            registerPush();
        else
            registerPushForIOS8();
    });
}

void AppDelegate::registerPush()
{
    // The registration for system versions below 8: badge, sound and alert in one call.
    kit::Application::sharedApplication().registerForRemoteNotificationTypes(
        kit::RemoteNotificationType::Badge | kit::RemoteNotificationType::Sound | kit::RemoteNotificationType::Alert);
}

void AppDelegate::registerPushForIOS8()
{
    // One foreground action, used in both the default and the minimal context of a single
    // category.
    kit::UserNotificationAction accept;
    accept.identifier = "ACCEPT_IDENTIFIER";
    accept.title = "Accept";
    accept.activationMode = kit::UserNotificationActivationMode::Foreground;
    accept.destructive = false;
    accept.authenticationRequired = false;
    kit::UserNotificationCategory invite;
    invite.identifier = "INVITE_CATEGORY";
    invite.setActions({ accept }, kit::UserNotificationActionContext::Default);
    invite.setActions({ accept }, kit::UserNotificationActionContext::Minimal);
    auto& application = kit::Application::sharedApplication();
    // The settings go first, then the token request; the token arrives in
    // didRegisterForRemoteNotificationsWithDeviceToken.
    application.registerUserNotificationSettings(
        { kit::RemoteNotificationType::Badge | kit::RemoteNotificationType::Sound | kit::RemoteNotificationType::Alert,
            { invite } });
    application.registerForRemoteNotifications();
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(
    kit::Application&, const std::vector<std::uint8_t>& deviceToken)
{
    // An empty token, or one the kit cannot turn to text, is ignored; otherwise the text is stored
    // on the state object before the upload starts.
    auto text = kit::PushKit::deviceTokenString(deviceToken);
    if (!text || deviceToken.empty())
        return;
    Zun_Application::sharedApplication().setDeviceToken(*text);
    LoginManager::sharedInstance().uploadDeviceToken();
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(kit::Application&, const kit::Error& error)
{
    kit::log("Error: ", error.message);
}

void AppDelegate::didReceiveRemoteNotification(kit::Application&, const nlohmann::json& userInfo)
{
    auto& app = Zun_Application::sharedApplication();
    // Pushes are ignored while signed out, or when the payload is not a JSON object.
    if (!app.isLogin() || !userInfo.is_object())
        return;
    auto type = RemoteNotificationPayload::typeOf(userInfo);
    std::optional<std::string> text;
    auto title = RemoteNotificationPayload::textOf(userInfo, "title").value_or("");
    // Each type plays the sound only when the user's matching push setting is on. Types 1 and 5
    // only touch badges and return. Types 2 to 4 set the notice text, and any other type still
    // records a notice, without text.
    switch (type) {
    case 1:
        if (app.followPush())
            playRemoteNotificationAudio();
        addNewFansTag();
        return;
    case 5:
        if (app.dynamicPush())
            playRemoteNotificationAudio();
        addNewDynamicTag();
        return;
    case 2:
        if (app.sendflowerPush())
            playRemoteNotificationAudio();
        // Example: a title "Clip" puts Clip between the brackets of the flower text; a missing
        // title leaves them empty.
        text = "送了一朵花给你的视频【" + title + "】";
        break;
    case 3:
        if (app.commentPush())
            playRemoteNotificationAudio();
        text = "评论了你的视频【" + title + "】";
        break;
    case 4:
        if (app.commentPush())
            playRemoteNotificationAudio();
        text = "评论了你的动态";
        break;
    default:
        break;
    }
    // Copies only the text fields the payload has, plus the nested xg.ts as time; a missing field
    // is left out rather than written empty.
    SystemNoticeItem notice = json::object();
    for (const char* key : { "vid", "uid", "did", "nickname", "userface", "title" })
        if (auto value = RemoteNotificationPayload::textOf(userInfo, key))
            notice[key] = *value;
    if (auto xg = userInfo.find("xg"); xg != userInfo.end() && xg->is_object())
        if (auto time = RemoteNotificationPayload::textOf(*xg, "ts"))
            notice["time"] = *time;
    if (text)
        notice["text"] = *text;
    app.insertSystemNotice(std::move(notice));
    app.saveRemoteNotification();
}

void AppDelegate::handleActionWithIdentifier(
    kit::Application&, const std::string&, const nlohmann::json&, std::function<void()> completionHandler)
{
    if (completionHandler)
        completionHandler();
}

void AppDelegate::playRemoteNotificationAudio()
{
    kit::SystemSound::playSystemSound(4095);
    kit::SystemSound::playSystemSound(1007);
}

void AppDelegate::addBadge(int tag)
{
    // Before the tabs exist this draws nothing; the callers keep their own state
    // (m_newDynamicNotification, m_waitingNewFans) so the badge can be drawn later.
    auto button = tabButton(tag);
    if (!button)
        return;
    auto image = CustomTools::getLocalImageWithName("nav_sns_new");
    // Without the picture, a plain 8 by 8 view takes its place.
    kit::Size size = image ? image->size() : kit::Size { 8, 8 };
    std::shared_ptr<kit::View> badge = image ? CustomTools::allocImageViewWithImage(image) : kit::View::create();
    // The badge sits 20 points in from the button's right edge and 3.5 from its top: on a 75-wide
    // button it starts at x = 55.
    badge->setFrame({ button->frame().width() - 20, 3.5, size.width, size.height });
    // removeBadge finds the badge by this tag.
    badge->setTag(kBadgeTag);
    button->addSubview(badge);
}

void AppDelegate::removeBadge(int tag)
{
    if (auto button = tabButton(tag))
        if (auto badge = button->viewWithTag(kBadgeTag))
            badge->removeFromSuperview();
}

void AppDelegate::addNewDynamicTag()
{
    // The flag keeps a second dynamics push from adding a second badge.
    if (m_newDynamicNotification)
        return;
    m_newDynamicNotification = true;
    addBadge(1);
}

void AppDelegate::removeNewDynamicTag()
{
    removeBadge(1);
}

void AppDelegate::addNewFansTag()
{
    // A push that comes before the tabs exist waits for them: the count goes to the user
    // centre once it is made.
    if (!m_userCenter) {
        ++m_waitingNewFans;
        return;
    }
    // Only a push that finds the count at zero adds the badge, and later ones only raise the
    // count. The observer for removeNewFansTag is registered once, on the first such badge.
    if (m_userCenter->newFansNum() == 0) {
        addBadge(4);
        if (!m_observingFans) {
            m_observingFans = true;
            std::weak_ptr<AppDelegate> weak = weak_from_this();
            kit::NotificationCenter::defaultCenter().addObserver(this, "removeNewFansTag", [weak](auto const&) {
                if (auto self = weak.lock())
                    self->removeNewFansTag();
            });
        }
    }
    // Example: a count of 2 becomes 3; if the user centre's tab is the one selected, its first
    // section reloads to show it.
    m_userCenter->setNewFansNum(m_userCenter->newFansNum() + 1);
    if (m_selectedTabBarIndex == 4)
        if (auto table = m_userCenter->baseTableView())
            table->reloadSections({ 0 }, kit::TableViewRowAnimation::None);
}

void AppDelegate::removeNewFansTag()
{
    removeBadge(4);
}

void AppDelegate::recordMyScreenComplete()
{
    // On the user tab already, nothing happens; otherwise the state object's flag is set and tab 4
    // is selected.
    if (m_selectedTabBarIndex == 4)
        return;
    Zun_Application::sharedApplication().setAutoEnterMyRecords(true);
    selectTab(4);
}

void AppDelegate::logoutBySystem()
{
    // Pops the visible navigation stack to its root without animation, then switches to the games
    // tab and asks for login again over the screen now visible.
    if (auto visible = CustomTabBarController::visibleViewController())
        if (auto navigation = visible->navigationController())
            navigation->popToRootViewControllerAnimated(false);
    selectTab(0);
    if (auto visible = CustomTabBarController::visibleScreen())
        visible->presentLoginVC();
}

bool AppDelegate::openURL(kit::Application&, const std::string& url, const std::string&, const nlohmann::json&)
{
    // Each kit is offered the URL once, in this order, until one takes it; a URL that no
    // kit takes is answered as handled all the same.
    [[maybe_unused]] bool taken = kit::WeChatKit::handleOpenURL(url, WeiXinManager::sharedInstance().weak_from_this())
        || kit::QQAuthorization::handleOpenURL(url)
        || kit::QQApi::handleOpenURL(url, QQManager::sharedInstance().weak_from_this())
        || kit::WeiboKit::handleOpenURL(url, SinaManager::sharedInstance().weak_from_this());
    return true;
}

void AppDelegate::applicationWillEnterForeground(kit::Application&)
{
    // Coming back to the foreground stops a recording only when the record screen is the visible
    // controller.
    if (auto record
        = std::dynamic_pointer_cast<RecordMyScreenViewController>(CustomTabBarController::visibleViewController()))
        record->stopRecord();
}

void AppDelegate::applicationDidBecomeActive(kit::Application& application)
{
    // Becoming active clears the number on the app's icon.
    application.setApplicationIconBadgeNumber(0);
}

void AppDelegate::applicationWillTerminate(kit::Application&)
{
    // Observers go first, so no notification reaches a delegate that is being taken down. Pending
    // transitions finish before the root is cleared, then the references are released, with the
    // window last.
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    kit::ViewController::finishPendingTransitions();
    if (m_window)
        m_window->setRootViewController(nullptr);
    m_userCenter.reset();
    m_tabBar_bg.reset();
    m_tabBarContrller.reset();
    m_window.reset();
}

}

/*
 * Runs the main settings list as five sections. didCreate builds the row titles once into m_rows,
 * and the table's counts come straight from it. viewDidLoad adds the table and, for a signed-in
 * user, a red logout button as its footer. Cells take their look from their section: switches
 * bound to two application settings, a plain row for clearing the caches, and arrow rows
 * everywhere else. Selecting a row either pushes the push-settings, account or about screen, or
 * clears the caches in place.
 */
#include "Controller/Settings/SettingsViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Common/CustomTools.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/Zun_Application.h"
#include "Controller/Settings/AboutUsViewController.h"
#include "Controller/Settings/AccountSafeViewController.h"
#include "Controller/Settings/SetPushViewController.h"
#include "Controller/Settings/SettingsHeader.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"

#include <filesystem>

namespace zun {

namespace {

// Section indices into m_rows, in the order didCreate lists them; kMain holds one row or two,
// depending on sign-in.
enum Section { kMain = 0, kNetwork = 1, kQuality = 2, kAbout = 3, kCache = 4 };

// Removes what a directory holds and keeps the directory, so that whatever writes there
// next finds it. Entries that cannot be removed are left.
void emptyDirectory(const std::filesystem::path& directory)
{
    // A directory that cannot be opened, for example one that does not exist, ends the call with
    // nothing removed.
    std::error_code ec;
    std::filesystem::directory_iterator entries(directory, ec);
    if (ec)
        return;
    for (const auto& entry : entries) {
        // Each entry's error is swallowed so that one failure does not stop the rest; remove_all
        // takes a subdirectory together with its contents.
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

}

std::shared_ptr<SettingsViewController> SettingsViewController::create()
{
    return kit::ViewController::make<SettingsViewController>();
}

SettingsViewController::~SettingsViewController()
{
    // Pairs with the addMessageKVO call made in viewDidLoad.
    removeMessageKVO();
}

void SettingsViewController::didCreate()
{
    BaseViewController::didCreate();
    std::vector<std::string> main { "推送设置" };
    // The account row is appended only for a signed-in user, so row 1 of kMain exists only then.
    if (Zun_Application::sharedApplication().isLogin())
        main.push_back("账号与安全");
    m_rows = { main, { "非WIFI网络下使用提醒" }, { "高清视频" }, { "关于我们", "给我评分" }, { "清除缓存" } };
}

void SettingsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("设置");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    addTableView(TableStyle::Grouped, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    // Without a signed-in user the table gets no footer view at all.
    if (Zun_Application::sharedApplication().isLogin()) {
        double width = kit::Screen::mainScreen().bounds().width();
        m_logoutButton = CustomTools::allocButtonWithFrame(
            { 0, 0, width, 40 }, nullptr, nullptr, "退出登录", kit::Color::whiteColor(), 16);
        m_logoutButton->setBackgroundColor(kit::Color::rgb255(154, 26, 17));
        m_logoutButton->addTarget(
            self<SettingsViewController>(), &SettingsViewController::exitLoginAction, kit::ControlEvent::TouchUpInside);
        baseTableView()->setTableFooterView(m_logoutButton);
    }
    baseTableView()->reloadData();
}

void SettingsViewController::notificationSet(kit::Control& sender)
{
    if (auto toggle = dynamic_cast<kit::Switch*>(&sender))
        Zun_Application::sharedApplication().setUsePushUnWifi(toggle->isOn());
}

void SettingsViewController::videoQulitySet(kit::Control& sender)
{
    if (auto toggle = dynamic_cast<kit::Switch*>(&sender))
        Zun_Application::sharedApplication().setVideo_HD(toggle->isOn());
}

void SettingsViewController::exitLoginAction()
{
    // Holds a strong reference so the controller outlives exitLogin and returnAction, even if they
    // drop other references to it.
    auto keep = self<SettingsViewController>();
    LoginManager::sharedInstance().exitLogin();
    returnAction();
}

void SettingsViewController::clearCaches()
{
    // The picture cache is cleared first, on the calling thread.
    CustomTools::clearCachedImage();
    // The directory paths are read here and copied into the task, while the emptying runs on a
    // background queue; the tip below therefore shows before the files are gone.
    kit::BackgroundQueue::async([tmp = kit::Directories::tmp(), caches = kit::Directories::caches()] {
        emptyDirectory(tmp);
        emptyDirectory(caches);
    });
    CustomTools::showTipViewWithText("清理完全!");
}

int SettingsViewController::numberOfSectionsInTableView(kit::TableView& tableView)
{
    (void)tableView;
    return static_cast<int>(m_rows.size());
}

int SettingsViewController::numberOfRowsInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    // at throws for a section outside m_rows.
    return static_cast<int>(m_rows.at(static_cast<std::size_t>(section)).size());
}

std::optional<double> SettingsViewController::heightForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    (void)indexPath;
    return SettingsHeader::kRowHeight;
}

std::optional<double> SettingsViewController::heightForHeaderInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    // The sections without a title, kMain and kCache, get a 10-point gap; the three titled ones
    // get the header height that matches SettingsHeader::titled.
    return section == kMain || section == kCache ? 10 : SettingsHeader::kTitledHeaderHeight;
}

std::optional<double> SettingsViewController::heightForFooterInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    // Only the last section gets a 10-point footer, above the table footer; all others take the
    // near-zero height.
    return section == kCache ? 10 : SettingsHeader::kNoFooterHeight;
}

std::shared_ptr<kit::View> SettingsViewController::viewForHeaderInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    switch (section) {
    case kNetwork:
        return SettingsHeader::titled("网络设置");
    case kQuality:
        return SettingsHeader::titled("视频画质");
    case kAbout:
        return SettingsHeader::titled("关于我们");
    default:
        // Untitled sections show no header view.
        return nullptr;
    }
}

std::shared_ptr<kit::TableViewCell> SettingsViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    // The title is looked up once, before the switch, so that every branch uses it; at throws for
    // a row that m_rows lacks.
    const auto& text
        = m_rows.at(static_cast<std::size_t>(indexPath.section)).at(static_cast<std::size_t>(indexPath.row));
    auto& app = Zun_Application::sharedApplication();
    switch (indexPath.section) {
    case kNetwork:
    case kQuality: {
        auto cell = SettingsHeader::cell(
            tableView, kit::TableViewCellStyle::Default, text, kit::TableViewCellSelectionStyle::None);
        auto toggle = kit::Switch::create();
        // One flag picks both the stored value shown and the action the switch calls; any section
        // other than kNetwork here is kQuality.
        bool network = indexPath.section == kNetwork;
        toggle->setOn(network ? app.usePushUnWifi() : app.video_HD());
        toggle->addTarget(self<SettingsViewController>(),
            network ? &SettingsViewController::notificationSet : &SettingsViewController::videoQulitySet,
            kit::ControlEvent::ValueChanged);
        cell->setAccessoryView(toggle);
        return cell;
    }
    case kCache:
        return SettingsHeader::cell(
            tableView, kit::TableViewCellStyle::Default, text, kit::TableViewCellSelectionStyle::Gray);
    default: {
        auto cell = SettingsHeader::cell(
            tableView, kit::TableViewCellStyle::Default, text, kit::TableViewCellSelectionStyle::Gray);
        CellAccessoryTools::setAccessoryViewWithImageName(*cell, "accessory");
        return cell;
    }
    }
}

void SettingsViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    // Keeps the controller alive while a screen is pushed or the caches are cleared.
    auto keep = self<SettingsViewController>();
    tableView.deselectRowAtIndexPath(indexPath, false);
    std::shared_ptr<BaseViewController> next;
    // Row 0 and row 1 of kMain push screens, row 0 of kAbout pushes the about screen, and any
    // kCache row clears the caches and leaves next empty; kNetwork, kQuality and the second kAbout
    // row do nothing here.
    if (indexPath.section == kMain && indexPath.row == 0)
        next = SetPushViewController::create();
    else if (indexPath.section == kMain && indexPath.row == 1)
        next = AccountSafeViewController::create();
    else if (indexPath.section == kAbout && indexPath.row == 0)
        next = AboutUsViewController::create();
    else if (indexPath.section == kCache)
        clearCaches();
    // Nothing to push: either the caches were cleared, or the row has no action.
    if (!next)
        return;
    next->setHidesBottomBarWhenPushed(true);
    // Without a navigation controller, the screen just made is dropped without being shown.
    if (auto navigation = navigationController())
        navigation->pushViewController(next, true);
}

}

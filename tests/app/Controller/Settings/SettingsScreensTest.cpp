// The settings screens as a person uses them: the list's rows and logout button for each
// sign-in state, every switch that keeps its setting across a restart, the rows that open
// the other screens and those that open nothing, signing out, clearing the caches without
// losing the directories, the account values with the profile editor, and the about
// screen's version and update check.

#include "Common/CustomTools.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/Zun_Application.h"
#include "Controller/Login/ChangePasswordViewController.h"
#include "Controller/Settings/AboutUsViewController.h"
#include "Controller/Settings/AccountSafeViewController.h"
#include "Controller/Settings/SetPushViewController.h"
#include "Controller/Settings/SettingsViewController.h"
#include "Controller/User/PersonalInfoEditViewController.h"
#include "Model/User/UserBody.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"
#include "support/ScreenFixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace zun::test {
namespace {

namespace fs = std::filesystem;

// Each helper builds on findText or on a fresh root: push replaces the whole screen stack, row
// walks up from a shown text to its cell, and switchOf reads the switch a row carries, so the
// tests below can reopen a screen any number of times without leftovers from the last one.
class SettingsScreensTest : public ScreenFixture {
protected:
    // The screen pushed over a root, as the user centre opens the settings list.
    template<typename Screen> std::shared_ptr<Screen> push(std::shared_ptr<BaseViewController>& root)
    {
        // The caller's root is reassigned here, so a second push drops the first root and its
        // screens; tests keep root to compare visibleScreen() against it after going back.
        root = show(BaseViewController::create());
        auto screen = Screen::create();
        screen->setHidesBottomBarWhenPushed(true);
        // The push is unanimated, so one settle() leaves the pushed screen on top with no
        // transition still running.
        root->navigationController()->pushViewController(screen, false);
        settle();
        // Layout is forced so the frames and texts the tests read are the final ones, not those
        // from before the table filled its rows.
        window()->layoutIfNeeded();
        return screen;
    }
    // The row showing the text.
    std::shared_ptr<kit::TableViewCell> row(std::string_view text) const
    {
        // findText gives one view showing the text; if that view is a section title or other view
        // outside any cell, the walk reaches the window and yields null.
        auto view = findText(text);
        for (auto v = view; v; v = v->superview())
            if (auto cell = std::dynamic_pointer_cast<kit::TableViewCell>(v))
                return cell;
        return nullptr;
    }
    std::shared_ptr<kit::Switch> switchOf(std::string_view text) const
    {
        auto cell = row(text);
        // Null both when no row shows the text and when the row's accessory is something other
        // than a switch, such as the arrow image on navigation rows.
        return cell ? std::dynamic_pointer_cast<kit::Switch>(cell->accessoryView()) : nullptr;
    }
    static void touchFile(const fs::path& path)
    {
        // Parent directories are made first so nested paths like tmp/copies/movie.mov can be
        // written; the single byte keeps each file non-empty.
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
};

// The signed-out list has no account row and no logout button; signing in and pushing a new list
// adds both, with the sizes and colours checked against the screen width.
TEST_F(SettingsScreensTest, TheListFollowsTheSignInOfWhenItWasMadeAndLoaded)
{
    std::shared_ptr<BaseViewController> root;
    auto signedOut = push<SettingsViewController>(root);
    EXPECT_TRUE(findText("推送设置"));
    EXPECT_FALSE(findText("账号与安全"));
    EXPECT_FALSE(findText("退出登录"));
    EXPECT_FALSE(signedOut->logoutButton());
    for (const char* text : { "网络设置", "非WIFI网络下使用提醒", "视频画质", "高清视频", "给我评分", "清除缓存" })
        EXPECT_TRUE(findText(text)) << text;
    renderPNG("_signedOut");

    // A fresh list is needed after signIn: the one already pushed was built signed out and is
    // discarded when push replaces root.
    signIn("7");
    auto list = push<SettingsViewController>(root);
    EXPECT_TRUE(findText("账号与安全"));
    ASSERT_TRUE(list->logoutButton());
    double w = kit::Screen::mainScreen().bounds().width();
    // For a 320-wide screen the logout button must be exactly 320 x 40, spanning the full width.
    EXPECT_EQ(list->logoutButton()->frame().size, kit::Size(w, 40));
    EXPECT_EQ(list->logoutButton()->backgroundColor(), kit::Color::rgb255(154, 26, 17));
    EXPECT_EQ(row("推送设置")->frame().height(), 40);
    auto header = findText("网络设置");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame(), kit::Rect(15, 10, 100, 30));
    EXPECT_EQ(header->superview()->frame().size, kit::Size(w, 40));
    EXPECT_TRUE(std::dynamic_pointer_cast<kit::ImageView>(row("推送设置")->accessoryView()));
    renderPNG("_signedIn");

    // Signing out while the list shows keeps what it was made with.
    Zun_Application::sharedApplication().setIsLogin(false);
    // Reloading with isLogin now false still shows the account row, which shows the list keeps the
    // sign-in state it was built with rather than reading it on each reload.
    list->baseTableView()->reloadData();
    window()->layoutIfNeeded();
    EXPECT_TRUE(findText("账号与安全"));
}

TEST_F(SettingsScreensTest, EverySwitchShowsItsSettingAndKeepsItAcrossARestart)
{
    using Getter = bool (Zun_Application::*)() const;
    // onPushScreen picks the screen holding the switch (the push settings screen or the main
    // list), and get is the application getter the switch writes through.
    struct SwitchCase {
        const char* text;
        bool onPushScreen;
        Getter get;
    };
    const SwitchCase cases[] = {
        { "非WIFI网络下使用提醒", false, &Zun_Application::usePushUnWifi },
        { "高清视频", false, &Zun_Application::video_HD },
        { "信息推送", true, &Zun_Application::messagePush },
        { "关注推送", true, &Zun_Application::followPush },
        { "动态推送", true, &Zun_Application::dynamicPush },
        { "评论推送", true, &Zun_Application::commentPush },
        { "送花推送", true, &Zun_Application::sendflowerPush },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::shared_ptr<BaseViewController> root;
        // Each call rebuilds the screen over a new root, so the switch read afterwards reflects
        // the stored setting, not a switch left from before.
        auto open = [&] {
            if (c.onPushScreen)
                (void)push<SetPushViewController>(root);
            else
                (void)push<SettingsViewController>(root);
        };
        open();
        auto toggle = switchOf(c.text);
        ASSERT_TRUE(toggle);
        // Every setting starts on, so one tap must turn both the switch and the application value
        // off.
        EXPECT_TRUE(toggle->isOn()) << "on by default";
        tap(*toggle);
        EXPECT_FALSE((Zun_Application::sharedApplication().*c.get)());

        // A new start reads the setting back, and the screen shows it.
        Zun_Application::resetSharedApplicationForTesting();
        // The value is still off after the shared application is rebuilt, so the tap must have
        // stored it, not only changed memory.
        EXPECT_FALSE((Zun_Application::sharedApplication().*c.get)());
        open();
        ASSERT_TRUE(switchOf(c.text));
        EXPECT_FALSE(switchOf(c.text)->isOn());
        // The switch is looked up again rather than kept, since the reopened screen owns new
        // views; tapping it proves the read-back switch still writes, turning the value on again.
        tap(*switchOf(c.text));
        EXPECT_TRUE((Zun_Application::sharedApplication().*c.get)());
    }
    std::shared_ptr<BaseViewController> root;
    push<SetPushViewController>(root);
    renderPNG("_push");
}

TEST_F(SettingsScreensTest, RowsOpenTheirScreensAndTheOthersOnlyDeselect)
{
    signIn("7");
    std::shared_ptr<BaseViewController> root;
    auto list = push<SettingsViewController>(root);
    // Tapping the label of these rows must leave the list on top and no row selected; the two
    // switch rows also keep their setting, checked below for the HD row.
    for (const char* text : { "给我评分", "非WIFI网络下使用提醒", "高清视频" }) {
        SCOPED_TRACE(text);
        tap(*row(text)->textLabel());
        settle();
        EXPECT_EQ(visibleScreen(), list);
        EXPECT_FALSE(list->baseTableView()->indexPathForSelectedRow());
    }
    // The HD setting starts on and only the row's label was tapped, so it must still be on.
    EXPECT_TRUE(Zun_Application::sharedApplication().video_HD()) << "a tap beside the switch changes nothing";

    struct OpenCase {
        const char* text;
        std::function<bool()> opened;
    };
    const OpenCase cases[] = {
        { "推送设置", [&] { return visible<SetPushViewController>() != nullptr; } },
        { "账号与安全", [&] { return visible<AccountSafeViewController>() != nullptr; } },
        { "关于我们", [&] { return visible<AboutUsViewController>() != nullptr; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // "关于我们" is also a section title; the row is the one inside a cell.
        auto cell = row(c.text);
        if (!cell || !cell->textLabel() || cell->textLabel()->text() != c.text) {
            for (const auto& each : list->baseTableView()->visibleCells())
                if (each->textLabel()->text() == c.text)
                    cell = each;
        }
        ASSERT_TRUE(cell);
        tap(*cell->textLabel());
        settle();
        EXPECT_TRUE(c.opened());
        EXPECT_TRUE(visibleScreen()->hidesBottomBarWhenPushed());
        // Popping back to the list before the next case makes each tap start from the same screen.
        list->navigationController()->popToViewController(list, false);
        settle();
    }
}

TEST_F(SettingsScreensTest, LogoutSignsOutAsTheSessionDoesAndGoesBack)
{
    signIn("7");
    auto& app = Zun_Application::sharedApplication();
    // State is seeded in every place logout is expected to clear: a stored notice, the keychain
    // password, the defaults flag and the login manager's status and type.
    app.insertSystemNotice(nlohmann::json { { "vid", "3" }, { "title", "鲜花" } });
    kit::Keychain::set(LoginManager::kKeychainService, LoginManager::kPasswordAccount, "secret12");
    kit::UserDefaults::standard().setString("account", "13800138000");
    kit::UserDefaults::standard().setBool("loginStatus", true);
    LoginManager::sharedInstance().setLoginStatus(true);
    LoginManager::sharedInstance().setLoginType(LoginManager::kLoginTypeAccount);
    std::shared_ptr<BaseViewController> root;
    push<SettingsViewController>(root);

    tap("退出登录");
    settle();
    EXPECT_EQ(visibleScreen(), root);
    EXPECT_FALSE(app.isLogin());
    EXPECT_FALSE(app.userid());
    EXPECT_TRUE(app.systemMsgList().empty());
    EXPECT_TRUE(app.messageList().empty());
    EXPECT_FALSE(kit::Keychain::get(LoginManager::kKeychainService, LoginManager::kPasswordAccount));
    EXPECT_FALSE(LoginManager::sharedInstance().loginStatus());
    EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("loginStatus"));
    // The account number is kept in the defaults while the password and login flags go, so the
    // number can be offered again at the next sign-in.
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey("account"), "13800138000") << "the number stays offered";
}

TEST_F(SettingsScreensTest, ClearingTheCachesEmptiesThemAndLeavesWorkingDirectories)
{
    auto tmp = kit::Directories::tmp();
    auto caches = kit::Directories::caches();
    touchFile(tmp / "record.wav");
    touchFile(tmp / "copies" / "movie.mov");
    touchFile(caches / "c.bin");
    touchFile(fs::path(CustomTools::imageCachePath("http://127.0.0.1/a.png")));
    std::shared_ptr<BaseViewController> root;
    push<SettingsViewController>(root);

    tap("清除缓存");
    // The message is checked at once; the files are then waited for by running the loop until the
    // tmp and cache directories are empty and the image cache file is gone, failing if that never
    // happens.
    EXPECT_TRUE(findText("清理完全!"));
    ASSERT_TRUE(runUntil([&] {
        return fs::is_empty(tmp) && fs::is_empty(caches)
            && !fs::exists(CustomTools::imageCachePath("http://127.0.0.1/a.png"));
    }));
    // Clearing must remove only the contents: both directories still exist and accept new files,
    // as later recordings and downloads write there.
    EXPECT_TRUE(fs::is_directory(tmp));
    EXPECT_TRUE(fs::is_directory(caches));
    // What writes there next still can.
    EXPECT_TRUE(kit::writeFileAtomically(tmp / "audio.wav", "data"));
    EXPECT_TRUE(kit::writeFileAtomically(caches / "again.bin", "data"));
}

TEST_F(SettingsScreensTest, AccountRowsShowTheProfileAndOpenTheEditorAndThePasswordChange)
{
    signIn("7");
    auto body = std::make_shared<UserBody>();
    body->zuno_no = "10086";
    body->phone = "13800138000";
    // An empty address must show the same placeholder as a missing QQ number, checked below on the
    // email row.
    body->email = "";
    Zun_Application::sharedApplication().setUserbody(body);
    std::shared_ptr<BaseViewController> root;
    auto screen = push<AccountSafeViewController>(root);
    EXPECT_TRUE(findText("账号"));
    EXPECT_TRUE(findText("安全"));
    EXPECT_TRUE(findText("10086"));
    EXPECT_TRUE(findText("13800138000"));
    auto qqRow = row("QQ");
    ASSERT_TRUE(qqRow);
    // Value labels are found by tag because the row's own text label holds the row title, not the
    // value.
    auto value = std::dynamic_pointer_cast<kit::Label>(qqRow->viewWithTag(AccountSafeViewController::kValueLabelTag));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), "未填写");
    EXPECT_EQ(value->frame(), kit::Rect(100, 0, 180, 40));
    auto emailValue
        = std::dynamic_pointer_cast<kit::Label>(row("邮箱")->viewWithTag(AccountSafeViewController::kValueLabelTag));
    EXPECT_EQ(emailValue->text(), "未填写") << "an empty address counts as none";
    renderPNG();

    tap("祖诺号");
    settle();
    EXPECT_EQ(visibleScreen(), screen) << "the number opens nothing";

    tap(*qqRow->textLabel());
    settle();
    auto editor = visible<PersonalInfoEditViewController>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->attribute(), AccountSafeViewController::kQQAttribute);
    EXPECT_EQ(editor->title(), "QQ");
    EXPECT_TRUE(editor->hidesBottomBarWhenPushed());
    // The profile changes while the editor shows; returning must show the new QQ number, so the
    // account screen reads the profile again when it reappears.
    body->qq = "123456";
    tap(*editor->returnBtn());
    settle();
    ASSERT_EQ(visibleScreen(), screen);
    window()->layoutIfNeeded();
    EXPECT_TRUE(findText("123456")) << "the saved number shows on return";

    tap("邮箱");
    settle();
    ASSERT_TRUE(visible<PersonalInfoEditViewController>());
    EXPECT_EQ(visible<PersonalInfoEditViewController>()->attribute(), AccountSafeViewController::kEmailAttribute);
    // The email editor is popped unanimated and laid out again so the password row is on screen
    // and at its final place before it is tapped.
    screen->navigationController()->popViewControllerAnimated(false);
    settle();
    window()->layoutIfNeeded();

    tap("修改密码");
    settle();
    EXPECT_TRUE(visible<ChangePasswordViewController>());
}

TEST_F(SettingsScreensTest, AboutShowsTheIconAndVersionAndAsksForANewVersion)
{
    std::shared_ptr<BaseViewController> root;
    auto about = push<AboutUsViewController>(root);
    double w = kit::Screen::mainScreen().bounds().width();
    auto header = about->baseTableView()->tableHeaderView();
    EXPECT_EQ(header->frame().size, kit::Size(w, 200));
    // The version label joins the app name and the bundle version; the version is checked
    // non-empty too, so the label cannot match on an empty version alone.
    EXPECT_EQ(about->versionLabel()->text(), "祖诺 " + kit::Bundle::main().version());
    EXPECT_FALSE(kit::Bundle::main().version().empty());
    EXPECT_EQ(about->versionLabel()->frame().maxY(), 200);
    EXPECT_EQ(about->versionLabel()->frame().width(), w);
    renderPNG();

    // The welcome-page row leaves the about screen showing.
    tap("欢迎页");
    settle();
    EXPECT_EQ(visibleScreen(), about);
    tap("检查新版本");
    settle();
    ASSERT_FALSE(kit::Analytics::events().empty());
    auto last = kit::Analytics::events().back();
    // The search runs from the newest event back to the newest update check; if none exists, last
    // stays the final event and the kind check below fails.
    for (auto it = kit::Analytics::events().rbegin(); it != kit::Analytics::events().rend(); ++it)
        if (it->kind == "checkUpdate") {
            last = *it;
            break;
        }
    EXPECT_EQ(last.kind, "checkUpdate");
    // The recorded values are the prompt's title and its two buttons, cancel and update now, in
    // that order.
    EXPECT_EQ(last.values, (std::vector<std::string> { "有新版本了", "取消", "立即更新" }));
    EXPECT_EQ(visibleScreen(), about);
}

}
}

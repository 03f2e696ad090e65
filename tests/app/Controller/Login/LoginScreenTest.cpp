// The login screen as a person sees it: its layout, the checks of the phone and password
// form (the password rule is the one the recovery and change screens set passwords by),
// a successful login that closes the presented flow and keeps the login, the content that
// moves up while typing and down again, the stored number that fills the phone field, and
// the links to registration and recovery.

#include "Common/LoginManager/LoginManager.h"
#include "Common/Zun_Application.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/Login/PhoneNumViewController.h"
#include "Controller/Login/RegisterViewController.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Screen.h"
#include "support/ScreenFixture.h"

#include <string>

namespace zun::test {
namespace {

class LoginScreenTest : public ScreenFixture {
protected:
    // A screen under the login flow, as the login gate finds it.
    std::shared_ptr<BaseViewController> presentLogin()
    {
        auto root = show(BaseViewController::create());
        root->presentLoginVC();
        settle();
        auto login = visible<IntroduceViewController>();
        EXPECT_TRUE(login) << "the login screen is not shown";
        return root;
    }
    // The HUD's status while one is visible, else "", so "no message" compares as an empty string.
    static std::string hud() { return kit::ProgressHUD::isVisible() ? kit::ProgressHUD::status() : std::string(); }
};

TEST_F(LoginScreenTest, LaysOutTheProviderBlockTheFormAndTheBottomBar)
{
    auto login = show(IntroduceViewController::create());
    auto bounds = kit::Screen::mainScreen().bounds();
    double w = bounds.width();
    double h = bounds.height();
    // y is the screen's top origin: the title sits 44 below it and is 70 tall, so the provider
    // block starts at y + 114.
    double y = login->origin_Y();

    EXPECT_EQ(login->titleLabel()->text(), "Hi, 祖诺!");
    EXPECT_EQ(login->titleLabel()->frame(), kit::Rect(0, y + 44, w, 70));
    EXPECT_EQ(login->thirdview()->frame(), kit::Rect(0, y + 114, w, 190));
    EXPECT_EQ(login->contentView()->frame(), login->view()->bounds());
    // Each provider button is 50 wide and centred in a third of the width; on a width of 375, c is
    // 125 and the first button's x is (125 - 50) / 2 = 37.5.
    double c = w / 3;
    const char* providers[] = { "微信登录", "新浪登录", "QQ登录" };
    for (int i = 0; i < 3; ++i) {
        auto title = findText(providers[i]);
        ASSERT_TRUE(title) << providers[i];
        // findText finds the title label; the button is its superview.
        auto button = std::dynamic_pointer_cast<kit::Button>(title->superview());
        ASSERT_TRUE(button) << providers[i];
        EXPECT_EQ(button->frame(), kit::Rect(i * c + (c - 50) / 2, 5, 50, 50)) << providers[i];
    }
    EXPECT_TRUE(findText("使用祖诺账号登录"));
    // The form is the 200-high block at the foot of the screen, with the 49-high bottom bar split
    // in halves between the two links.
    EXPECT_EQ(login->phone()->superview()->frame(), kit::Rect(0, h - 200, w, 200));
    EXPECT_EQ(login->phone()->frame(), kit::Rect(20, 10, w - 40, 30));
    EXPECT_EQ(login->phone()->placeholder(), "手机号");
    EXPECT_EQ(login->phone()->keyboardType(), kit::KeyboardType::NumberPad);
    EXPECT_EQ(login->password()->frame(), kit::Rect(20, 65, w - 40, 30));
    EXPECT_EQ(login->password()->placeholder(), "密码");
    EXPECT_TRUE(login->password()->isSecureTextEntry());
    EXPECT_EQ(login->loginBtn()->frame(), kit::Rect(70, 120, w - 140, 40));
    EXPECT_TRUE(login->loginBtn()->isHidden()) << "the login button waits for typing";
    EXPECT_EQ(login->bottomBar()->frame(), kit::Rect(0, h - 49, w, 49));
    EXPECT_EQ(findText("忘记密码")->superview()->frame(), kit::Rect(0, 0, w / 2, 49));
    EXPECT_EQ(findText("注册账号")->superview()->frame(), kit::Rect(w / 2, 0, w / 2, 49));
    EXPECT_EQ(login->returnBtn()->frame().origin, kit::Point(0, y));
    renderPNG();
}

TEST_F(LoginScreenTest, TheFormChecksThePhoneFirstThenThePasswordAndSendsOnlyWhatPasses)
{
    // Every login sent is refused with code 0, so each case ends on the same screen with an error
    // HUD and the next case can follow.
    answer("/Login/loginAPI", R"({"code":0})");
    struct FormCase {
        const char* name;
        std::string phone;
        std::string password;
        const char* message; // none: the login is sent
    };
    // The phone is checked first (the third case fails on its phone although its password is bad
    // too); a phone of any 11 characters passes, and a password of 6 to 18 characters passes.
    const FormCase cases[] = {
        { "empty", "", "", "请输入正确手机号" },
        { "short phone", "1380013800", "secret1", "请输入正确手机号" },
        { "long phone with a bad password too", "138001380001", "123", "请输入正确手机号" },
        { "short password", "13800138000", "12345", "密码错误" },
        { "long password", "13800138000", std::string(19, 'a'), "密码错误" },
        { "six characters", "13800138000", "123456", nullptr },
        { "thirteen characters, refused before the fix", "13800138000", std::string(13, 'b'), nullptr },
        { "eighteen characters, as recovery allows", "13800138000", std::string(18, 'c'), nullptr },
        { "any eleven characters", "abcdefghijk", "password", nullptr },
    };
    auto login = show(IntroduceViewController::create());
    // The count of logins that should have been sent so far; each passing case adds one.
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        login->phone()->setText(c.phone);
        login->password()->setText(c.password);
        login->loginAction();
        if (c.message) {
            EXPECT_EQ(hud(), c.message);
            EXPECT_EQ(kit::ProgressHUD::state(), kit::ProgressHUDState::Error);
        } else {
            auto request = waitForRequest("/Login/loginAPI", ++sent);
            EXPECT_EQ(request.formValue("login"), c.phone);
            EXPECT_EQ(request.formValue("password"), c.password);
            EXPECT_EQ(request.formValue("type"), "2");
            // The password goes in the form body; the request's target must not contain it.
            EXPECT_EQ(request.target().find(c.password), std::string::npos) << "the password is in the address";
            // Waits for the refusal's error HUD so that one case's answer does not land in the
            // next case.
            runUntil([] { return kit::ProgressHUD::state() == kit::ProgressHUDState::Error; });
        }
        settle();
        // Cases that fail the checks send nothing, so the total equals the passing cases so far.
        EXPECT_EQ(server().requestsTo(apiRoute("/Login/loginAPI")).size(), sent);
    }
}

TEST_F(LoginScreenTest, ASuccessfulLoginClosesTheFlowAndKeepsTheLoginARefusedOneKeepsTheScreen)
{
    answer("/User/getUserInfoByParamAPI", R"({"code":1,"body":{"uid":"9","nickname":"新人"}})");
    answer("/Other/saveObject", R"({"code":1})");
    // The first login gets code -1, and later logins fall through to the code 1 answer below.
    server().answerOnce(apiRoute("/Login/loginAPI"), StandInAnswer::json(R"({"code":-1})"));
    answer("/Login/loginAPI", R"({"code":1,"body":{"uid":"9","nickname":"新人"}})");
    auto root = presentLogin();
    auto login = visible<IntroduceViewController>();
    ASSERT_TRUE(login);
    // Whatever the client writes to the console while it logs in never holds the password.
    testing::internal::CaptureStderr();

    tap(*login->phone());
    EXPECT_TRUE(login->keyboardShow());
    login->phone()->insertText("13800138000");
    tap(*login->password());
    login->password()->insertText("secret12");
    tap(*login->loginBtn());
    waitForRequest("/Login/loginAPI");
    runUntil([] { return kit::ProgressHUD::state() == kit::ProgressHUDState::Error; });
    settle();
    EXPECT_EQ(visibleScreen(), login) << "a refused login keeps the screen";
    EXPECT_EQ(login->phone()->text(), "13800138000");
    // A refused login stores no account.
    EXPECT_FALSE(kit::UserDefaults::standard().stringForKey("account"));

    // The second try sends the same typed phone and password.
    login->loginAction();
    waitForRequest("/Login/loginAPI", 2);
    ASSERT_TRUE(runUntil([] { return Zun_Application::sharedApplication().isLogin(); }));
    // The password reaches the keychain separately from the login flag, so it is waited for on its
    // own.
    runUntil(
        [] { return kit::Keychain::get(LoginManager::kKeychainService, LoginManager::kPasswordAccount).has_value(); });
    settle();
    EXPECT_EQ(visibleScreen(), root) << "the login flow is closed";
    EXPECT_EQ(Zun_Application::sharedApplication().userid(), "9");
    // The phone is kept in the defaults under "account" and the password in the keychain under
    // LoginManager's service and account.
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey("account"), "13800138000");
    EXPECT_EQ(kit::Keychain::get(LoginManager::kKeychainService, LoginManager::kPasswordAccount), "secret12");
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("secret12"), std::string::npos);
}

TEST_F(LoginScreenTest, TypingRaisesTheContentOnceAndATapOrTheBackButtonLowersIt)
{
    auto root = presentLogin();
    auto login = visible<IntroduceViewController>();
    ASSERT_TRUE(login);
    // The content's resting top; typing raises it by exactly kRaiseDistance once.
    double top = login->contentView()->frame().y();

    // A tap on the content while nobody types changes nothing.
    tap(kit::Point(160, 100));
    EXPECT_FALSE(login->keyboardShow());
    EXPECT_EQ(login->contentView()->frame().y(), top);

    tap(*login->phone());
    EXPECT_TRUE(login->phone()->isEditing());
    EXPECT_TRUE(login->keyboardShow());
    EXPECT_EQ(login->contentView()->frame().y(), top - IntroduceViewController::kRaiseDistance);
    // While raised, the provider block hides and the login button shows.
    EXPECT_TRUE(login->thirdview()->isHidden());
    EXPECT_FALSE(login->loginBtn()->isHidden());
    renderPNG("_raised");

    // Moving to the password while typing does not move the content again.
    tap(*login->password());
    EXPECT_EQ(login->contentView()->frame().y(), top - IntroduceViewController::kRaiseDistance);

    // A tap on the content while typing ends editing, lowers the content, shows the provider block
    // again and hides the login button.
    tap(kit::Point(160, 100));
    settle();
    EXPECT_FALSE(login->keyboardShow());
    EXPECT_FALSE(login->password()->isEditing());
    EXPECT_EQ(login->contentView()->frame().y(), top);
    EXPECT_FALSE(login->thirdview()->isHidden());
    EXPECT_TRUE(login->loginBtn()->isHidden());

    // Raised, the back button only lowers; the second press closes the flow.
    tap(*login->phone());
    tap(*login->returnBtn());
    settle();
    EXPECT_FALSE(login->keyboardShow());
    EXPECT_EQ(visibleScreen(), login);
    tap(*login->returnBtn());
    settle();
    EXPECT_EQ(visibleScreen(), root);
}

TEST_F(LoginScreenTest, AStoredNumberFillsThePhoneFieldEachTimeTheScreenAppears)
{
    auto login = show(IntroduceViewController::create());
    EXPECT_EQ(login->phone()->text(), "") << "no stored number";
    login->phone()->setText("139");
    // An empty stored number leaves "139" in the field.
    kit::UserDefaults::standard().setString("account", "");
    login->viewDidAppear(false);
    EXPECT_EQ(login->phone()->text(), "139") << "an empty stored number changes nothing";

    kit::UserDefaults::standard().setString("account", "13800138000");
    tap("忘记密码");
    settle();
    ASSERT_TRUE(visible<PhoneNumViewController>());
    login->phone()->setText("139");
    // Coming back from recovery makes the screen appear again, which writes the stored number over
    // the typed "139".
    tap(*visible<PhoneNumViewController>()->returnBtn());
    settle();
    ASSERT_EQ(visibleScreen(), login);
    EXPECT_EQ(login->phone()->text(), "13800138000") << "written over what was typed";
}

TEST_F(LoginScreenTest, TheLinksPushRegistrationAndRecoveryWithoutTheBottomBar)
{
    auto login = show(IntroduceViewController::create());
    tap("注册账号");
    settle();
    auto registration = visible<RegisterViewController>();
    ASSERT_TRUE(registration);
    EXPECT_TRUE(registration->hidesBottomBarWhenPushed());
    // Popped without animation, so the recovery link is tapped on the login screen.
    login->navigationController()->popViewControllerAnimated(false);

    tap("忘记密码");
    settle();
    auto recovery = visible<PhoneNumViewController>();
    ASSERT_TRUE(recovery);
    EXPECT_TRUE(recovery->hidesBottomBarWhenPushed());
}

}
}

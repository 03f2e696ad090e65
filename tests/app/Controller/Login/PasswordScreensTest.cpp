// Password recovery and change as a person uses them: the recovery chain from the phone
// number through the code to the new password and back to the login screen, every check
// of the new password, refused answers that leave the screen as it was, and the change
// with its checks, its request and the new password kept for the next automatic login.

#include "Common/LoginManager/LoginManager.h"
#include "Common/Zun_Application.h"
#include "Controller/Login/ChangePasswordViewController.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/Login/NewPasswordViewController.h"
#include "Controller/Login/PhoneNumViewController.h"
#include "Controller/Login/VerifyCodeViewController.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Screen.h"
#include "support/ScreenFixture.h"

#include <string>

namespace zun::test {
namespace {

class PasswordScreensTest : public ScreenFixture {
protected:
    static std::optional<std::string> savedPassword()
    {
        return kit::Keychain::get(LoginManager::kKeychainService, LoginManager::kPasswordAccount);
    }
    // The new-password screen on top of the login screen, as recovery reaches it.
    std::shared_ptr<NewPasswordViewController> newPasswordScreen()
    {
        auto login = show(IntroduceViewController::create());
        auto screen = NewPasswordViewController::create();
        screen->setKey("key-7");
        screen->setUsername("13800138000");
        login->navigationController()->pushViewController(screen, false);
        settle();
        return screen;
    }
};

// The answers are registered before any screen appears, so every request in the chain finds a
// reply. The body of the checkPhoneCode answer becomes the key that the new-password screen sends
// later.
TEST_F(PasswordScreensTest, RecoveryGoesFromTheNumberThroughTheCodeToTheNewPasswordAndBackToLogin)
{
    answer("/Login/sendPhoneCode", R"({"code":1})");
    answer("/Login/checkPhoneCode", R"({"code":1,"body":"reset-key"})");
    answer("/Login/findPassword", R"({"code":1})");
    // A saved account that differs from the typed number. The last check of the test shows that
    // recovery leaves it untouched.
    kit::UserDefaults::standard().setString("account", "13900000000");
    auto login = show(IntroduceViewController::create());
    tap("忘记密码");
    settle();
    auto phone = visible<PhoneNumViewController>();
    ASSERT_TRUE(phone);
    EXPECT_TRUE(findText("找回密码"));
    EXPECT_TRUE(phone->field(0)->isEditing());
    EXPECT_TRUE(phone->view()->gestureRecognizers().empty()) << "only the back button goes back";
    renderPNG("_phone");

    // A tap with the number field still empty: the test expects no request and no progress
    // indicator.
    tap("下一步");
    EXPECT_EQ(server().requestCount(), 0u) << "an empty number sends nothing";
    EXPECT_FALSE(kit::ProgressHUD::isVisible());
    // Seven digits, fewer than a full phone number. This screen sends it anyway, while the
    // registration form refuses such a number.
    phone->field(0)->setText("1380013");
    tap("下一步");
    auto code = waitForRequest("/Login/sendPhoneCode");
    EXPECT_EQ(code.formValue("type"), "2");
    EXPECT_EQ(code.formValue("phone"), "1380013") << "sent as typed, whatever its length";
    EXPECT_EQ(code.formValue("username"), "1380013");
    // runUntil waits for the push that follows the answer. settle then lets the transition finish
    // before the next screen is inspected.
    ASSERT_TRUE(runUntil([&] { return visible<VerifyCodeViewController>() != nullptr; }));
    settle();

    auto verify = visible<VerifyCodeViewController>();
    EXPECT_EQ(verify->phone(), "1380013");
    EXPECT_EQ(verify->field(0)->placeholder(), "请输入验证码");
    EXPECT_TRUE(verify->view()->gestureRecognizers().empty());
    renderPNG("_code");
    tap("下一步");
    // As with the number, an empty code sends no check.
    EXPECT_EQ(server().requestsTo(apiRoute("/Login/checkPhoneCode")).size(), 0u);
    verify->field(0)->setText("5678");
    tap("下一步");
    // The check repeats the phone as username and carries type 2, the same type the code request
    // used. The registration flow's check carries type 1 instead.
    auto check = waitForRequest("/Login/checkPhoneCode");
    EXPECT_EQ(check.formValue("phone"), "1380013");
    EXPECT_EQ(check.formValue("username"), "1380013");
    EXPECT_EQ(check.formValue("code"), "5678");
    EXPECT_EQ(check.formValue("type"), "2");
    ASSERT_TRUE(runUntil([&] { return visible<NewPasswordViewController>() != nullptr; }));
    settle();

    auto fresh = visible<NewPasswordViewController>();
    // The key is the checkPhoneCode body, passed forward unchanged. The username is the number
    // typed on the first screen.
    EXPECT_EQ(fresh->key(), "reset-key");
    EXPECT_EQ(fresh->username(), "1380013");
    fresh->field(0)->setText("newsecret");
    fresh->field(1)->setText("newsecret");
    tap("完成");
    auto sent = waitForRequest("/Login/findPassword");
    EXPECT_EQ(sent.formValue("key"), "reset-key");
    EXPECT_EQ(sent.formValue("username"), "1380013");
    EXPECT_EQ(sent.formValue("password"), "newsecret");
    // The password must appear only in the form body and never in the request target. The streamed
    // text is only what a failure prints.
    EXPECT_EQ(sent.target().find("newsecret"), std::string::npos) << "the password is in the address";
    ASSERT_TRUE(waitForText("找回密码成功!"));
    settle();
    // Success pops the stack all the way down, so the login screen becomes the only controller.
    EXPECT_EQ(visibleScreen(), login);
    EXPECT_EQ(login->navigationController()->viewControllers().size(), 1u);
    EXPECT_FALSE(savedPassword()) << "recovery stores nothing";
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey("account"), "13900000000");
}

// The new password is checked for a match first and for length second; the bounds 6 and 18 are
// both accepted.
TEST_F(PasswordScreensTest, TheNewPasswordMustMatchThenHaveSixToEighteenCharacters)
{
    // Every sent case gets this refusal, so the screen never leaves and each case starts from the
    // same fields.
    answer("/Login/findPassword", R"({"code":-1})");
    struct NewCase {
        const char* name;
        std::string first;
        std::string second;
        const char* message; // none: sent
    };
    // The first case shows the mismatch is reported ahead of the length: "abc" is only 3
    // characters, yet the screen says the two differ. The length cases show 5 and 19 refused while
    // 6 and 18 are sent.
    const NewCase cases[] = {
        { "different and short", "abc", "abd", "2次输入密码不相同" },
        { "different", "abcdefgh", "abcdefgi", "2次输入密码不相同" },
        { "five", "12345", "12345", "请输入6-18位密码" },
        { "nineteen", std::string(19, 'x'), std::string(19, 'x'), "请输入6-18位密码" },
        { "six", "123456", "123456", nullptr },
        { "eighteen", std::string(18, 'y'), std::string(18, 'y'), nullptr },
    };
    auto screen = newPasswordScreen();
    // Counts the requests expected so far. waitForRequest(route, n) waits for the nth one, so
    // "six" waits for 1 and "eighteen" for 2.
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen->field(0)->setText(c.first);
        screen->field(1)->setText(c.second);
        tap("完成");
        if (c.message) {
            EXPECT_TRUE(findText(c.message));
        } else {
            auto request = waitForRequest("/Login/findPassword", ++sent);
            EXPECT_EQ(request.formValue("password"), c.first);
            // A refused answer shows its error and keeps the screen and the fields.
            ASSERT_TRUE(runUntil([] { return kit::ProgressHUD::state() == kit::ProgressHUDState::Error; }));
            EXPECT_EQ(visibleScreen(), screen);
            // The confirmation field still holds the typed text, for example the eighteen y's,
            // after the refusal.
            EXPECT_EQ(screen->field(1)->text(), c.second);
        }
        settle();
        // Checked after every case, so a refused case that had sent anything would fail here.
        EXPECT_EQ(server().requestsTo(apiRoute("/Login/findPassword")).size(), sent);
    }
    renderPNG();
}

TEST_F(PasswordScreensTest, ARefusedCodeCheckKeepsTheScreenAndItsCode)
{
    // Code -2 is another refused answer. Like -1, it must leave this screen showing with the typed
    // code still in place.
    answer("/Login/checkPhoneCode", R"({"code":-2})");
    auto login = show(IntroduceViewController::create());
    auto verify = VerifyCodeViewController::create();
    // Only the phone is set, since the screen is pushed directly rather than reached through the
    // number step.
    verify->setPhone("13800138000");
    login->navigationController()->pushViewController(verify, false);
    settle();
    verify->field(0)->setText("1111");
    tap("下一步");
    waitForRequest("/Login/checkPhoneCode");
    ASSERT_TRUE(runUntil([] { return kit::ProgressHUD::state() == kit::ProgressHUDState::Error; }));
    settle();
    EXPECT_EQ(visibleScreen(), verify);
    EXPECT_EQ(verify->field(0)->text(), "1111");
}

TEST_F(PasswordScreensTest, TheChangeChecksTheOldPasswordFirstThenSamenessThenTheNewLength)
{
    answer("/User/editPasswordAPI", R"({"code":-1})");
    // signIn("7") makes 7 the uid that each change request must carry.
    signIn("7");
    struct ChangeCase {
        const char* name;
        std::string oldPassword;
        std::string newPassword;
        const char* message;
    };
    // The old password is checked first: it is reported empty even when the new one is empty too.
    // "abc" twice shows sameness is reported before length. "o" is sent, so the old password has
    // no length rule, while the new one must have 6 to 18 characters.
    const ChangeCase cases[] = {
        { "no old password", "", "abcdefg", "请输入密码" },
        { "no old password, no new", "", "", "请输入密码" },
        { "the same short text", "abc", "abc", "新旧密码相同" },
        { "a new one of five", "oldpass", "12345", "请输入6-18位密码" },
        { "a new one of nineteen", "oldpass", std::string(19, 'n'), "请输入6-18位密码" },
        { "an old one of any length", "o", "newpass", nullptr },
        { "a new one of eighteen", "oldpass", std::string(18, 'n'), nullptr },
    };
    auto root = show(BaseViewController::create());
    auto screen = ChangePasswordViewController::create();
    root->navigationController()->pushViewController(screen, false);
    settle();
    EXPECT_TRUE(findText("修改密码"));
    EXPECT_TRUE(screen->field(0)->isEditing()) << "the old password takes the typing";
    // The save button sits at x = w - 80, for example 295 on a 375-point width, at 7 below
    // origin_Y, and measures 40 by 30.
    double w = kit::Screen::mainScreen().bounds().width();
    EXPECT_EQ(screen->saveButton()->frame(), kit::Rect(w - 80, screen->origin_Y() + 7, 40, 30));
    EXPECT_FALSE(screen->actionButton()) << "no button in the table";
    EXPECT_TRUE(screen->messageBtn());
    renderPNG();

    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen->field(0)->setText(c.oldPassword);
        screen->field(1)->setText(c.newPassword);
        tap(*screen->saveButton());
        if (c.message) {
            EXPECT_TRUE(findText(c.message));
        } else {
            auto request = waitForRequest("/User/editPasswordAPI", ++sent);
            EXPECT_EQ(request.formValue("uid"), "7");
            EXPECT_EQ(request.formValue("oldpass"), c.oldPassword);
            EXPECT_EQ(request.formValue("newpass"), c.newPassword);
            // Each sent case gets the -1 answer, so the screen stays and the next case types into
            // the same two fields.
            ASSERT_TRUE(runUntil([] { return kit::ProgressHUD::state() == kit::ProgressHUDState::Error; }));
        }
        settle();
        EXPECT_EQ(visibleScreen(), screen);
        EXPECT_EQ(server().requestsTo(apiRoute("/User/editPasswordAPI")).size(), sent);
    }
    // Neither the refused checks nor the refused requests write to the keychain.
    EXPECT_FALSE(savedPassword());
}

TEST_F(PasswordScreensTest, ASuccessfulChangeGoesBackAndKeepsTheNewPasswordForTheNextStart)
{
    answer("/User/editPasswordAPI", R"({"code":1})");
    signIn("7");
    // Seeds the keychain with the old password, so the later check shows the entry was replaced by
    // the new one.
    kit::Keychain::set(LoginManager::kKeychainService, LoginManager::kPasswordAccount, "oldpass");
    auto root = show(BaseViewController::create());
    auto screen = ChangePasswordViewController::create();
    root->navigationController()->pushViewController(screen, false);
    settle();
    screen->field(0)->setText("oldpass");
    screen->field(1)->setText("newpass1");
    tap(*screen->saveButton());
    waitForRequest("/User/editPasswordAPI");
    ASSERT_TRUE(waitForText("密码修改成功"));
    settle();
    // A successful change pops back to the screen under it.
    EXPECT_EQ(visibleScreen(), root);
    EXPECT_EQ(savedPassword(), "newpass1");
    EXPECT_TRUE(Zun_Application::sharedApplication().isLogin()) << "the user stays signed in";
}

}
}

// The ad page: the address it loads (the link, or the login variant with the saved own
// account escaped, sent only to https and empty after a provider login) and its answers to
// the app's own addresses that a campaign page navigates to.

#include "Common/LoginManager/LoginManager.h"
#include "Controller/Game/AdvDetailViewController.h"
#include "Controller/Record/RecordMyScreenViewController.h"
#include "GameScreenTestSupport.h"
#include "Model/Video/AdvItem.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/ui/AlertView.h"

namespace zun::test {
namespace {

class AdPageScreenTest : public GameScreenFixture {
protected:
    // Builds an ad with the fixed name "抽奖活动", which the first test later finds on screen.
    // needlogin picks between the plain link and the login variant. loginLink defaults to empty
    // for ads that never use it.
    static std::shared_ptr<AdvItem> ad(std::int32_t needlogin, std::string link, std::string loginLink = {})
    {
        auto item = std::make_shared<AdvItem>();
        item->name = "抽奖活动";
        item->needlogin = needlogin;
        item->link = std::move(link);
        item->login_link = std::move(loginLink);
        return item;
    }
    // Stores the three things the login variant reads, as the expectations below show: the account
    // in user defaults, the password in the keychain, and the account login type.
    static void saveOwnLogin(const std::string& account, const std::string& password)
    {
        kit::UserDefaults::standard().setString("account", account);
        kit::Keychain::set(LoginManager::kKeychainService, LoginManager::kPasswordAccount, password);
        LoginManager::sharedInstance().setLoginType(LoginManager::kLoginTypeAccount);
    }
};

TEST_F(AdPageScreenTest, TheLoginVariantEscapesTheSavedAccountAndSendsItOnlyToHttps)
{
    // Every character here needs escaping: & and = in the account, and #, space, + and ö in the
    // password. In the expected address "a&b=c" becomes a%26b%3Dc, the space becomes %20 rather
    // than +, and ö becomes its two UTF-8 bytes %C3%B6.
    saveOwnLogin("a&b=c", "p#ss +wörd");
    struct Case {
        const char* name;
        std::shared_ptr<AdvItem> item;
        std::int32_t loginType;
        std::string expected;
    };
    // The cases cover each path. needlogin 0 ignores the login link. needlogin 1 with an https
    // login link gets the escaped credentials. The same link over plain http gets both keys with
    // empty values. A QQ login sends empty values even though an own account is still saved.
    const std::vector<Case> cases {
        { "a plain ad loads its link unchanged", ad(0, "http://x/page?a=1", "https://x/login"),
            LoginManager::kLoginTypeAccount, "http://x/page?a=1" },
        { "own account over https", ad(1, "http://x/page", "https://x/login"), LoginManager::kLoginTypeAccount,
            "https://x/login?username=a%26b%3Dc&password=p%23ss%20%2Bw%C3%B6rd" },
        { "never over plain http", ad(1, "http://x/page", "http://x/login"), LoginManager::kLoginTypeAccount,
            "http://x/login?username=&password=" },
        { "a provider login sends no stale own account", ad(1, "http://x/page", "https://x/login"),
            LoginManager::kLoginTypeQQ, "https://x/login?username=&password=" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The login type is set for each case because the last case switches it away from the
        // account type.
        LoginManager::sharedInstance().setLoginType(c.loginType);
        EXPECT_EQ(AdvDetailViewController::addressForAd(*c.item), c.expected);
    }
    // Switches back to the account type so the page shown below builds the same address as the
    // "own account over https" case.
    LoginManager::sharedInstance().setLoginType(LoginManager::kLoginTypeAccount);

    signIn("7");
    auto page = AdvDetailViewController::create();
    page->setAdvItem(ad(1, "http://x/page", "https://x/login"));
    // Both streams are captured around show(), so any logged copy of the address can be searched
    // for "password=".
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    show(page);
    auto logged = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
    EXPECT_EQ(logged.find("password="), std::string::npos) << "the address with the password is never logged";
    EXPECT_TRUE(findText("抽奖活动"));
    // The page loads exactly one address, the login variant with the escaped credentials, not the
    // plain link.
    ASSERT_EQ(page->webView()->loadedURLs().size(), 1u);
    EXPECT_EQ(page->webView()->loadedURLs()[0], cases[1].expected);
    // The web view starts right under the navigation bar background: its y equals that view's
    // height.
    EXPECT_EQ(page->webView()->frame().y(), page->navBarBgImgView()->frame().height());
    renderPNG();
}

TEST_F(AdPageScreenTest, ACampaignPageAsksForTheRecordPageThroughTheAppsOwnAddresses)
{
    signIn("7");
    auto page = AdvDetailViewController::create();
    // needlogin 0 means the page loads the plain link, which the check at the end of this test
    // expects to be the only address loaded.
    page->setAdvItem(ad(0, "http://x/lottery"));
    show(page);
    auto web = page->webView();

    // Out of chances: an alert whose "取消" only closes it.
    EXPECT_FALSE(web->navigate({ AdvDetailViewController::kNoLotteryChances })) << "the app's address loads nothing";
    auto alert = find<kit::AlertView>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "取消");
    // Cancel only closes the alert, so no record page may be visible after settling.
    alert->clickButtonAtIndex(alert->cancelButtonIndex());
    settle();
    EXPECT_FALSE(visible<RecordMyScreenViewController>());

    // "确定" opens the record page.
    web->navigate({ AdvDetailViewController::kNoLotteryChances });
    alert = find<kit::AlertView>();
    ASSERT_TRUE(alert);
    alert->clickButtonAtIndex(alert->firstOtherButtonIndex());
    settle();
    EXPECT_TRUE(visible<RecordMyScreenViewController>());
    // Closes the record page presented over the ad page, so the next step has to open it again on
    // its own.
    page->dismissViewControllerAnimated(false);
    settle();

    // Start record opens it at once; neither of the app's addresses loads in the page.
    EXPECT_FALSE(web->navigate({ AdvDetailViewController::kStartRecord }));
    settle();
    EXPECT_TRUE(visible<RecordMyScreenViewController>());
    // The list still holds just the initial link, so neither kNoLotteryChances nor kStartRecord
    // was ever loaded into the page.
    EXPECT_EQ(web->loadedURLs(), std::vector<std::string>({ "http://x/lottery" }));
}

// The ad's page from the stand-in shows in the page's web view, and a tap on its link to the
// app's own address reaches the page's decision, which opens the record page.
TEST_F(AdPageScreenTest, TheAdsPageShowsAndItsLinkToTheAppOpensTheRecordPage)
{
    // The served page has two parts. A red 40px heading proves the engine drew something. A link
    // fills a fixed box 320 wide and 80 tall at top 100 and points at the app's start-record
    // address.
    server().answer("/campaign",
        StandInAnswer::text(R"(<!doctype html><html><body style="margin:0">
<h1 style="color:#ff0000;font-size:40px;margin:0">Lottery</h1>
<a href="com.zunogame://start_record" style="position:absolute;left:0;top:100px;width:320px;height:80px;display:block">go</a>
</body></html>)",
            "text/html"));
    signIn("7");
    auto page = AdvDetailViewController::create();
    page->setAdvItem(ad(0, server().url("/campaign")));
    show(page);
    auto web = page->webView();
    // Counts the clearly red pixels, reading each pixel's low 24 bits as red, green and blue
    // bytes. A #ff0000 pixel gives 255, 0, 0 and counts; a pixel needs red above 200 with green
    // and blue both below 80.
    auto redPixels = [&] {
        auto image = web->render(1);
        int count = 0;
        for (int y = 0; y < image->pixelHeight(); ++y)
            for (int x = 0; x < image->pixelWidth(); ++x) {
                std::uint32_t p = image->pixelAt(x, y);
                count += ((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) < 80 && (p & 0xff) < 80 ? 1 : 0;
            }
        return count;
    };
    // Waits up to 60 seconds. More than 100 red pixels means the heading was drawn. A non-empty
    // failure ends the wait early so the skip below can report it.
    ASSERT_TRUE(runUntil([&] { return redPixels() > 100 || !web->failure().empty(); }, 60));
    if (!web->failure().empty())
        GTEST_SKIP() << "the web engine cannot run here: " << web->failure();
    renderPNG();

    // Converts the link's box from web view coordinates into window coordinates (a null target),
    // so the tap lands in the middle of the link.
    auto link = web->convertRectTo({ 0, 100, 320, 80 }, nullptr);
    window()->tap({ link.midX(), link.midY() });
    // settle() runs on each poll because the page's decision and the push of the record page
    // happen on later turns of the loop. The wait is up to 20 seconds.
    EXPECT_TRUE(runUntil(
        [&] {
            settle();
            return visible<RecordMyScreenViewController>() != nullptr;
        },
        20));
    // The tap opened the record page without the web view loading the app's address.
    EXPECT_EQ(web->loadedURLs(), std::vector<std::string>({ server().url("/campaign") }));
}

}
}

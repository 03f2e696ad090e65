#include "CommunityFixture.h"

#include "AppDelegate.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/RequestTool/RequestTool.h"
#include "Common/UploadManager/UploaderManager.h"
#include "View/Cell/GameVideoView.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/ViewController.h"

#include <cstdlib>

namespace zun::test {

void CommunityFixture::SetUp()
{
    ScreenFixture::SetUp();
    m_community = std::make_unique<CommunityServer>(m_mediaFolder, m_rewrite);
    ASSERT_TRUE(m_community->start()) << "the sample community did not start: run scripts/setup";
    m_community->pointAtIt();
}

void CommunityFixture::TearDown()
{
    ScreenFixture::TearDown();
    m_community.reset();
}

nlohmann::json CommunityFixture::fetch(
    const std::string& url, const std::optional<std::map<std::string, std::string>>& form)
{
    bool done = false;
    nlohmann::json answer;
    RequestTool::getCurrentDataWithUrl(
        url, form, std::nullopt, [&](const RequestTool::Answer& result, const std::optional<kit::Error>& error) {
            done = true;
            if (!error && result.json)
                answer = *result.json;
        });
    EXPECT_TRUE(runUntil([&] { return done; })) << url;
    return answer;
}

void ProgramFixture::rememberSignedInAccount()
{
    kit::UserDefaults::standard().setBool("loginStatus", true);
    kit::UserDefaults::standard().setInteger("loginType", LoginManager::kLoginTypeAccount);
    kit::UserDefaults::standard().setString("account", kPhone);
    ASSERT_TRUE(kit::Keychain::set(LoginManager::kKeychainService, LoginManager::kPasswordAccount, kPassword));
}

void ProgramFixture::waitForWindowAndSignIn()
{
    ASSERT_TRUE(runUntil([&] { return (m_window = m_xvfb->windowOf(m_program->pid())) != 0; }, 60)) << "no window";
    ASSERT_TRUE(runUntil([&] { return community().count(R"("event":"login","userid":"10001")") == 1; }, 60))
        << "the program did not sign in";
}

void ProgramFixture::startProgram()
{
    const char* other = std::getenv("ZUN_E2E_PROGRAM");
    std::string origin = community().origin();
    m_program = std::make_unique<ChildProcess>(std::vector<std::string> { other && *other ? other : ZUN_PROGRAM },
        std::vector<std::string> { "ZUN_HOME=" + home().string(), "ZUN_windowScale=1",
            "ZUN_apiBaseURL=" + origin + "/index.php?s=API", "ZUN_mediaBaseURL=" + origin,
            "ZUN_chatMediaBaseURL=" + origin, "ZUN_webSiteURL=" + origin + "/",
            "ZUN_messageServerHost=127.0.0.1:" + std::to_string(community().port()) });
    ASSERT_GT(m_program->pid(), 0);
}

ProgramFixture::Picture ProgramFixture::settledPicture(const Picture& before, std::chrono::milliseconds quiet)
{
    Picture last;
    auto since = std::chrono::steady_clock::now();
    bool settled = runUntil(
        [&] {
            auto now = m_xvfb->pixels(m_window);
            if (now != last) {
                last = std::move(now);
                since = std::chrono::steady_clock::now();
                return false;
            }
            return !last.empty() && last != before && std::chrono::steady_clock::now() - since > quiet;
        },
        60);
    return settled ? last : Picture {};
}

void ShellFixture::SetUp()
{
    CommunityFixture::SetUp();
    LoginManager::sharedInstance().setLoginStatus(false);
    UploaderManager::sharedInstance().resetForTesting();
    m_delegate = std::make_shared<AppDelegate>();
}

void ShellFixture::TearDown()
{
    kit::ViewController::finishPendingTransitions();
    m_delegate.reset();
    // The shell set these at launch; nothing after this test may open pages through them.
    UserHeadView::setOpener({});
    GameVideoView::setDefaultOpenVideoPage({});
    UploaderManager::sharedInstance().resetForTesting();
    CommunityFixture::TearDown();
}

void ShellFixture::launch()
{
    auto& application = kit::Application::sharedApplication();
    application.setDelegate(m_delegate);
    ASSERT_TRUE(application.launch({}));
}

void ShellFixture::pressTab(int tag)
{
    auto button = m_delegate->tabButton(tag);
    ASSERT_TRUE(button) << "no tab button " << tag;
    tap(*button);
    settle();
}

}

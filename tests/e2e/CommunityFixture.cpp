#include "CommunityFixture.h"

#include "AppDelegate.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/RequestTool/RequestTool.h"
#include "Common/UploadManager/UploaderManager.h"
#include "View/Cell/GameVideoView.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ViewController.h"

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

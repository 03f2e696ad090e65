/*
 * Implements the end-to-end fixtures. CommunityFixture starts the sample community server around
 * each test and offers a blocking request through RequestTool, plus helpers that have the second
 * account send long texts through a node script. ProgramFixture launches the built program as a
 * child process pointed at that community and reads its window's pixels from the virtual X server.
 * ShellFixture runs the client's app delegate in this process and resets the shared login and
 * upload state around it. A ProgramFixture test sets m_xvfb and calls startProgram before
 * waitForWindowAndSignIn and settledPicture, since those read m_program, m_xvfb and m_window.
 */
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

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace zun::test {

void CommunityFixture::SetUp()
{
    ScreenFixture::SetUp();
    // The media folder and rewrite rules are taken here, so a test must set them before SetUp; a
    // failed start returns from SetUp at the assertion, so pointAtIt runs only against a started
    // server.
    m_community = std::make_unique<CommunityServer>(m_mediaFolder, m_rewrite);
    ASSERT_TRUE(m_community->start()) << "the sample community did not start: run scripts/setup";
    m_community->pointAtIt();
}

void CommunityFixture::TearDown()
{
    ScreenFixture::TearDown();
    m_community.reset();
}

bool CommunityFixture::otherAccountSends(const std::vector<std::size_t>& lengths, long firstTime)
{
    // The script gets the port, the sender's uid, the receiver's uid and the first time, then one
    // argument per text length; lengths {5, 7} end the command line with "5" "7".
    std::vector<std::string> argv = { "/usr/bin/env", "node", std::string(ZUN_PEERS_DIR) + "/send_texts.js",
        std::to_string(community().port()), kOtherUid, kUid, std::to_string(firstTime) };
    for (auto length : lengths)
        argv.push_back(std::to_string(length));
    ChildProcess sender(argv, {});
    // True only when the script's exit status, waited for up to m_senderSeconds, is zero.
    return sender.exitStatus(m_senderSeconds) == 0;
}

std::string CommunityFixture::sentText(std::size_t i, std::size_t length)
{
    // The leading index tells texts of equal length apart: sentText(2, 3) is "2字字字". Each 字 is
    // three bytes in UTF-8, hence the reserve of 3 × length.
    std::string text = std::to_string(i);
    text.reserve(text.size() + 3 * length);
    for (std::size_t n = 0; n < length; ++n)
        text += "字";
    return text;
}

std::vector<std::size_t> CommunityFixture::thirtyLongTexts()
{
    constexpr std::size_t kTexts = 30;
    // growth is the 29th root of 175, so length i is 20,000 × growth^i, truncated: i = 0 gives
    // 20,000. The last entry is set to 3,500,000 exactly rather than trusting the rounded power.
    const double growth = std::pow(3'500'000.0 / 20'000.0, 1.0 / (kTexts - 1));
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < kTexts; ++i)
        lengths.push_back(i == kTexts - 1 ? 3'500'000 : static_cast<std::size_t>(20'000 * std::pow(growth, double(i))));
    return lengths;
}

nlohmann::json CommunityFixture::fetch(
    const std::string& url, const std::optional<std::map<std::string, std::string>>& form)
{
    // The callback sets done whatever the outcome, so runUntil also ends on an error; answer stays
    // a JSON null when an error came or the result carried no JSON.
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
    // Call before startProgram, so the program finds the account remembered and signs in at its
    // start.
    kit::UserDefaults::standard().setBool("loginStatus", true);
    kit::UserDefaults::standard().setInteger("loginType", LoginManager::kLoginTypeAccount);
    kit::UserDefaults::standard().setString("account", kPhone);
    ASSERT_TRUE(kit::Keychain::set(LoginManager::kKeychainService, LoginManager::kPasswordAccount, kPassword));
}

void ProgramFixture::waitForWindowAndSignIn()
{
    // The assignment inside the condition keeps the window id once found. Both waits allow 60
    // seconds, and the second needs the community to count exactly one login record for user
    // 10001.
    ASSERT_TRUE(runUntil([&] { return (m_window = m_xvfb->windowOf(m_program->pid())) != 0; }, 60)) << "no window";
    ASSERT_TRUE(runUntil([&] { return community().count(R"("event":"login","userid":"10001")") == 1; }, 60))
        << "the program did not sign in";
}

void ProgramFixture::startProgram(const std::vector<std::string>& environment, const std::string& outputFile)
{
    // A set, non-empty ZUN_E2E_PROGRAM replaces the built ZUN_PROGRAM path. The caller's variables
    // are appended after the fixed ones.
    const char* other = std::getenv("ZUN_E2E_PROGRAM");
    std::string origin = community().origin();
    std::vector<std::string> variables = { "ZUN_HOME=" + home().string(), "ZUN_windowScale=1",
        "ZUN_apiBaseURL=" + origin + "/index.php?s=API", "ZUN_mediaBaseURL=" + origin, "ZUN_chatMediaBaseURL=" + origin,
        "ZUN_webSiteURL=" + origin + "/", "ZUN_messageServerHost=127.0.0.1:" + std::to_string(community().port()) };
    variables.insert(variables.end(), environment.begin(), environment.end());
    ChildProcess::Options options;
    // The path is kept in m_outputFile for readOutput.
    options.outputFile = m_outputFile = outputFile;
    m_program = std::make_unique<ChildProcess>(
        std::vector<std::string> { other && *other ? other : ZUN_PROGRAM }, variables, options);
    ASSERT_GT(m_program->pid(), 0);
}

std::string ProgramFixture::readOutput() const
{
    std::ifstream in(m_outputFile, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    return { std::istreambuf_iterator<char>(in), {} };
}

ProgramFixture::Picture ProgramFixture::settledPicture(const Picture& before, std::chrono::milliseconds quiet)
{
    // last starts empty, so the first sample always counts as a change and restarts the quiet
    // clock. A picture is accepted only when it is non-empty, differs from before and has held
    // longer than quiet: with quiet at 300 ms, a frame that changes at 0.1 s and then holds is
    // accepted after about 0.4 s.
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
    // When the 60 seconds run out, an empty Picture is returned.
    return settled ? last : Picture {};
}

void ShellFixture::SetUp()
{
    CommunityFixture::SetUp();
    // Signs out and clears uploads before the delegate is made, so each test starts the shared
    // singletons from the same state.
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
    // The delegate must be set before launch, which fails the test when it returns false.
    application.setDelegate(m_delegate);
    ASSERT_TRUE(application.launch({}));
}

void ShellFixture::pressTab(int tag)
{
    // An empty result fails the test with the tag named; settle runs after the tap.
    auto button = m_delegate->tabButton(tag);
    ASSERT_TRUE(button) << "no tab button " << tag;
    tap(*button);
    settle();
}

}

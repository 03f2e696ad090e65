#include "support/Fixture.h"

#include "Common/LoginManager/LoginManager.h"
#include "Common/LoginManager/QQManager.h"
#include "Common/LoginManager/SinaManager.h"
#include "Common/LoginManager/WeiXinManager.h"
#include "Common/PictureQueue.h"
#include "Common/SQLManager/DBManager.h"
#include "Common/SQLManager/MessageManager.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/Zun_Application.h"

#include "kit/foundation/Directories.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/media/AudioSession.h"
#include "kit/ui/ProgressHUD.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace zun::test {

// Aborts the test process when a test runs longer than its limit, so that a hang shows
// as a failure with a message instead of a CI time-out.
class Watchdog {
public:
    explicit Watchdog(double seconds)
        : m_thread([this, seconds] {
            std::unique_lock lock(m_mutex);
            if (!m_cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_done; })) {
                std::fprintf(stderr, "watchdog: the test ran longer than %.0f s; aborting\n", seconds);
                std::abort();
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};

Fixture::Fixture() = default;
Fixture::~Fixture() = default;

void Fixture::SetUp()
{
    double limit = m_watchdogSeconds * patience();
    if (const char* env = std::getenv("ZUN_TEST_WATCHDOG"))
        limit = std::atof(env);
    m_watchdog = std::make_unique<Watchdog>(limit);

    char pattern[] = "/tmp/zun-test-XXXXXX";
    char* dir = ::mkdtemp(pattern);
    ASSERT_NE(dir, nullptr);
    m_home = dir;
    ::setenv("ZUN_HOME", dir, 1);
    kit::Directories::setHome(m_home);
    kit::Settings::reload();
    kit::UserDefaults::standard().reload();
    endAppState();
    kit::RunLoop::main().reset();
    kit::NotificationCenter::defaultCenter().reset();
    // The channel lives as long as the process: it starts from no connection and no
    // reconnect under way (the reset of the run loop above dropped the timer of any), and
    // observes the network again in the centre that was just emptied.
    zun::SocketIOManager::sharedManager().resetForTesting();
    if (m_useManualClock)
        m_clock = &kit::Clock::useManual();
    else
        kit::Clock::useSystem();
}

void Fixture::TearDown()
{
    kit::RunLoop::main().drain();
    endAppState();
    std::error_code ec;
    if (!m_home.empty() && !std::getenv("ZUN_KEEP_TEST_HOME"))
        std::filesystem::remove_all(m_home, ec);
    m_watchdog.reset();
}

void Fixture::endAppState()
{
    // The app's state, its database and the conversations kept from it belong to the
    // test's home: a test never sees what one before it set or stored, whichever tests
    // share its process.
    // The signed-in session and the provider logins are read from the home's stored login
    // when their managers are made, so they are made again in each test's home. The sign-in
    // goes first: a storing of its messages still under way stops before the stores go.
    zun::LoginManager::resetSharedInstanceForTesting();
    zun::Zun_Application::resetSharedApplicationForTesting();
    zun::MessageManager::resetSharedInstanceForTesting();
    zun::DBManager::resetSharedInstanceForTesting();
    zun::QQManager::resetSharedInstanceForTesting();
    zun::SinaManager::resetSharedInstanceForTesting();
    zun::WeiXinManager::resetSharedInstanceForTesting();
    // The progress indicator and the audio session outlive any screen: a test never sees
    // the text or the state an earlier test left them in.
    kit::ProgressHUD::reset();
    kit::AudioSession::sharedInstance().reset();
    // Pictures queued by a test never reach the next one's views or completions.
    zun::PictureQueue::shared().resetForTesting();
}

bool Fixture::runUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    return kit::RunLoop::main().runUntil(done, timeoutSeconds * patience());
}

void Fixture::runFor(double seconds)
{
    kit::RunLoop::main().runUntil([] { return false; }, seconds);
}

double patience()
{
    static const double value = [] {
        const char* env = std::getenv("ZUN_TEST_PATIENCE");
        double parsed = env ? std::atof(env) : 0;
        return parsed >= 1 ? parsed : 3.0;
    }();
    return value;
}

}

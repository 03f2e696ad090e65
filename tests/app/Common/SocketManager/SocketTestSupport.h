/*
 * Gives the channel tests a delegate that counts connects, disconnects and errors and keeps every
 * sent, failed and received message, plus a fixture that rebuilds the shared application, the
 * network monitor and the shared channel manager around each test. SetUp runs in a set order: the
 * application is reset and signed in as user 42 before the manager is reset and given the
 * recording delegate. Every callback also notes whether it ran off the main thread, and TearDown
 * fails the test if any did.
 */
#pragma once
// Shared pieces of the channel tests: a delegate that records every callback, and a base
// that signs a user in and gives the shared channel a fresh state.

#include "Common/LoginManager/LoginManager.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/Zun_Application.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/Reachability.h"
#include "support/Fixture.h"

#include <nlohmann/json.hpp>

namespace zun::test {

// Every callback goes through note, which looks only at the current thread; the counters are
// pre-incremented, so note gets the new count but does not use it.
class RecordingReceiver : public SocketIOManagerCallBack {
public:
    void SocketIOManagerDidConnect() override { note(++connects); }
    void SocketIOManagerDidDisconnect() override { note(++disconnects); }
    void SocketIOManagerDidSendMessage(const nlohmann::json& message) override
    {
        note(0);
        results.emplace_back("sent", message);
    }
    void SocketIOManagerFailSendMessage(const nlohmann::json& message) override
    {
        note(0);
        results.emplace_back("failed", message);
    }
    void SocketIOManagerDidReceiveError(const kit::Error&) override { note(++errors); }
    void SocketIOManagerDidReceiveMessage(const nlohmann::json& message) override
    {
        note(0);
        received.push_back(message);
    }
    // All four respondsTo answers follow the single responds flag, so setting it to false makes
    // the receiver answer no to each of them at once.
    [[nodiscard]] bool respondsToDidConnect() const override { return responds; }
    [[nodiscard]] bool respondsToDidDisconnect() const override { return responds; }
    [[nodiscard]] bool respondsToDidReceiveError() const override { return responds; }
    [[nodiscard]] bool respondsToDidReceiveMessage() const override { return responds; }

    bool responds = true;
    int connects = 0;
    int disconnects = 0;
    int errors = 0;
    // Once set, this stays true: later callbacks on the main thread never clear it.
    bool offMain = false;
    std::vector<std::pair<std::string, nlohmann::json>> results;
    std::vector<nlohmann::json> received;

private:
    // The |= keeps the flag set across later main-thread calls, and the int argument is ignored.
    void note(int) { offMain |= !kit::RunLoop::main().isMainThread(); }
};

class ChannelFixture : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        Zun_Application::resetSharedApplicationForTesting();
        auto& application = Zun_Application::sharedApplication();
        application.setUserid(std::string("42"));
        application.setNickname(std::string("neo"));
        application.setIsLogin(true);
        kit::Reachability::shared().reset();
        // The probe makes the shared reachability report WiFi without any real network.
        kit::Reachability::shared().setProbe([] { return int(kit::Reachability::kViaWiFi); });
        manager().resetForTesting();
        manager().setDelegate(m_receiver);
        // The handler captures this, so TearDown clears it before the fixture object goes away.
        SocketIOManager::setToastHandler([this](const std::string& text) { m_toasts.push_back(text); });
        // The login manager, made at launch in the app, ends the session on a forced logout.
        (void)LoginManager::sharedInstance();
    }
    void TearDown() override
    {
        manager().resetForTesting();
        kit::Reachability::shared().reset();
        SocketIOManager::setToastHandler(nullptr);
        Fixture::TearDown();
        // Checked last, after the manager reset, so any callback made during the reset is checked
        // too.
        EXPECT_FALSE(m_receiver->offMain);
    }

    static SocketIOManager& manager() { return SocketIOManager::sharedManager(); }

    std::shared_ptr<RecordingReceiver> m_receiver = std::make_shared<RecordingReceiver>();
    std::vector<std::string> m_toasts;
};

}

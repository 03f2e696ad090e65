/*
 * Checks the reachability monitor in two ways. One is the pure mapping from reachable interfaces
 * and primary connection type to a status. The other is a live start on this machine, which must
 * answer at once and announce at most twice. TearDown resets the shared monitor so no state leaks
 * between tests.
 */
#include "support/Fixture.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/net/Reachability.h"

namespace zun::test {
namespace {

using kit::Reachability;

class ReachabilityTest : public Fixture {
protected:
    void TearDown() override
    {
        Reachability::shared().reset();
        Fixture::TearDown();
    }
};

TEST_F(ReachabilityTest, AModemConnectionIsTheMobileNetwork)
{
    struct Case {
        int interfaces;
        const char* type;
        int status;
    };
    // The modem types gsm and cdma turn a WiFi reach into WWAN, while other or empty types keep
    // WiFi. When nothing is reachable, the type is ignored.
    for (auto c : { Case { Reachability::kViaWiFi, "gsm", Reachability::kViaWWAN },
             Case { Reachability::kViaWiFi, "cdma", Reachability::kViaWWAN },
             Case { Reachability::kViaWiFi, "802-11-wireless", Reachability::kViaWiFi },
             Case { Reachability::kViaWiFi, "802-3-ethernet", Reachability::kViaWiFi },
             Case { Reachability::kViaWiFi, "", Reachability::kViaWiFi },
             Case { Reachability::kNotReachable, "gsm", Reachability::kNotReachable } }) {
        EXPECT_EQ(Reachability::statusWithPrimaryConnection(c.interfaces, c.type), c.status) << c.type;
    }
}

TEST_F(ReachabilityTest, TheRealLookNeverBlocksAndAnnouncesOneStatus)
{
    // This machine may or may not run NetworkManager; either way the look answers at once
    // and a second look with nothing changed announces nothing.
    int announced = 0;
    kit::NotificationCenter::defaultCenter().addObserver(
        this, Reachability::kChangedNotification, [&](const kit::Notification&) { ++announced; });
    auto& monitor = Reachability::shared();
    monitor.start();
    EXPECT_NE(monitor.status(), Reachability::kUnknown);
    // start() announces its first status synchronously, exactly once.
    EXPECT_EQ(announced, 1);
    runFor(1.5);
    // A second look with nothing changed must not add a notification of its own.
    monitor.check();
    runFor(1.5);
    EXPECT_LE(announced, 2) << "only NetworkManager's answer may change the first look";
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

}
}

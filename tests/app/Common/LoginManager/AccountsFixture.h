#pragma once
// What the account tests share: the stand-in server answering the provider login, the
// profile and the device registration; a key window for alerts, toasts and the progress
// indicator; the shell as the application delegate, so that a URL from a provider app
// takes the way it takes on the phone; the three kits fresh and registered with the
// test's application ids; readers of what a person sees.

#include "AppDelegate.h"
#include "kit/ui/ApplicationWindow.h"
#include "support/ServerFixture.h"

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace zun::test {

// Its members are public so that the cases of a table can drive the test.
class AccountsFixture : public ServerFixture {
public:
    static constexpr const char* kSdk = "/Login/loginBySdk";
    static constexpr const char* kDevice = "/Other/saveObject";
    static constexpr const char* kTokenPath = "/sns/oauth2/access_token";
    static constexpr const char* kUserInfoPath = "/sns/userinfo";
    static constexpr const char* kSecret = "s3cret&key";

    void SetUp() override;
    void TearDown() override;

    [[nodiscard]] HttpStandIn& standIn() { return server(); }
    bool waitFor(const std::function<bool()>& done) { return runUntil(done); }

    // A provider app opens this app with the URL; the shell's answer.
    bool open(const std::string& url);
    // The provider logins the server received, in order.
    [[nodiscard]] std::vector<StandInRequest> providerLogins() { return server().requestsTo(apiRoute(kSdk)); }
    // Waits until the provider login and the device registration after it have arrived.
    bool providerLoginSettled(std::size_t count = 1);
    // The "info" field of a provider login, parsed.
    [[nodiscard]] static nlohmann::json info(const StandInRequest& login);

    [[nodiscard]] std::vector<std::string> toastTexts() const;
    [[nodiscard]] static std::string hudStatus();
    // Lets toasts and the progress indicator's result go away.
    void settle() { advance(3); }

    std::shared_ptr<kit::ApplicationWindow> window;
    std::shared_ptr<AppDelegate> delegate;
};

}

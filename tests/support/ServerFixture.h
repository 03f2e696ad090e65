#pragma once
// The base of tests that talk to servers: everything of Fixture, plus an HTTP stand-in
// that the address settings point at, so that the code under test reaches it through its
// ordinary settings. The HTTP client is shut down after each test, ending what is left.
//
//     class LoginTest : public zun::test::ServerFixture { };
//     TEST_F(LoginTest, ...) {
//         server().answerJSON(apiRoute("/User/loginAPI"), R"({"code":1})");
//         ...
//     }

#include "support/Fixture.h"
#include "support/HttpStandIn.h"

#include <memory>
#include <string>
#include <string_view>

namespace zun::test {

class ServerFixture : public Fixture {
protected:
    ServerFixture();
    ~ServerFixture() override;
    // Starts the stand-in and sets apiBaseURL to its "/index.php?s=API", mediaBaseURL,
    // chatMediaBaseURL, webSiteURL and weChatApiBaseURL to its base address.
    void SetUp() override;
    void TearDown() override;

    [[nodiscard]] HttpStandIn& server() { return *m_server; }
    // The stand-in route of an API action: apiRoute("/Video/getVideoDetailAPI") is
    // "/index.php?s=API/Video/getVideoDetailAPI", which matches that action whatever
    // parameters follow.
    [[nodiscard]] static std::string apiRoute(std::string_view moduleAndAction);

private:
    std::unique_ptr<HttpStandIn> m_server;
};

}

#include "support/ServerFixture.h"

#include "kit/foundation/Settings.h"
#include "kit/net/HttpClient.h"

namespace zun::test {

namespace {

    constexpr std::string_view kApiPath = "/index.php?s=API";

}

ServerFixture::ServerFixture() = default;
ServerFixture::~ServerFixture() = default;

void ServerFixture::SetUp()
{
    Fixture::SetUp();
    m_server = std::make_unique<HttpStandIn>();
    kit::Settings::set("apiBaseURL", m_server->url(kApiPath));
    for (const char* name : { "mediaBaseURL", "chatMediaBaseURL", "webSiteURL", "weChatApiBaseURL" })
        kit::Settings::set(name, m_server->baseURL());
}

void ServerFixture::TearDown()
{
    kit::HttpClient::shared().shutdown();
    Fixture::TearDown();
    m_server.reset();
}

std::string ServerFixture::apiRoute(std::string_view moduleAndAction)
{
    return std::string(kApiPath) + std::string(moduleAndAction);
}

}

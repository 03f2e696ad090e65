#include "AccountsFixture.h"

#include "Common/LoginManager/LoginManager.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/Zun_Application.h"
#include "kit/foundation/Settings.h"
#include "kit/services/QQApi.h"
#include "kit/services/QQAuthorization.h"
#include "kit/services/WeChatKit.h"
#include "kit/services/WeiboKit.h"
#include "kit/ui/Application.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Screen.h"

#include <nlohmann/json.hpp>

namespace zun::test {

void AccountsFixture::SetUp()
{
    ServerFixture::SetUp();
    // A port nobody listens on: the channel's connection attempt after a login fails quietly.
    kit::Settings::set("messageServerHost", "127.0.0.1:1");
    kit::Settings::set("qqAppId", "100424468");
    kit::Settings::set("weChatAppId", "wxd930ea5d5a258f4f");
    kit::Settings::set("weChatAppSecret", kSecret);
    kit::Settings::set("weiboAppKey", "2045436852");
    kit::Settings::set("weiboRedirectURI", "http://127.0.0.1/weibo/callback");
    // Each kit is reset before registerApp, so registration lands on fresh state and reads the ids
    // just written to Settings.
    kit::Application::sharedApplication().reset();
    kit::QQAuthorization::reset();
    kit::QQApi::reset();
    kit::WeChatKit::reset();
    kit::WeiboKit::reset();
    kit::WeChatKit::registerApp(kit::Settings::string("weChatAppId"));
    kit::WeiboKit::registerApp(kit::Settings::string("weiboAppKey"));
    Zun_Application::resetSharedApplicationForTesting();
    server().answerJSON(apiRoute(kSdk), R"({"code":1,"body":{"uid":"9","nickname":"Bo"}})");
    server().answerJSON(apiRoute("/User/getUserInfoByParamAPI"), R"({"code":1,"body":{"uid":"9"}})");
    server().answerJSON(apiRoute(kDevice), R"({"code":1})");
    window = kit::ApplicationWindow::create(kit::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    delegate = std::make_shared<AppDelegate>();
    kit::Application::sharedApplication().setDelegate(delegate);
}

void AccountsFixture::TearDown()
{
    // Drops the channel a login may have opened before the application and window it reports to go
    // away.
    SocketIOManager::sharedManager().disConnectSocket();
    kit::Application::sharedApplication().reset();
    delegate.reset();
    window.reset();
    ServerFixture::TearDown();
}

bool AccountsFixture::open(const std::string& url)
{
    // The URL takes the delegate's way in, with a fixed source and empty options.
    return kit::Application::sharedApplication().handleOpenURL(url, "provider", nlohmann::json());
}

bool AccountsFixture::providerLoginSettled(std::size_t count)
{
    // Re-scans every recorded request each pass, and a later SDK login clears the flag. With
    // requests sdk, device, sdk and count 2, the result is false until another device request
    // arrives.
    return runUntil([&] {
        auto requests = server().requests();
        std::size_t logins = 0;
        bool deviceAfterLast = false;
        for (auto const& request : requests) {
            auto target = request.target();
            if (target.find(kSdk) != std::string::npos) {
                ++logins;
                deviceAfterLast = false;
            } else if (target.find(kDevice) != std::string::npos) {
                deviceAfterLast = true;
            }
        }
        return logins == count && deviceAfterLast;
    });
}

nlohmann::json AccountsFixture::info(const StandInRequest& login)
{
    // A missing field becomes "null". Unparsable text yields a discarded value instead of
    // throwing.
    return nlohmann::json::parse(login.formValue("info").value_or("null"), nullptr, false);
}

std::vector<std::string> AccountsFixture::toastTexts() const
{
    std::vector<std::string> texts;
    // Only labels that sit directly in a window are read; nested ones are missed.
    for (auto const& w : kit::Application::sharedApplication().windows())
        for (auto const& view : w->subviews())
            if (auto label = std::dynamic_pointer_cast<kit::Label>(view))
                texts.push_back(label->text());
    return texts;
}

std::string AccountsFixture::hudStatus()
{
    // Empty when the indicator is hidden, so stale status text is never reported.
    return kit::ProgressHUD::isVisible() ? kit::ProgressHUD::status() : std::string();
}

}

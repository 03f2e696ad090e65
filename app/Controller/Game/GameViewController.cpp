#include "Controller/Game/GameViewController.h"

#include "Common/RemoteNotificationPayload.h"
#include "Common/Zun_Application.h"
#include "Controller/User/OthersInfoViewController.h"
#include "kit/ui/NavigationController.h"

namespace zun {

namespace {

constexpr std::string_view kIsLoginKeyPath = "isLogin";
constexpr std::string_view kMyGamesCountKeyPath = "myGamesCount";

}

std::shared_ptr<GameViewController> GameViewController::create()
{
    return kit::ViewController::make<GameViewController>();
}

void GameViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    openLaunchPushUser();
    auto& app = Zun_Application::sharedApplication();
    std::weak_ptr<GameViewController> weak = self<GameViewController>();
    app.isLoginObservable().observe(std::weak_ptr<const void>(weak), [weak](bool oldValue, bool newValue) {
        if (auto strong = weak.lock())
            strong->observeValueForKeyPath(kIsLoginKeyPath, oldValue, newValue);
    });
    app.myGamesCountObservable().observe(
        std::weak_ptr<const void>(weak), [weak](std::uint32_t oldValue, std::uint32_t newValue) {
            if (auto strong = weak.lock())
                strong->observeValueForKeyPath(kMyGamesCountKeyPath, oldValue, newValue);
        });
}

void GameViewController::openLaunchPushUser()
{
    // The payload stays in the state object: it is what the app was launched with.
    const auto& payload = Zun_Application::sharedApplication().remoteNotificationInfo();
    auto uid = RemoteNotificationPayload::textOf(payload, "uid");
    auto nickname = RemoteNotificationPayload::textOf(payload, "nickname");
    auto navigation = navigationController();
    if (!uid || !nickname || !navigation)
        return;
    auto page = OthersInfoViewController::create();
    page->setUid(*uid);
    page->setNickname(*nickname);
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
}

void GameViewController::observeValueForKeyPath(std::string_view keyPath, std::int64_t oldValue, std::int64_t newValue)
{
    BaseViewController::observeValueForKeyPath(keyPath, oldValue, newValue);
    if (keyPath == kIsLoginKeyPath || (keyPath == kMyGamesCountKeyPath && newValue != oldValue))
        refetchGameStrips(keyPath);
}

void GameViewController::refetchGameStrips(std::string_view keyPath)
{
    (void)keyPath;
}

}

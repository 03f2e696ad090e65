#include "Controller/Game/GameViewController.h"

#include "Common/RemoteNotificationPayload.h"
#include "Common/Zun_Application.h"
#include "Controller/User/OthersInfoViewController.h"
#include "kit/ui/NavigationController.h"

namespace zun {

std::shared_ptr<GameViewController> GameViewController::create()
{
    return kit::ViewController::make<GameViewController>();
}

void GameViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    openLaunchPushUser();
    auto& app = Zun_Application::sharedApplication();
    observe(app.isLoginObservable(), &GameViewController::isLoginDidChange);
    observe(app.myGamesCountObservable(), &GameViewController::myGamesCountDidChange);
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

void GameViewController::isLoginDidChange(bool oldValue, bool newValue)
{
    // A sign-in notice counts even when it repeats the value before.
    (void)oldValue;
    (void)newValue;
    refetchGameStrips("isLogin");
}

void GameViewController::myGamesCountDidChange(std::uint32_t oldValue, std::uint32_t newValue)
{
    if (newValue != oldValue)
        refetchGameStrips("myGamesCount");
}

void GameViewController::refetchGameStrips(std::string_view keyPath)
{
    (void)keyPath;
}

}

/*
 * Builds the server address that adds a game to, or removes it from, the signed-in user's played
 * games. It also moves the app's played-games count after such a change. MyGamesViewController
 * sends the address first and calls countAccepted only on an answer with code 1.
 */
#include "Controller/Game/PlayedGames.h"

#include "Common/RequestTool/Endpoints.h"
#include "Common/Zun_Application.h"
#include "Model/Game/GameItem.h"

namespace zun {

std::string PlayedGames::markAddress(const GameItem& game, Change change)
{
    const auto& userid = Zun_Application::sharedApplication().userid();
    return Endpoints::url(Endpoints::kAddOrDelGame,
        { { "uid", userid.value_or("") }, { "gid", game.gid.value_or("") },
            { "type", change == Change::Add ? "add" : "del" } });
}

void PlayedGames::countAccepted(Change change)
{
    auto& app = Zun_Application::sharedApplication();
    std::uint32_t count = app.myGamesCount();
    if (change == Change::Add)
        app.setMyGamesCount(count + 1);
    else if (count > 0)
        app.setMyGamesCount(count - 1);
}

}

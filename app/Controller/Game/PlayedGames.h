#pragma once
// Marking a game as one the signed-in user plays, as the game chooser, a game's page and
// the game search results do it: the address of the server's add or remove action for
// the game, and the state object's played-games count after an accepted change. The count
// is only a change signal for the games home, which fetches its strip of played games
// again whenever it moves.

#include <string>

namespace zun {

class GameItem;

class PlayedGames {
public:
    enum class Change { Add, Del };

    // The add ("type=add") or remove ("type=del") action for the signed-in user and the
    // game, every value escaped.
    [[nodiscard]] static std::string markAddress(const GameItem& game, Change change);
    // One more for an accepted add, one less for an accepted remove. The count never goes
    // below zero: an unsigned count that wrapped round would read as four billion games.
    static void countAccepted(Change change);
};

}

#include "GameScreenTestSupport.h"

#include <nlohmann/json.hpp>

namespace zun::test {

std::string gamesAnswer(int count, int code, int first, const std::vector<int>& played)
{
    auto body = nlohmann::json::array();
    // Numbers run from first to first + count - 1; gamesAnswer(3, 1, 21) gives games 21, 22 and
    // 23.
    for (int n = first; n < first + count; ++n) {
        bool plays = std::find(played.begin(), played.end(), n) != played.end();
        body.push_back({ { "gid", std::to_string(n) }, { "title", "游戏" + std::to_string(n) },
            { "image", "/icon/" + std::to_string(n) + ".png" }, { "is_play", plays ? 1 : 0 }, { "player_nums", 5 } });
    }
    // The code is written as given, so tests pass 0 or 2 to make a refused answer with the same
    // body.
    return nlohmann::json { { "code", code }, { "message", "" }, { "body", body } }.dump();
}

std::string videosAnswer(int count, int code)
{
    auto body = nlohmann::json::array();
    // Video ids always start at 1, whatever the page.
    for (int n = 1; n <= count; ++n)
        body.push_back({ { "vid", std::to_string(n) }, { "title", "视频" + std::to_string(n) }, { "nickname", "作者" },
            { "game", "游戏" }, { "length", 61 }, { "view_count", 3 } });
    return nlohmann::json { { "code", code }, { "message", "" }, { "body", body } }.dump();
}

void GameScreenFixture::SetUp()
{
    ScreenFixture::SetUp();
    // The hook captures this, so it must not outlive the fixture; TearDown clears it.
    GameVideoView::setDefaultOpenVideoPage(
        [this](const GameVideoView::VideoPage& page) { openedVideos.push_back(page); });
}

void GameScreenFixture::layout()
{
    // Nothing is laid out when no window is shown.
    if (auto shown = window())
        shown->layoutIfNeeded();
}

void GameScreenFixture::TearDown()
{
    GameVideoView::setDefaultOpenVideoPage({});
    ScreenFixture::TearDown();
}

}

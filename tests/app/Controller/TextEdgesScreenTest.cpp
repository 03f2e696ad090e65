// Long texts at the edges of their fields, as a person sees them at 320 x 568: nicknames,
// messages and titles of Chinese, Latin with descenders and emoji, times of every kind. No
// text may be drawn over another text or across a picture or mark beside it (a row's time or
// chevron, a section head's arrow), run out of its row or past the screen, and a fixed
// note shows all of its lines.

#include "Common/Zun_Application.h"
#include "Controller/Discover/NearbyUserViewController.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/SNS/MessageViewController.h"
#include "Controller/SNS/SystemNotiViewController.h"
#include "Controller/User/UserCenterViewController.h"
#include "Controller/Video/VideoEditViewController.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "Model/Record/RecordObject.h"
#include "Model/User/UserBody.h"
#include "kit/foundation/Clock.h"
#include "kit/ui/Label.h"
#include "support/ScreenFixture.h"
#include "support/TextEdges.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace zun::test {
namespace {

// Texts that fill any field: ideographs, Latin letters that reach below the line and above
// it, and emoji, which the colour font draws larger.
const std::string kLongNickname = "Ágypsy😀祖诺玩家Jumping🎮游戏高手qypj祖诺玩家Ágypsy😀";
const std::string kLongMessage = "今天一起开黑吗Gypsy😀今天一起开黑吗quickly🎮今天一起开黑吗Ágypsy今天一起开黑吗";

class TextEdgesScreenTest : public ScreenFixture {
protected:
    // Shows the screen, lets its answers arrive and lays the window out as a frame does.
    void showSettled(const std::shared_ptr<kit::ViewController>& screen)
    {
        showRoot(std::static_pointer_cast<kit::ViewController>(CustomNavigationController::create(screen)));
        settle(1);
        ASSERT_EQ(window()->bounds().size, kit::Size(320, 568));
        ASSERT_TRUE(window()->render(1));
    }
    // Fails with every text that is overlapped, cut or runs out of its field.
    void expectNoTextAtFault()
    {
        TextEdgeFaults faults = textEdgeFaults(findAll<kit::View>(), window()->bounds());
        EXPECT_TRUE(faults.empty()) << faults.all();
    }
    // A conversation with one text message sent `age` seconds ago.
    static void conversation(const std::string& uid, const std::string& nickname, const std::string& text, double age)
    {
        auto message = std::make_shared<MessageItem>();
        message->uid = uid;
        message->message = text;
        message->type = 0;
        message->time = std::to_string(static_cast<long long>(kit::Clock::current().now() - age));
        auto& app = Zun_Application::sharedApplication();
        app.insertMessageItem(message);
        app.insertMessageObject(std::make_shared<MessageObject>(uid, nickname, ""));
    }
};

// Ages that give each kind of time text: seconds, minutes, hours, days and a date.
constexpr double kAges[] = { 59, 59 * 60 + 5, 23 * 3600 + 5, 29 * 86400 + 5, 400 * 86400 };

// A row's texts end before the row's accessory (a time, a chevron) instead of running under
// it, whatever the time reads and however long the texts are.
TEST_F(TextEdgesScreenTest, RowTextsEndBeforeTheAccessoryBesideThem)
{
    signIn("7");
    // The conversation list asks for the heads of partners it has none of.
    answer("/Other/getUserFaceByUidList", R"({"code":1,"body":[]})");
    // Nearby players in rows with and without games (90 and 70 high), at distances of every
    // length ("200米以内" to "123.5公里").
    auto players = nlohmann::json::array();
    int player = 300;
    for (double metres : { 150.0, 1200.0, 4600.0, 123456.0 })
        for (bool games : { true, false })
            players.push_back({ { "uid", std::to_string(player++) }, { "nickname", kLongNickname },
                { "signature", kLongMessage }, { "fans_num", 999999999 }, { "distance", metres },
                { "games", games ? nlohmann::json { kLongNickname, kLongMessage } : nlohmann::json::array() } });
    answer("/User/getNearPersonAPI", nlohmann::json { { "code", 1 }, { "body", players } }.dump());
    struct Case {
        const char* name;
        std::function<std::shared_ptr<kit::ViewController>()> make;
    };
    const Case cases[] = {
        { "conversations",
            [] {
                int uid = 100;
                for (double age : kAges)
                    conversation(std::to_string(uid++), kLongNickname, kLongMessage, age);
                conversation(std::to_string(uid++), "短", "好", kAges[4]);
                return MessageViewController::create();
            } },
        { "conversations under the system row",
            [] {
                auto& app = Zun_Application::sharedApplication();
                app.insertSystemNotice(
                    { { "nickname", kLongNickname }, { "text", "评论了你的视频【" + kLongMessage + "】" },
                        { "time", std::to_string(static_cast<long long>(kit::Clock::current().now() - kAges[4])) },
                        { "vid", "3" } });
                conversation("200", kLongNickname, kLongMessage, kAges[1]);
                return MessageViewController::create();
            } },
        { "system notices",
            [] {
                auto& app = Zun_Application::sharedApplication();
                for (double age : kAges)
                    app.insertSystemNotice(
                        { { "nickname", kLongNickname }, { "text", "送了一朵花给你的视频【" + kLongMessage + "】" },
                            { "time", std::to_string(static_cast<long long>(kit::Clock::current().now() - age)) },
                            { "uid", "9" } });
                return SystemNotiViewController::create();
            } },
        { "nearby players",
            [] {
                auto screen = NearbyUserViewController::create();
                screen->setLatitude(31.25f);
                screen->setLongitude(121.5f);
                return screen;
            } },
        { "own profile row",
            [] {
                auto body = std::make_shared<UserBody>();
                body->uid = "7";
                body->nickname = kLongNickname;
                body->age = "20";
                body->star = "Ágypsy😀水瓶座水瓶座水瓶座水瓶座水瓶座水瓶座水瓶座";
                Zun_Application::sharedApplication().setUserbody(body);
                return UserCenterViewController::create();
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showSettled(c.make());
        // Every case shows the long nickname once its rows are there.
        ASSERT_TRUE(runUntil([&] {
            window()->layoutIfNeeded();
            return findText(kLongNickname) != nullptr;
        }));
        ASSERT_TRUE(window()->render(1));
        expectNoTextAtFault();
        // The texts still show, up to their ellipsis.
        for (const auto& label : findAll<kit::Label>()) {
            bool long_ = label->text() == kLongNickname || label->text().find(kLongMessage) != std::string::npos;
            EXPECT_TRUE(!long_ || label->frame().width() > 150) << label->text();
        }
        renderPNG(std::string("-") + c.name);
    }
}

// A featured class's head ends its title before the arrow that opens the class, however
// long the class's name is.
TEST_F(TextEdgesScreenTest, AClassHeadsTitleEndsBeforeItsArrow)
{
    const std::string empty = R"({"code":1,"body":[]})";
    for (const char* action : { "/Category/getHotGamesAPI", "/User/getHomeRankingAPI", "/Other/getAdvc",
             "/User/getUserPlayGamesAPI", "/Owner/getFriendGame" })
        answer(action, empty);
    const std::string names[] = { "精彩集锦精彩集锦精彩集锦精彩集锦精彩集锦精彩集锦", kLongNickname };
    // Classes without videos: their heads stand one under the other on the screen.
    auto body = nlohmann::json::array();
    int classId = 1;
    for (const auto& name : names)
        body.push_back({ { "class_id", classId++ }, { "class_name", name }, { "list", nlohmann::json::array() } });
    answer("/Other/getClassByOrder", nlohmann::json { { "code", 1 }, { "body", body } }.dump());
    showSettled(GameViewController::create());
    for (const auto& name : names)
        ASSERT_TRUE(runUntil([&] {
            window()->layoutIfNeeded();
            return findText(" " + name) != nullptr;
        })) << name;
    ASSERT_TRUE(window()->render(1));
    expectNoTextAtFault();
    renderPNG();
}

}
}

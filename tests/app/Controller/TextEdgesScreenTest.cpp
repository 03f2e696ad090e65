// Long texts at the edges of their fields, as a person sees them at 320 x 568: nicknames,
// messages and titles of Chinese, Latin with descenders and emoji, times of every kind. No
// text may be drawn over another text or across a picture or mark beside it (a row's time or
// chevron, a section head's arrow), run out of its row or past the screen, and a fixed
// note shows all of its lines.

#include "Common/Zun_Application.h"
#include "Controller/Discover/HotUserViewController.h"
#include "Controller/Discover/NearbyUserViewController.h"
#include "Controller/Discover/SeekFriendsViewController.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/Game/SearchResultViewController.h"
#include "Controller/SNS/MessageViewController.h"
#include "Controller/SNS/SystemNotiViewController.h"
#include "Controller/User/MyFollowsOrFansViewController.h"
#include "Controller/User/OthersInfoViewController.h"
#include "Controller/User/UserCenterViewController.h"
#include "Controller/Video/VideoEditViewController.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "Model/Record/RecordObject.h"
#include "Model/User/UserBody.h"
#include "View/Cell/PeopleListCell.h"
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

// A user row's lines end before the follow button on its right, a followed user's and any
// other's alike, in every list of users that has the button; a long text ends in its
// ellipsis there.
TEST_F(TextEdgesScreenTest, UserRowsEndTheirLinesBeforeTheFollowButton)
{
    signIn("7");
    // Each text as a nickname and as a signature, the users followed and not in turn, with
    // fans counts of every length.
    const std::string texts[] = { "好", "很长的个性签名很长的个性签名很长的个性签名很长的个性签名",
        "Jumping quickly over gypsy pyjamas yesterday again", kLongNickname, kLongMessage };
    auto users = nlohmann::json::array();
    int uid = 500;
    for (const auto& nickname : texts)
        for (const auto& signature : texts) {
            const bool followed = uid % 2 == 1;
            users.push_back({ { "uid", std::to_string(uid) }, { "nickname", nickname }, { "signature", signature },
                { "fans_count", uid % 3 == 0 ? 999999999 : uid }, { "rela", followed ? 3 : 0 },
                { "is_follow", followed ? 1 : 0 } });
            ++uid;
        }
    const std::string list = nlohmann::json { { "code", 1 }, { "body", users } }.dump();
    answer("/Category/getHotGamesAPI", R"({"code":1,"body":[{"gid":"1","title":"热门游戏"}]})");
    answer("/User/getUserRankingAPI", list);
    answer("/Owner/getFriendBySystem", list);
    answer("/Other/searchUser", list);
    answer("/User/getFollowsOrFansListAPI", list);
    struct Case {
        const char* name;
        std::function<std::shared_ptr<kit::ViewController>()> make;
    };
    const Case cases[] = {
        { "hot users", [] { return HotUserViewController::create(); } },
        { "recommended friends", [] { return SeekFriendsViewController::create(); } },
        { "user search results",
            [] {
                auto screen = SearchResultViewController::create();
                screen->setSearchType(SearchResultViewController::kUsers);
                screen->setKeywords("玩家");
                return screen;
            } },
        { "follows",
            [] {
                auto screen = MyFollowsOrFansViewController::create();
                screen->setType(1);
                screen->setUid("7");
                return screen;
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showSettled(c.make());
        ASSERT_TRUE(runUntil([&] {
            window()->layoutIfNeeded();
            return findAll<PeopleListCell>().size() >= 3;
        }));
        ASSERT_TRUE(window()->render(1));
        expectNoTextAtFault();
        for (const auto& cell : findAll<PeopleListCell>()) {
            const auto& button = cell->accessoryView();
            ASSERT_TRUE(button);
            const double buttonLeft = button->convertRectTo(button->bounds(), nullptr).minX();
            for (const auto& label : { cell->nick(), cell->des(), cell->others() }) {
                EXPECT_LE(label->convertRectTo(drawnTextRect(*label), nullptr).maxX(), buttonLeft) << label->text();
                // The line still shows, up to its ellipsis.
                EXPECT_GT(label->frame().width(), 150) << label->text();
            }
        }
        renderPNG(std::string("-") + c.name);
    }
}

// Another user's head keeps its lines within the screen, however long the user's texts are.
TEST_F(TextEdgesScreenTest, AnotherUsersHeadKeepsItsLinesOnTheScreen)
{
    signIn("7");
    for (const std::string& text : { std::string("小明"), kLongNickname, kLongMessage,
             std::string("Jumping quickly over gypsy pyjamas yesterday again") }) {
        SCOPED_TRACE(text);
        nlohmann::json body = { { "uid", "5" }, { "nickname", text }, { "signature", text }, { "age", "20" },
            { "star", text }, { "address", text }, { "job", text }, { "company", text }, { "like", text },
            { "remark", text }, { "zuno_no", "1001" }, { "sex", "1" }, { "create_time", "1000000000" },
            { "userface", "/face.png" }, { "follows_count", 4 }, { "fans_count", 12 }, { "distance", 123456.0 },
            { "photos", nlohmann::json::array() }, { "rela", 0 } };
        answer("/User/getUserInfoByParamAPI", nlohmann::json { { "code", 1 }, { "body", body } }.dump());
        auto page = OthersInfoViewController::create();
        page->setUid("5");
        page->setNickname(text);
        showSettled(page);
        ASSERT_TRUE(runUntil([&] { return page->tableHead() != nullptr; }));
        window()->layoutIfNeeded();
        ASSERT_TRUE(window()->render(1));
        expectNoTextAtFault();
        renderPNG("-" + std::to_string(text.size()));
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
